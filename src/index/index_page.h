// The pages of the word-search index: the page header shared by every page,
// the leaf entries written by the index conversion and the fixed-size entries
// of the upper pages built by the finalization. Records and their encoders
// and decoders side by side; fills no process-wide table.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "book/block_file.h"
#include "book/byte_order.h"

namespace lexoconv::index {

// One index page per 2048-byte block.
inline constexpr std::int32_t kPageSize = book::kBlockSize;

// IndexPageHeader, the first 4 bytes of every index page:
//   offset  size  field       meaning
//   0       1     flags       kLeafLayer | kFirstPage | kLastPage
//   1       1     keyLength   0 in leaf pages (entries carry their own length),
//                             kUpperKeySize in upper pages
//   2       2     entryCount  entries in the page, big-endian
inline constexpr std::int32_t kPageHeaderSize = 4;
inline constexpr std::uint8_t kLeafLayer = 0x80;
inline constexpr std::uint8_t kFirstPage = 0x40;
inline constexpr std::uint8_t kLastPage = 0x20;

struct IndexPageHeader {
    std::uint8_t flags = 0;
    std::uint8_t keyLength = 0;
    std::uint16_t entryCount = 0;  // host order in memory
};

std::array<std::uint8_t, kPageHeaderSize> encodePageHeader(const IndexPageHeader& header);
IndexPageHeader decodePageHeader(const std::uint8_t* bytes);

// IndexLeafEntry, n + 13 bytes, packed after the header and after each other:
//   offset  size  field                    meaning
//   0       1     keyLength                n
//   1       n     key                      JIS X 0208 codes, no terminator
//   1+n     4     textPosition block       big-endian
//   5+n     2     textPosition offset      big-endian
//   7+n     4     headingPosition block    big-endian
//   11+n    2     headingPosition offset   big-endian
// In index.tmp the text block holds the source body offset of the entry's
// record (offset 0) and the heading position addresses list.tmp itself; the
// finalization turns both into HONMON positions.
inline constexpr std::int32_t kLeafEntryOverhead = 13;
inline constexpr std::int32_t kMaxKeyLength = 255;
// Keys longer than a length byte can say are cut to this many bytes, a whole
// number of two-byte characters.
inline constexpr std::int32_t kCutKeyLength = 254;

struct IndexLeafEntry {
    std::uint8_t keyLength = 0;
    std::uint8_t key[kMaxKeyLength] = {};
    book::Position textPosition;     // host order in memory
    book::Position headingPosition;  // host order in memory
};

inline std::int32_t leafEntrySize(const IndexLeafEntry& entry) { return entry.keyLength + kLeafEntryOverhead; }
// Writes the entry's leafEntrySize bytes at out.
void encodeLeafEntry(const IndexLeafEntry& entry, std::uint8_t* out);
// Reads an entry from the available bytes at in; false when they do not hold
// the whole entry (entry left unspecified).
bool decodeLeafEntry(const std::uint8_t* in, std::int32_t available, IndexLeafEntry& entry);

// IndexUpperEntry, 34 bytes, at byte 4 + 34k (k < 60) of an upper page:
//   offset  size  field       meaning
//   0       30    key         the first 30 bytes of the last key under the
//                             child, zero-filled when shorter
//   30      4     childBlock  block number of the child page, big-endian
inline constexpr std::int32_t kUpperKeySize = 30;
inline constexpr std::int32_t kUpperEntrySize = 34;
inline constexpr std::int32_t kUpperPageEntries = 60;

struct IndexUpperEntry {
    std::uint8_t key[kUpperKeySize] = {};
    std::uint32_t childBlock = 0;  // host order in memory
};

// The upper key field made from a leaf key of any length.
IndexUpperEntry upperEntryFor(const std::uint8_t* key, std::int32_t keyLength, std::uint32_t childBlock);
void encodeUpperEntry(const IndexUpperEntry& entry, std::uint8_t* out);
IndexUpperEntry decodeUpperEntry(const std::uint8_t* in);

// ---- Leaf page writer ---------------------------------------------------------
// Packs leaf entries into the pages of index.tmp in the order given: an entry
// goes into the current page when it fits in the bytes left, otherwise it
// opens the next page. Each page's header is written when the page opens and
// rewritten with its final count and flags when it closes.

struct LeafPageWriter {
    book::OutputFile* out = nullptr;
    std::int32_t page = 1;             // the current page, from 1
    std::uint16_t pageEntryCount = 0;  // entries in the current page
    std::int32_t entryCount = 0;       // entries in all pages
};

// Writes the provisional header of page 1 at the start of out.
void beginLeafPages(LeafPageWriter& writer, book::OutputFile& out);
void addLeafEntry(LeafPageWriter& writer, const IndexLeafEntry& entry);
// The same from the entry's fields, encoded straight into out's buffer: key
// holds keyLength bytes (at most kMaxKeyLength; may be null when 0).
void addLeafEntry(LeafPageWriter& writer, const std::uint8_t* key, std::int32_t keyLength,
                  const book::Position& textPosition, const book::Position& headingPosition);
// Closes the last page (zeros to its end, final header); returns the number
// of leaf pages.
std::int32_t finishLeafPages(LeafPageWriter& writer);

}  // namespace lexoconv::index