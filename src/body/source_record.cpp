// Reads the records of the source body file (the reader of SourceRecord; the
// body pass drives it).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "body/body_pass.h"
#include "platform/platform.h"

namespace body {

// The fields are signed, so a stored value of 0x8000 or more turns negative here and marks the
// record as broken. The caller may use the lengths only when the result is RecordRead::record,
// since they are filled in for the other results too.
RecordRead decodeRecordHeader(const std::uint8_t* header, RecordLengths& lengths) {
    lengths.headwordLength = static_cast<std::int16_t>(book::readBE16(header));
    lengths.headingRestLength = static_cast<std::int16_t>(book::readBE16(header + 2));
    lengths.bodyLength = static_cast<std::int16_t>(book::readBE16(header + 4));
    if (lengths.headwordLength < 0 || lengths.headingRestLength < 0 || lengths.bodyLength < 0) {
        return RecordRead::broken;
    }
    return textLengthOf(lengths) > kMaxRecordText ? RecordRead::tooLong : RecordRead::record;
}

// A file that ends exactly on a record boundary arrives with count 0, and all_of over nothing is
// true, so that also counts as the end.
RecordRead endOfRecords(const std::uint8_t* rest, std::size_t count) {
    // Zero fill may end a file; anything else is a record cut off there.
    return std::all_of(rest, rest + count, [](std::uint8_t b) { return b == 0; }) ? RecordRead::end
                                                                                  : RecordRead::broken;
}

RecordRead readRecord(book::InputFile& source, RecordLengths& lengths, std::uint8_t* text) {
    std::uint8_t header[kRecordHeaderSize] = {};
    const std::size_t headerRead = book::readBytes(source, header, sizeof header);
    if (headerRead < sizeof header) return endOfRecords(header, headerRead);
    RecordRead decoded = decodeRecordHeader(header, lengths);
    // This must come before the text is read: it is what keeps n within kMaxRecordText, the room
    // the caller's buffer has.
    if (decoded != RecordRead::record) return decoded;
    auto n = static_cast<std::size_t>(textLengthOf(lengths));
    return book::readBytes(source, text, n) == n ? RecordRead::record : RecordRead::broken;
}

void reportRecordFailure(book::InputFile& source, RecordRead failure, std::int64_t recordOffset) {
    closeInput(source);
    if (failure == RecordRead::tooLong) {
        book::fatal(book::sjis("\n内部エラー: バッファサイズが足りません。\n"), platform::kExitInternalLimit);
    }
    char figure[16];
    std::snprintf(figure, sizeof figure, "%08X", static_cast<unsigned>(recordOffset));
    book::fatal(book::sjis("\nエラー: 変換元辞書ファイルの項目が壊れています: ") + figure + "\n", 1);
}

bool readSourceRecord(SourceRecord& record, book::InputFile& source) {
    // Taken before the read moves the position, because both the error message and textFileOffset
    // need the offset of the header.
    std::int64_t recordOffset = book::inputTell(source);
    RecordLengths lengths;
    RecordRead read = readRecord(source, lengths, record.recordText);
    if (read == RecordRead::end) return false;
    if (read != RecordRead::record) reportRecordFailure(source, read, recordOffset);

    completeSourceRecord(record, lengths, recordOffset);
    return true;
}

// Expects the new text already in recordText, while record.textLength still holds the length of
// the record before it.
void completeSourceRecord(SourceRecord& record, const RecordLengths& lengths, std::int64_t recordOffset) {
    // Zero what the previous record (and the converter, in place) may have
    // left behind the new text, so the text is followed by zeros only.
    std::int32_t n = textLengthOf(lengths);
    // After a record of 500 bytes, a new one of 200 clears bytes 200 to 516; after a shorter one,
    // only the 17 bytes behind the new text.
    std::int32_t dirtyEnd = std::max(record.textLength, n) + 1 + kLookAheadSlack;
    dirtyEnd = std::min<std::int32_t>(dirtyEnd, sizeof record.recordText);
    std::memset(record.recordText + n, 0, static_cast<std::size_t>(dirtyEnd - n));
    record.headwordLength = lengths.headwordLength;
    record.headingRestLength = lengths.headingRestLength;
    record.bodyLength = lengths.bodyLength;
    record.textFileOffset = static_cast<std::int32_t>(recordOffset + kRecordHeaderSize);
    // Stored last, since the clearing above needs the old length.
    record.textLength = n;
}

}  // namespace body
