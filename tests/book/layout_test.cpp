/*
 * Checks how the parts of a book are placed in its numbered blocks of 2048 bytes, and the table in
 * block 1 that records those places. computeBookLayout works out the starts of index, list and
 * body from the leaf page and list block counts; the caller adds the body's block count, and
 * writeIndexTable then writes the layout out as 16-byte records. The tests that compare a file's
 * bytes read it back only after closeOutput.
 */
#include "book/layout.h"

#include <gtest/gtest.h>


#include "support/run_binary.h"
#include "support/bytes.h"
#include "support/run_ends.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

using testsupport::hex;

TEST(BookLayout, PlacesIndexListAndBodyAfterTheIndexTable) {
    struct Case { std::int32_t leaves, listBlocks, middle, top, indexBlocks, listStart, bodyStart; };
    // One middle page serves up to 60 leaf pages, so 60 leaves need one and 61 need two. For 61
    // leaves the index takes 61 + 2 + 1 = 64 blocks from block 2, the list starts at 66, and a
    // list of 7 blocks puts the body at 73. The last row is the largest index that fits.
    const Case cases[] = {
        {1, 1, 1, 1, 3, 5, 6},
        {60, 1, 1, 1, 62, 64, 65},
        {61, 1, 2, 1, 64, 66, 67},
        {61, 7, 2, 1, 64, 66, 73},
        {3600, 2, 60, 1, 3661, 3663, 3665},
    };
    for (const Case& c : cases) {
        book::BookLayout layout;
        layout.bodyBlockCount = 77;  // not the layout's business
        book::computeBookLayout(layout, c.leaves, c.listBlocks);
        EXPECT_EQ(layout.leafPageCount, c.leaves);
        EXPECT_EQ(layout.middlePageCount, c.middle) << c.leaves;
        EXPECT_EQ(layout.topPageCount, c.top) << c.leaves;
        EXPECT_EQ(layout.indexBlockCount, c.indexBlocks) << c.leaves;
        EXPECT_EQ(layout.indexStartBlock, 2);
        EXPECT_EQ(layout.listBlockCount, c.listBlocks);
        EXPECT_EQ(layout.listStartBlock, c.listStart) << c.leaves;
        EXPECT_EQ(layout.bodyStartBlock, c.bodyStart) << c.leaves;
        EXPECT_EQ(layout.bodyBlockCount, 77);
    }
}

TEST(BookLayoutDeathTest, MoreLeafPagesThanOneTopPageReachesEndTheRun) {
    book::BookLayout layout;
    // 3601 leaves would need a 61st middle page, one more than the top page can list. 0x7FFFFFFF
    // is the largest int32, where rounding up by adding 59 in that type would overflow.
    for (std::int32_t leafPages : {3601, 0x7FFFFFFF}) {
        EXPECT_TRUE(testsupport::runEnds([&] { book::computeBookLayout(layout, leafPages, 1); }, 1,
                                         "内部エラー: インデックスが多すぎます\n"))
            << leafPages;
    }
}

TEST(IndexTable, BlockOneHoldsHeaderThreeEntriesAndZeros) {
    TempDir dir;
    std::string path = dir / "HONMON";
    book::BookLayout layout;
    book::computeBookLayout(layout, 1, 1);
    layout.bodyBlockCount = 10;
    {
        book::OutputFile out;
        book::createOutput(out, book::FileRole::bookBody, path);
        // Blocks count from 1, so block 3 begins at byte 4096 and the one byte put there makes the
        // file 4097 long. writeIndexTable must find its own way back to block 1.
        book::seekBlock(out, 3);
        book::writeByte(out, 0xEE);  // a later block must stay untouched
        book::writeIndexTable(out, 0x80, layout);
        EXPECT_EQ(book::outputTell(out), 2048);
        book::closeOutput(out);
    }
    std::string written = testsupport::readFileBytes(path);
    ASSERT_EQ(written.size(), 4097u);
    EXPECT_EQ(hex(written.substr(0, 16)), "00 03 80 00 00 00 00 00 00 00 00 00 00 00 00 00");
    // The body comes first though it lies last: block 6, 0A for its 10 blocks. The index follows
    // (block 2, 3 blocks), then the list (block 5, 1 block).
    EXPECT_EQ(hex(written.substr(16, 16)), "00 00 00 00 00 06 00 00 00 0A 01 00 00 00 00 00");
    EXPECT_EQ(hex(written.substr(32, 16)), "91 00 00 00 00 02 00 00 00 03 02 41 55 40 00 00");
    EXPECT_EQ(hex(written.substr(48, 16)), "05 00 00 00 00 05 00 00 00 01 01 00 00 00 00 00");
    EXPECT_EQ(written.substr(64, 2048 - 64), std::string(2048 - 64, '\0'));
    EXPECT_EQ(static_cast<unsigned char>(written[4096]), 0xEE);
}

TEST(IndexTable, RecordsRoundTripAndBigNumbersKeepTheirBytes) {
    book::IndexTableEntry entry;
    entry.identifier = book::kSearchIndexRegion;
    entry.firstBlock = 0x01020304;
    // The top bit is set, so a sign carried into a wider type would show in the round trip.
    entry.blockCount = 0xA0B0C0D0;
    entry.flag = book::kStyledRegionFlag;
    entry.style = book::kSearchIndexStyle;
    auto bytes = book::encodeIndexTableEntry(entry);
    EXPECT_EQ(hex(std::string(bytes.begin(), bytes.end())), "91 00 01 02 03 04 A0 B0 C0 D0 02 41 55 40 00 00");
    book::IndexTableEntry back = book::decodeIndexTableEntry(bytes.data());
    EXPECT_EQ(back.firstBlock, entry.firstBlock);
    EXPECT_EQ(back.blockCount, entry.blockCount);
    EXPECT_EQ(back.style, entry.style);

    book::IndexTableHeader header{3, 0x30};
    auto headerBytes = book::encodeIndexTableHeader(header);
    book::IndexTableHeader headerBack = book::decodeIndexTableHeader(headerBytes.data());
    EXPECT_EQ(headerBack.entryCount, 3);
    EXPECT_EQ(headerBack.bookType, 0x30);
}

TEST(IndexTable, AFlagOneEntryCarriesNoStyleBytes) {
    TempDir dir;
    std::string path = dir / "entry";
    {
        book::OutputFile out;
        book::createOutput(out, book::FileRole::bookBody, path);
        // 70000 is 0x11170, stored high byte first as 00 01 11 70.
        book::writeIndexTableEntry(0x05, 70000, 2, book::kPlainRegionFlag, out);
        book::closeOutput(out);
    }
    EXPECT_EQ(hex(testsupport::readFileBytes(path)), "05 00 00 01 11 70 00 00 00 02 01 00 00 00 00 00");
}

}  // namespace
