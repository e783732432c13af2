// The source body file (vodiriNN.dat) and the reader of its records: a plain
// sequence of records with no file header, each a fixed part and its text.
// The reader cuts records out of bytes read from the file (cutRecord), tells
// what the bytes after the last one mean (endOfRecords), reports a broken
// file, and makes the SourceRecord the entry converter reads. Fills no
// process-wide table.
//
// A record:
//   offset  size  field               meaning
//   0       2     headwordLength      signed, length of the headword segment
//   2       2     headingRestLength   signed, length of the rest of the heading
//   4       2     bodyLength          signed, length of the body segment
//   6       n     text                the three segments, n = sum of the lengths
#pragma once

#include <cstddef>
#include <cstdint>

#include "book/block_file.h"

namespace lexoconv::source {

inline constexpr std::int32_t kRecordHeaderSize = 6;
inline constexpr std::int32_t kMaxRecordText = 32768;  // bytes; exactly this many is allowed
// The converter looks up to 14 bytes past a position; the text is followed by
// a zero byte and this many more zeros, so such reads never leave the buffer.
inline constexpr std::int32_t kLookAheadSlack = 16;

// The three lengths of a record's fixed part, in host order.
struct RecordLengths {
    std::int16_t headwordLength = 0;
    std::int16_t headingRestLength = 0;
    std::int16_t bodyLength = 0;
};
inline std::int32_t textLengthOf(const RecordLengths& lengths) {
    return std::int32_t{lengths.headwordLength} + lengths.headingRestLength + lengths.bodyLength;
}

// A record as the entry converter reads it.
struct SourceRecord {
    std::int16_t headwordLength = 0;
    std::int16_t headingRestLength = 0;
    std::int16_t bodyLength = 0;
    std::int32_t textFileOffset = 0;  // file offset of the first text byte (record offset + 6)
    std::int32_t textLength = 0;      // n, the sum of the three lengths
    // The n text bytes, then zeros to the end of the buffer.
    std::uint8_t recordText[kMaxRecordText + 1 + kLookAheadSlack] = {};
};

enum class RecordRead {
    record,   // a whole record
    partial,  // fewer bytes than its header or its text need: read on
    end,      // the end of the file
    broken,   // a negative length, or a record cut off by the end of the file
    tooLong,  // more than kMaxRecordText bytes of text
};

// The record at the start of the count bytes at bytes: record, with lengths
// set and all of its kRecordHeaderSize + textLengthOf(lengths) bytes there;
// partial; broken or tooLong, by its header alone.
RecordRead cutRecord(const std::uint8_t* bytes, std::size_t count, RecordLengths& lengths);
// What the count bytes left at the end of the file after the last whole
// record mean: end when they are all zero (zero fill may end a file), else
// broken (a record cut off there).
RecordRead endOfRecords(const std::uint8_t* rest, std::size_t count);
// Ends the run over a broken or tooLong record whose first byte is at
// recordOffset, the source closed first: book::reportRecordTooLong for
// tooLong, book::reportDamagedRecord with the offset otherwise.
[[noreturn]] void reportRecordFailure(book::InputFile& source, RecordRead failure, std::int64_t recordOffset);
// Makes record the one at recordOffset once its text (textLengthOf(lengths)
// bytes, at most kMaxRecordText) is in recordText: the fields are set and the
// text is followed by zeros only.
void completeSourceRecord(SourceRecord& record, const RecordLengths& lengths, std::int64_t recordOffset);

}  // namespace lexoconv::source