// Computes the block plan of HONMON (BookLayout) and writes block 1,
// the index table. Reads nothing from the disc.
#include "book/layout.h"

#include <cassert>

#include "book/byte_order.h"
#include "book/reporters.h"

namespace lexoconv::book {

// Turns page and block counts into block positions, and converts the index table's records between
// host structs and 16-byte big-endian forms. computeBookLayout chains the regions, each start
// being the previous start plus the previous size, so index, candidate list and body follow one
// another without a gap. writeIndexTable takes the finished plan and sends each region through
// writeIndexTableEntry and encodeIndexTableEntry to the stream. It must run after bodyBlockCount
// has been set, because computeBookLayout leaves that field alone.
void computeBookLayout(BookLayout& layout, std::int32_t leafPageCount, std::int32_t listBlockCount) {
    // Both counts come from the index conversion, which always writes at
    // least one leaf page and one candidate-list block.
    assert(leafPageCount >= 1 && listBlockCount >= 1);
    // More leaf pages than kMaxLeafPages would need a second top-level page;
    // testing the count itself keeps the sums below from overflowing.
    if (leafPageCount > kMaxLeafPages) reportTooManyIndexPages();
    // Division rounded up: 60 leaf pages give 119 / 60 = 1 middle page, 61 give 120 / 60 = 2.
    std::int32_t middle = (leafPageCount + kUpperPageCapacity - 1) / kUpperPageCapacity;
    // At most 3600 leaf pages get this far, so middle is 1 to 60 and top comes out as 1.
    std::int32_t top = (middle + kUpperPageCapacity - 1) / kUpperPageCapacity;

    layout.leafPageCount = leafPageCount;
    layout.listBlockCount = listBlockCount;
    layout.middlePageCount = middle;
    layout.topPageCount = top;
    // With 61 leaf pages and 5 list blocks: 61 + 2 + 1 = 64 index blocks, the list starts at 2 +
    // 64 = 66 and the body at 66 + 5 = 71.
    layout.indexBlockCount = leafPageCount + middle + top;
    layout.indexStartBlock = kIndexStartBlock;
    layout.listStartBlock = kIndexStartBlock + layout.indexBlockCount;
    layout.bodyStartBlock = layout.listStartBlock + listBlockCount;
}

// ---- Index table records ---------------------------------------------------------

namespace {

// Field offsets of the two records (see the tables in layout.h).
constexpr int kHeaderCountAt = 0;
constexpr int kHeaderBookTypeAt = 2;
constexpr int kEntryIdentifierAt = 0;
constexpr int kEntryFirstBlockAt = 2;
constexpr int kEntryBlockCountAt = 6;
constexpr int kEntryFlagAt = 10;
constexpr int kEntryStyleAt = 11;
// Three style bytes and two zero bytes must end the entry exactly: 11 + 3 + 2 = 16.
static_assert(kEntryStyleAt + 3 + 2 == kIndexTableEntrySize);
static_assert(kIndexTableHeaderSize + kIndexTableEntryCount * kIndexTableEntrySize == 64);

}  // namespace

std::array<std::uint8_t, kIndexTableHeaderSize> encodeIndexTableHeader(const IndexTableHeader& header) {
    // The zero fill supplies bytes 3 to 15, which nothing below sets.
    std::array<std::uint8_t, kIndexTableHeaderSize> bytes = {};
    putBE16(bytes.data() + kHeaderCountAt, header.entryCount);
    bytes[kHeaderBookTypeAt] = header.bookType;
    return bytes;
}

IndexTableHeader decodeIndexTableHeader(const std::uint8_t* bytes) {
    IndexTableHeader header;
    header.entryCount = readBE16(bytes + kHeaderCountAt);
    header.bookType = bytes[kHeaderBookTypeAt];
    return header;
}

std::array<std::uint8_t, kIndexTableEntrySize> encodeIndexTableEntry(const IndexTableEntry& entry) {
    std::array<std::uint8_t, kIndexTableEntrySize> bytes = {};
    bytes[kEntryIdentifierAt] = entry.identifier;
    putBE32(bytes.data() + kEntryFirstBlockAt, entry.firstBlock);
    putBE32(bytes.data() + kEntryBlockCountAt, entry.blockCount);
    bytes[kEntryFlagAt] = entry.flag;
    for (int i = 0; i < 3; ++i) bytes[kEntryStyleAt + i] = entry.style[i];
    return bytes;
}

// Skips bytes 1, 14 and 15, so decoding and encoding again writes them as zero whatever they held.
IndexTableEntry decodeIndexTableEntry(const std::uint8_t* bytes) {
    IndexTableEntry entry;
    entry.identifier = bytes[kEntryIdentifierAt];
    entry.firstBlock = readBE32(bytes + kEntryFirstBlockAt);
    entry.blockCount = readBE32(bytes + kEntryBlockCountAt);
    entry.flag = bytes[kEntryFlagAt];
    for (int i = 0; i < 3; ++i) entry.style[i] = bytes[kEntryStyleAt + i];
    return entry;
}

void writeIndexTableEntry(std::uint8_t identifier, std::int32_t firstBlock, std::int32_t blockCount,
                          std::uint8_t flag, OutputFile& out) {
    IndexTableEntry entry;
    entry.identifier = identifier;
    entry.firstBlock = static_cast<std::uint32_t>(firstBlock);
    entry.blockCount = static_cast<std::uint32_t>(blockCount);
    entry.flag = flag;
    // With any other flag the style keeps its default zeros.
    if (flag == kStyledRegionFlag) entry.style = kSearchIndexStyle;
    std::array<std::uint8_t, kIndexTableEntrySize> bytes = encodeIndexTableEntry(entry);
    writeBytes(out, bytes.data(), bytes.size());
}

void writeIndexTable(OutputFile& honmon, std::uint8_t bookType, const BookLayout& layout) {
    // The records below are written at the running position, so this seek is what puts them at
    // offsets 0, 16, 32 and 48 of the block.
    seekBlock(honmon, 1);
    IndexTableHeader header;
    header.entryCount = kIndexTableEntryCount;
    header.bookType = bookType;
    std::array<std::uint8_t, kIndexTableHeaderSize> bytes = encodeIndexTableHeader(header);
    writeBytes(honmon, bytes.data(), bytes.size());

    // Table order differs from file order: the body is entered first although its blocks come
    // last.
    writeIndexTableEntry(kBodyRegion, layout.bodyStartBlock, layout.bodyBlockCount, kPlainRegionFlag, honmon);
    writeIndexTableEntry(kSearchIndexRegion, layout.indexStartBlock, layout.indexBlockCount, kStyledRegionFlag,
                         honmon);
    writeIndexTableEntry(kCandidateListRegion, layout.listStartBlock, layout.listBlockCount, kPlainRegionFlag,
                         honmon);
    padToBlock(honmon);
}

}  // namespace lexoconv::book
