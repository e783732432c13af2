// Reads one record of the source body file (the reader of SourceRecord; the
// body pass drives it). Fills only the caller's record.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "body/body_pass.h"
#include "platform/platform.h"

namespace body {

namespace {

[[noreturn]] void reportBrokenRecord(book::InputFile& source, std::int64_t recordOffset) {
    char figure[16];
    std::snprintf(figure, sizeof figure, "%08X", static_cast<unsigned>(recordOffset));
    closeInput(source);
    book::fatal(book::sjis("\nエラー: 変換元辞書ファイルの項目が壊れています: ") + figure + "\n", 1);
}

}  // namespace

bool readSourceRecord(SourceRecord& record, book::InputFile& source) {
    std::int64_t recordOffset = book::inputTell(source);
    std::uint8_t header[kRecordHeaderSize] = {};
    const std::size_t headerRead = book::readBytes(source, header, sizeof header);
    if (headerRead < sizeof header) {
        // The end of the file. A piece of a header that holds anything but
        // zeros (zero fill may end a file) is a record cut off there.
        if (std::any_of(header, header + headerRead, [](std::uint8_t b) { return b != 0; })) {
            reportBrokenRecord(source, recordOffset);
        }
        return false;
    }

    record.headwordLength = static_cast<std::int16_t>(book::readBE16(header));
    record.headingRestLength = static_cast<std::int16_t>(book::readBE16(header + 2));
    record.bodyLength = static_cast<std::int16_t>(book::readBE16(header + 4));
    record.textFileOffset = static_cast<std::int32_t>(book::inputTell(source));

    if (record.headwordLength < 0 || record.headingRestLength < 0 || record.bodyLength < 0) {
        reportBrokenRecord(source, recordOffset);
    }
    std::int32_t n = record.headwordLength + record.headingRestLength + record.bodyLength;
    if (n > kMaxRecordText) {
        closeInput(source);
        book::fatal(book::sjis("\n内部エラー: バッファサイズが足りません。\n"), platform::kExitInternalLimit);
    }

    // Zero what the previous record (and the converter, in place) may have
    // left behind the new text, so the text is followed by zeros only.
    std::int32_t dirtyEnd = std::max(record.textLength, n) + 1 + kLookAheadSlack;
    dirtyEnd = std::min<std::int32_t>(dirtyEnd, sizeof record.recordText);
    std::size_t got = book::readBytes(source, record.recordText, static_cast<std::size_t>(n));
    std::memset(record.recordText + n, 0, static_cast<std::size_t>(dirtyEnd - n));
    record.textLength = n;
    if (got < static_cast<std::size_t>(n)) reportBrokenRecord(source, recordOffset);
    return true;
}

}  // namespace body
