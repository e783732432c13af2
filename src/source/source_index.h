// The source headword index (san*.idx): reads its header and directory block
// to find the entry stream, then hands out SourceIndexEntry records one by one
// in file order. Fills no process-wide table.
//
// In this file a block is 2048 bytes and block n begins at byte n * 2048
// (numbering from 0). Every number is big-endian.
//
// File header, at byte 0:
//   offset  size  meaning
//   0       12    not used
//   12      4     block number of the directory block
//
// Directory block, at directory block number * 2048:
//   offset  size  meaning
//   0       12    not used
//   12      4     block number of the entry stream
//   16      2     byte offset of the entry stream within that block (unsigned)
//
// The entry stream runs from there to the end of the file, entries packed
// one after another.
#pragma once

#include <cstdint>
#include <string>

#include "book/block_file.h"
#include "book/byte_order.h"

namespace lexoconv::source {

inline constexpr std::int64_t kSourceIndexBlockSize = 2048;
// The largest source index the converter reads: offsets into it, and the
// keys and texts held from it, are counted in 32 bits (a disc holds less
// than a gigabyte). A larger file (a damaged disc, a bad copy) is refused
// before anything of it is read.
inline constexpr std::int64_t kMaxSourceIndexLength = INT32_MAX;
inline constexpr std::size_t kSourceIndexHeaderSize = 16;
inline constexpr std::size_t kDirectoryFieldsSize = 18;
inline constexpr std::size_t kDirectoryBlockNumberOffset = 12;
inline constexpr std::size_t kStreamBlockNumberOffset = 12;
inline constexpr std::size_t kStreamByteOffsetOffset = 16;

// SourceIndexEntry: a 23-byte fixed part, then key and text.
//   offset  size  field             meaning
//   0       5     -                 not used
//   5       1     dictionaryNumber  dictionary the entry belongs to
//   6       3     -                 not used
//   9       4     dataOffset        byte offset of the entry's record in the body file
//   13      2     kind              signed; only kinds <= 1 are indexed
//   15      2     -                 not used
//   17      4     extra             a further number, not used
//   21      1     keyLength         n, 0-255
//   22      1     textLength        m, 0-255
//   23      n     key               printable ASCII and Shift_JIS
//   23+n    m     text              source text encoding (0xFE/0xFF mode switches)
inline constexpr std::size_t kEntryFixedSize = 23;
inline constexpr std::size_t kDictionaryNumberOffset = 5;
inline constexpr std::size_t kDataOffsetOffset = 9;
inline constexpr std::size_t kKindOffset = 13;
inline constexpr std::size_t kExtraOffset = 17;
inline constexpr std::size_t kKeyLengthOffset = 21;
inline constexpr std::size_t kTextLengthOffset = 22;
inline constexpr std::size_t kEntryFieldCapacity = 256;  // 255 bytes and a terminator

struct SourceIndexEntry {
    std::uint8_t dictionaryNumber = 0;
    std::uint32_t dataOffset = 0;
    std::int16_t kind = 0;
    std::uint32_t extra = 0;
    std::uint8_t keyLength = 0;
    std::uint8_t textLength = 0;
    // Zeros after keyLength and textLength bytes; the reader relies on it
    // (it clears only what a longer previous field left), so a caller that
    // shortens a field zeros the bytes it cuts.
    std::uint8_t key[kEntryFieldCapacity] = {};
    std::uint8_t text[kEntryFieldCapacity] = {};
};

// The open source index, positioned in its entry stream.
struct SourceIndex {
    book::InputFile file;
    std::int64_t length = 0;  // bytes
};

// Opens path ("rb"; reportOpenError with "変換元索引ファイル" on failure),
// measures it (a file above kMaxSourceIndexLength ends the run with
// reportTooLarge) and positions it at the start of the entry stream. A file too
// short for its header or directory fields, or whose header, directory or
// stream position lies past its end, is damaged: "エラー: 変換元索引ファイルが
// 壊れています: %08X\n" with the offset of the field at fault, exit 1.
void openSourceIndex(SourceIndex& index, const std::string& path);

// Reads the next entry into entry (fixed part in host order, key and text
// zero-terminated). False at the end of the file, where what is left of the
// file must be zeros (fill after the last entry); an entry that the file
// does not hold whole otherwise ends the run with the message above, after a
// line break, with the entry's offset (exit 1).
bool readSourceIndexEntry(SourceIndex& index, SourceIndexEntry& entry);

void closeSourceIndex(SourceIndex& index);

}  // namespace lexoconv::source