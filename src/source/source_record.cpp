// The reader of the source body file's records; see source_record.h.
#include "source/source_record.h"

#include <algorithm>
#include <cstring>

#include "book/byte_order.h"
#include "book/reporters.h"

namespace lexoconv::source {

// Cuts records out of bytes already in memory, leaving the file reading and the text copy to the
// caller. At partial the caller reads on; for a whole record it copies the text into recordText,
// then calls completeSourceRecord. At the end of the file endOfRecords judges the remaining bytes,
// and reportRecordFailure ends the run on a fault.
RecordRead cutRecord(const std::uint8_t* bytes, std::size_t count, RecordLengths& lengths) {
    if (count < static_cast<std::size_t>(kRecordHeaderSize)) return RecordRead::partial;
    lengths.headwordLength = static_cast<std::int16_t>(book::readBE16(bytes));
    lengths.headingRestLength = static_cast<std::int16_t>(book::readBE16(bytes + 2));
    lengths.bodyLength = static_cast<std::int16_t>(book::readBE16(bytes + 4));
    if (lengths.headwordLength < 0 || lengths.headingRestLength < 0 || lengths.bodyLength < 0) {
        return RecordRead::broken;
    }
    const std::int32_t n = textLengthOf(lengths);
    // Tested before the text has to be present, so the header alone refuses the record: 16000 +
    // 16000 + 769 = 32769 is one byte too many.
    if (n > kMaxRecordText) return RecordRead::tooLong;
    return count - kRecordHeaderSize < static_cast<std::size_t>(n) ? RecordRead::partial : RecordRead::record;
}

RecordRead endOfRecords(const std::uint8_t* rest, std::size_t count) {
    // With count 0 all_of is true, so a file that stops right after a record ends normally.
    return std::all_of(rest, rest + count, [](std::uint8_t b) { return b == 0; }) ? RecordRead::end
                                                                                  : RecordRead::broken;
}

void reportRecordFailure(book::InputFile& source, RecordRead failure, std::int64_t recordOffset) {
    book::closeInput(source);
    if (failure == RecordRead::tooLong) book::reportRecordTooLong(source.path);
    book::reportDamagedRecord(source.path, recordOffset);
}

void completeSourceRecord(SourceRecord& record, const RecordLengths& lengths, std::int64_t recordOffset) {
    // Zero what the previous record (and the converter, in place) may have
    // left behind the new text, so the text is followed by zeros only.
    std::int32_t n = textLengthOf(lengths);
    // record.textLength is still the previous record's here, so it must be set only afterwards.
    // After a text of 100 bytes, a new one of 40 clears bytes 40 to 116.
    std::int32_t dirtyEnd = std::max(record.textLength, n) + 1 + kLookAheadSlack;
    dirtyEnd = std::min<std::int32_t>(dirtyEnd, sizeof record.recordText);
    std::memset(record.recordText + n, 0, static_cast<std::size_t>(dirtyEnd - n));
    record.headwordLength = lengths.headwordLength;
    record.headingRestLength = lengths.headingRestLength;
    record.bodyLength = lengths.bodyLength;
    record.textFileOffset = static_cast<std::int32_t>(recordOffset + kRecordHeaderSize);
    record.textLength = n;
}

}  // namespace lexoconv::source
