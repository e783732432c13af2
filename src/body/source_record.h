// SourceRecord: one record of the source body file (vodiriNN.dat), which is a
// plain sequence of records with no file header.
//
//   offset  size  field               meaning
//   0       2     headwordLength      signed, length of the headword segment
//   2       2     headingRestLength   signed, length of the rest of the heading
//   4       2     bodyLength          signed, length of the body segment
//   6       n     text                the three segments, n = sum of the lengths
#pragma once

#include <cstdint>

namespace body {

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

struct SourceRecord {
    std::int16_t headwordLength = 0;
    std::int16_t headingRestLength = 0;
    std::int16_t bodyLength = 0;
    std::int32_t textFileOffset = 0;  // file offset of the first text byte (record offset + 6)
    std::int32_t textLength = 0;      // n, the sum of the three lengths
    // The n text bytes, then zeros to the end of the buffer.
    std::uint8_t recordText[kMaxRecordText + 1 + kLookAheadSlack] = {};
};

}  // namespace body
