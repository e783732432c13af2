// The block plan of HONMON (BookLayout) and block 1, the index table through
// which a reader finds the body text, the search index and the candidate list.
//
// HONMON, in blocks of 2048 bytes counted from 1 (L leaf, M middle, T top
// pages, I = L + M + T, K candidate-list blocks):
//
//   block          content
//   1              index table (written last of the index steps)
//   2 .. T+1       top-level index page
//   T+2 .. T+M+1   middle-level index pages, 60 leaf pages each
//   T+M+2 .. I+1   leaf index pages
//   I+2 .. I+K+1   candidate list
//   I+K+2 ..       body text, bodyBlockCount blocks
//
// computeBookLayout fills a BookLayout before the body pass; the body pass
// completes it with bodyBlockCount.
#pragma once

#include <array>
#include <cstdint>

#include "book/block_file.h"
#include "book/byte_order.h"

namespace lexoconv::book {

// An upper index page lists at most this many pages of the layer below.
inline constexpr std::int32_t kUpperPageCapacity = 60;
// Leaf pages that a single top-level page can reach: 60 middle pages of 60.
inline constexpr std::int32_t kMaxLeafPages = kUpperPageCapacity * kUpperPageCapacity;
// The search index always begins right after the index table.
inline constexpr std::int32_t kIndexStartBlock = 2;

// Block numbers count from 1; counts are in blocks (one index page per block).
struct BookLayout {
    std::int32_t bodyStartBlock = 0;   // first block of the body text
    std::int32_t bodyBlockCount = 0;   // set by the body pass
    std::int32_t listStartBlock = 0;   // first block of the candidate list
    std::int32_t listBlockCount = 0;   // from the index conversion
    std::int32_t indexStartBlock = 0;  // always kIndexStartBlock
    std::int32_t indexBlockCount = 0;  // leaf + middle + top pages
    std::int32_t leafPageCount = 0;    // from the index conversion, at least 1
    std::int32_t middlePageCount = 0;  // (leafPageCount + 59) / 60
    std::int32_t topPageCount = 0;     // (middlePageCount + 59) / 60, only 1 accepted
};

// Fills every field but bodyBlockCount from the leaf page count (>= 1) and the
// candidate-list block count (>= 1). More than kMaxLeafPages leaf pages end the
// run: "内部エラー: インデックスが多すぎます\n", exit 1.
void computeBookLayout(BookLayout& layout, std::int32_t leafPageCount, std::int32_t listBlockCount);

// ---- Index table (block 1) -----------------------------------------------------
//
// IndexTableHeader, bytes 0..15 of block 1:
//   offset  size  meaning
//   0       2     number of index-table entries (3), big-endian
//   2       1     book type of the dictionary
//   3       13    zero
//
// IndexTableEntry, 16 bytes each, at offsets 16, 32 and 48 of block 1:
//   offset  size  meaning
//   0       1     region identifier (kBodyRegion, kSearchIndexRegion, kCandidateListRegion)
//   1       1     zero
//   2       4     first block of the region, big-endian
//   6       4     number of blocks of the region, big-endian
//   10      1     flag: 1, or 2 for the search index
//   11      3     flag 2: the index style 41 55 40; flag 1: zero
//   14      2     zero
//
// Bytes 64..2047 of block 1 are zero.

inline constexpr std::int32_t kIndexTableHeaderSize = 16;
inline constexpr std::int32_t kIndexTableEntrySize = 16;
inline constexpr std::uint16_t kIndexTableEntryCount = 3;

inline constexpr std::uint8_t kBodyRegion = 0x00;
inline constexpr std::uint8_t kSearchIndexRegion = 0x91;
inline constexpr std::uint8_t kCandidateListRegion = 0x05;

inline constexpr std::uint8_t kPlainRegionFlag = 1;
inline constexpr std::uint8_t kStyledRegionFlag = 2;
// Style bytes of a flag-2 region: the reader folds a query's lower case to
// upper case and drops spaces and marks before it searches.
inline constexpr std::array<std::uint8_t, 3> kSearchIndexStyle = {0x41, 0x55, 0x40};

struct IndexTableHeader {
    std::uint16_t entryCount = 0;  // host order in memory
    std::uint8_t bookType = 0;
};

struct IndexTableEntry {
    std::uint8_t identifier = 0;
    std::uint32_t firstBlock = 0;  // host order in memory
    std::uint32_t blockCount = 0;  // host order in memory
    std::uint8_t flag = 0;
    std::array<std::uint8_t, 3> style = {};  // kSearchIndexStyle for flag 2, else zero
};

// Encoders and decoders side by side; both convert entryCount, firstBlock and
// blockCount between host order and big-endian, every other byte is zero.
std::array<std::uint8_t, kIndexTableHeaderSize> encodeIndexTableHeader(const IndexTableHeader& header);
IndexTableHeader decodeIndexTableHeader(const std::uint8_t* bytes);
std::array<std::uint8_t, kIndexTableEntrySize> encodeIndexTableEntry(const IndexTableEntry& entry);
IndexTableEntry decodeIndexTableEntry(const std::uint8_t* bytes);

// Builds one IndexTableEntry (style bytes for flag 2) and writes its 16 bytes
// at the stream's current position.
void writeIndexTableEntry(std::uint8_t identifier, std::int32_t firstBlock, std::int32_t blockCount,
                          std::uint8_t flag, OutputFile& out);

// Writes block 1 of HONMON: the header with the book type, the body, search
// index and candidate-list entries, zeros to byte 2048. Leaves the stream at
// the start of block 2. Needs a complete layout (bodyBlockCount set).
void writeIndexTable(OutputFile& honmon, std::uint8_t bookType, const BookLayout& layout);

}  // namespace lexoconv::book