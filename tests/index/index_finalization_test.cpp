/*
 * Checks how leaf pages with provisional positions become the finished index inside the book body.
 * The normal cases build index.tmp through a LeafPageWriter and list.tmp as filler, compute a
 * BookLayout from the two page counts, run finalizeIndex and then copyCandidateList on one output,
 * and compare HONMON block by block. The layout ties the steps together: it fixes where the upper
 * pages, the leaves and the list land, and so what the rewritten positions must be. The death
 * cases put a damaged index.tmp, or none, in place by hand and expect the run to end with a given
 * message.
 */
#include "index/index_finalization.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "index/index_conversion.h"
#include "index/index_page.h"
#include "support/bytes.h"
#include "support/run_binary.h"
#include "support/run_ends.h"

using namespace lexoconv;

namespace {

using testsupport::bytes;
using testsupport::console;

using testsupport::readFileBytes;
using testsupport::TempDir;

// Reads from the raw pointer without a bounds check, so the caller must leave four bytes after
// `at`.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return book::readBE32(s.data() + at);
}

// The work files of an index conversion written directly, then finalized into
// a fresh HONMON.
struct Finalization {
    // Declared first, so it is destroyed last, after the output file opened inside it.
    TempDir dir;
    run::BookFiles files;
    book::BookLayout layout;
    std::unique_ptr<body::PositionMap> map = std::make_unique<body::PositionMap>();
    book::OutputFile pages;
    index::LeafPageWriter writer;
    std::string honmon;
    std::string output;

    Finalization() {
        files.workDir = dir.path + "/";
        book::createOutput(pages, book::FileRole::indexWork, run::indexWorkPath(files));
        index::beginLeafPages(writer, pages);
    }

    // A leaf entry with a key of `keyBytes` JIS bytes (from `fill`).
    void add(std::uint32_t sourceOffset, std::int32_t keyBytes, char fill = 0x30, book::Position heading = {1, 2}) {
        // Entries go to the writer in call order with no sorting, so a test decides which key is
        // last on a page. The key bytes cycle through ten values from `fill`: 0x30 gives 30 31 ..
        // 39 30 and so on. The length is stored in one byte, so `keyBytes` must not exceed 255.
        index::IndexLeafEntry entry;
        entry.keyLength = static_cast<std::uint8_t>(keyBytes);
        for (std::int32_t i = 0; i < keyBytes; ++i) entry.key[i] = static_cast<std::uint8_t>(fill + i % 10);
        // Before finalization the block field carries the source offset of the record, and
        // finalizeIndex replaces it through the map.
        entry.textPosition = {sourceOffset, 0};
        entry.headingPosition = heading;
        index::addLeafEntry(writer, entry);
    }

    // Call it once, after the map is filled and the last entry added: it finishes and closes the
    // leaf file, which finalizeIndex then reads back by name.
    void finalize(std::int32_t listBlocks = 1) {
        std::int32_t leaves = index::finishLeafPages(writer);
        book::closeOutput(pages);
        // The list is a constant filler, so copied blocks are easy to tell from index pages and
        // zero fill.
        testsupport::writeFileBytes(run::listWorkPath(files),
                                    std::string(static_cast<std::size_t>(listBlocks) * 2048, '\x5A'));
        book::computeBookLayout(layout, leaves, listBlocks);
        book::OutputFile out;
        book::createOutput(out, book::FileRole::bookBody, dir / "HONMON");
        testing::internal::CaptureStdout();
        index::finalizeIndex(out, layout, *map, files);
        index::copyCandidateList(out, layout, files);
        output = testing::internal::GetCapturedStdout();
        book::closeOutput(out);
        honmon = readFileBytes(dir / "HONMON");
    }

    // Blocks count from 1, so block 4 is bytes 6144 to 8191 of HONMON.
    std::string block(std::int32_t n) const {
        return honmon.substr(static_cast<std::size_t>(n - 1) * 2048, 2048);
    }
};

TEST(IndexFinalization, OneLeafPage) {
    Finalization f;
    f.map->recordOffset[0] = 100;
    // 14338 = 7 * 2048 + 2, and blocks count from 1, hence block 8.
    f.map->honmonOffset[0] = 14338;  // block 8, byte 2
    f.map->mappedCount = 1;
    f.add(100, 4);
    f.finalize();
    ASSERT_EQ(f.layout.listStartBlock, 5);
    ASSERT_EQ(f.honmon.size(), 5u * 2048);
    std::string key = bytes({0x30, 0x31, 0x32, 0x33});
    std::string upperKey = key + std::string(26, '\0');
    // An upper entry is 34 bytes: a 30-byte key field (1E in the header) and a four-byte block
    // number. With one leaf, the top page points at middle block 3 and that at leaf block 4. 0x60
    // marks a page both first and last of its level.
    EXPECT_EQ(f.block(2), bytes({0x60, 0x1E, 0, 1}) + upperKey + bytes({0, 0, 0, 3}) + std::string(2048 - 38, '\0'));
    EXPECT_EQ(f.block(3), bytes({0x60, 0x1E, 0, 1}) + upperKey + bytes({0, 0, 0, 4}) + std::string(2048 - 38, '\0'));
    // The leaf keeps its header; text at block 8 byte 2, heading moved to
    // block 1 + listStartBlock - 1.
    EXPECT_EQ(f.block(4), bytes({0xE0, 0, 0, 1, 4}) + key + bytes({0, 0, 0, 8, 0, 2, 0, 0, 0, 5, 0, 2}) +
                              std::string(2048 - 21, '\0'));
    EXPECT_EQ(f.block(5), std::string(2048, '\x5A'));
    EXPECT_FALSE(testsupport::fileExists(f.dir / "index.tmp"));
    EXPECT_FALSE(testsupport::fileExists(f.dir / "list.tmp"));
    EXPECT_EQ(f.output, console("\r索引を更新中... 0%終了\r索引を更新中... 100%終了\n"
                                "\r候補リストを更新中... 0%終了\r候補リストを更新中... 100%終了\n"));
}

// Seven keys of 254 bytes fill a leaf page, so 61 pages take 427 entries.
TEST(IndexFinalization, SixtyOneLeafPagesNeedTwoMiddlePages) {
    Finalization f;
    // `i / 7` is the leaf page index, so the keys of one page share a first byte that no other
    // page has: 0x21 for the first, 0x5D for the last. The map stays empty; the messages this
    // causes are not checked here.
    for (int i = 0; i < 61 * 7; ++i) f.add(0, 254, static_cast<char>(0x21 + i / 7 % 90));
    f.finalize(3);
    ASSERT_EQ(f.layout.leafPageCount, 61);
    ASSERT_EQ(f.layout.middlePageCount, 2);
    // Block 1, one top page, two middle pages and 61 leaves take 65 blocks.
    ASSERT_EQ(f.layout.listStartBlock, 66);
    std::string top = f.block(2);
    EXPECT_EQ(top.substr(0, 4), bytes({0x60, 0x1E, 0, 2}));
    EXPECT_EQ(be32(top, 4 + 30), 3u);
    EXPECT_EQ(be32(top, 4 + 34 + 30), 4u);
    // The top entries carry the last key under each middle page: those of
    // leaf pages 60 (page index 59) and 61.
    EXPECT_EQ(static_cast<std::uint8_t>(top[4]), 0x21 + 59);
    EXPECT_EQ(static_cast<std::uint8_t>(top[4 + 34]), 0x21 + 60);
    EXPECT_EQ(top.substr(4 + 2 * 34), std::string(2048 - 4 - 2 * 34, '\0'));

    std::string first = f.block(3);
    EXPECT_EQ(first.substr(0, 4), bytes({0x40, 0x1E, 0, 60}));
    for (int k = 0; k < 60; ++k) {
        EXPECT_EQ(be32(first, 4 + 34 * static_cast<std::size_t>(k) + 30), 5u + static_cast<unsigned>(k));
        EXPECT_EQ(static_cast<std::uint8_t>(first[4 + 34 * static_cast<std::size_t>(k)]), 0x21 + k);
    }
    // 4 + 60 * 34 = 2044, so a 61st entry does not fit and opens the second middle page.
    EXPECT_EQ(first.substr(4 + 60 * 34), std::string(4, '\0'));
    std::string second = f.block(4);
    EXPECT_EQ(second.substr(0, 4), bytes({0x20, 0x1E, 0, 1}));
    EXPECT_EQ(be32(second, 4 + 30), 65u);
    // A 254-byte key fills the 30-byte field without a terminator.
    EXPECT_EQ(second.substr(4, 30), f.block(65).substr(4 + 6 * 267 + 1, 30));
    EXPECT_EQ(f.block(5).substr(0, 4), bytes({0xC0, 0, 0, 7}));
    EXPECT_EQ(f.block(6).substr(0, 4), bytes({0x80, 0, 0, 7}));
    EXPECT_EQ(f.block(65).substr(0, 4), bytes({0xA0, 0, 0, 7}));
    EXPECT_EQ(f.honmon.size(), 68u * 2048);
}

TEST(IndexFinalization, UpperKeysAreTheFirstThirtyBytes) {
    struct Case {
        std::int32_t keyBytes;
        std::size_t copied;
    };
    const Case cases[] = {{0, 0}, {4, 4}, {29, 29}, {30, 30}, {40, 30}};
    for (const Case& c : cases) {
        Finalization f;
        // A different key goes first, so a page key taken from the first entry instead of the last
        // would show, most plainly with the empty last key.
        f.add(0, 2);
        f.add(0, c.keyBytes);
        f.finalize();
        std::string field = f.block(3).substr(4, 30);
        std::string expected;
        for (std::size_t i = 0; i < c.copied; ++i) expected += static_cast<char>(0x30 + i % 10);
        EXPECT_EQ(field, expected + std::string(30 - c.copied, '\0')) << c.keyBytes;
        EXPECT_EQ(f.block(2).substr(4, 30), field);
    }
}

// An empty leaf page (nothing indexed) gives an upper key of zeros.
TEST(IndexFinalization, EmptyLeafPage) {
    Finalization f;
    f.finalize();
    EXPECT_EQ(f.block(3), bytes({0x60, 0x1E, 0, 1}) + std::string(30, '\0') + bytes({0, 0, 0, 4}) +
                              std::string(2048 - 38, '\0'));
    EXPECT_EQ(f.block(4), bytes({0xE0, 0, 0, 0}) + std::string(2044, '\0'));
}

// Offsets with no converted record point at the body start, one message
// each; the neighbours are resolved as usual.
TEST(IndexFinalization, UnresolvedReferences) {
    Finalization f;
    const std::int32_t offsets[] = {0, 15, 400};
    for (int i = 0; i < 3; ++i) {
        f.map->recordOffset[i] = offsets[i];
        // These fall in block 7 at bytes 2, 102 and 202.
        f.map->honmonOffset[i] = 6 * 2048 + 2 + 100 * i;
    }
    f.map->mappedCount = 3;
    f.add(15, 2);
    // 16 lies between the mapped 15 and 400 and must not fall back to either; 0xFFFFFFF0 below
    // would be -16 as a signed number.
    f.add(16, 2);
    f.add(400, 2);
    f.add(0xFFFFFFF0, 2);
    f.finalize();
    std::string leaf = f.block(4);
    // Each entry takes 15 bytes with a two-byte key; the 3 skips the length byte and the key.
    auto textAt = [&](int k) { return leaf.substr(4 + 15 * static_cast<std::size_t>(k) + 3, 6); };
    EXPECT_EQ(textAt(0), bytes({0, 0, 0, 7, 0, 102}));
    EXPECT_EQ(textAt(1), bytes({0, 0, 0, 6, 0, 0}));  // bodyStartBlock 6, offset 0
    EXPECT_EQ(textAt(2), bytes({0, 0, 0, 7, 0, 202}));
    EXPECT_EQ(textAt(3), bytes({0, 0, 0, 6, 0, 0}));
    EXPECT_NE(f.output.find(console("\n内部エラー: インデックス参照が解決できません: 00000010\n")), std::string::npos);
    EXPECT_NE(f.output.find(console("\n内部エラー: インデックス参照が解決できません: FFFFFFF0\n")), std::string::npos);
}

// index.tmp holding fewer pages than the layout names, or a page whose count
// runs past its end, ends the run instead of writing a broken index.
TEST(IndexFinalizationDeath, BrokenWorkFileEndsTheRun) {
    struct Case {
        std::string pages;
        std::int32_t leafPages;
    };
    // The count is 256. The first entry takes 213 bytes and the zeros after it read as 13-byte
    // entries with empty keys, so only 141 entries fit.
    std::string overfull = bytes({0xE0, 0, 0x01, 0x00, 200}) + std::string(2043, '\0');
    // The first case is a sound single page under a layout of two; the second has the right number
    // of pages but a bad count.
    const Case cases[] = {{bytes({0xE0, 0, 0, 0}) + std::string(2044, '\0'), 2}, {overfull, 1}};
    for (const Case& c : cases) {
        TempDir dir;
        run::BookFiles files;
        files.workDir = dir.path + "/";
        testsupport::writeFileBytes(run::indexWorkPath(files), c.pages);
        book::BookLayout layout;
        book::computeBookLayout(layout, c.leafPages, 1);
        auto map = std::make_unique<body::PositionMap>();
        book::OutputFile out;
        book::createOutput(out, book::FileRole::bookBody, dir / "HONMON");
        EXPECT_TRUE(testsupport::runEnds([&] { index::finalizeIndex(out, layout, *map, files); }, 1,
                                         "\n内部エラー: 索引用一時ファイルが壊れています\n"));
    }
}

// A page whose last entry runs past its end: the entries before it are
// resolved first, their messages in entry order, then the damage ends the run.
TEST(IndexFinalizationDeath, MessagesOfWholeEntriesComeBeforeTheDamage) {
    TempDir dir;
    run::BookFiles files;
    files.workDir = dir.path + "/";
    auto entry = [](std::size_t keyLength) {
        return std::string(1, static_cast<char>(keyLength)) + std::string(keyLength, '\x30') +
               bytes({0, 0, 0, 0x10, 0, 0, 0, 0, 0, 1, 0, 0});
    };
    // 4 + 13 + 7 * 268 = 1893 bytes used; a key of 255 needs 268 more.
    std::string page = bytes({0xE0, 0, 0, 9}) + entry(0);
    for (int i = 0; i < 7; ++i) page += entry(255);
    page += std::string(1, '\xFF');
    // The page keeps its full size, so the damage lies in the ninth entry and not in a short file.
    page.resize(2048, '\0');
    testsupport::writeFileBytes(run::indexWorkPath(files), page);
    book::BookLayout layout;
    book::computeBookLayout(layout, 1, 1);
    auto map = std::make_unique<body::PositionMap>();  // no record: every entry unresolved
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, dir / "HONMON");
    std::string expected;
    // Eight whole entries, the empty key and seven of 255 bytes, all name record 0x10.
    for (int i = 0; i < 8; ++i) expected += console("\n内部エラー: インデックス参照が解決できません: 00000010\n");
    expected += console("\n内部エラー: 索引用一時ファイルが壊れています\n");
    const testsupport::RunResult run = testsupport::runInChild([&] { index::finalizeIndex(out, layout, *map, files); });
    EXPECT_EQ(run.exitCode, 1);
    // Without this check the unsigned subtraction below would wrap on short output and substr
    // would throw. Only the tail is compared, since progress text may come before the messages.
    ASSERT_GE(run.output.size(), expected.size());
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected);
}

// The two calls are tested apart, so the missing list.tmp gets its own message and is not hidden
// behind the missing index.tmp.
TEST(IndexFinalizationDeath, MissingWorkFilesAreOpenErrors) {
    TempDir dir;
    run::BookFiles files;
    files.workDir = dir.path + "/";
    book::BookLayout layout;
    book::computeBookLayout(layout, 1, 1);
    auto map = std::make_unique<body::PositionMap>();
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, dir / "HONMON");
    EXPECT_TRUE(testsupport::runEnds([&] { index::finalizeIndex(out, layout, *map, files); }, 1,
                                     "エラー: 索引用一時ファイル '" + run::indexWorkPath(files) + "' を開けません\n  理由: そのようなファイルやフォルダはありません\n"));
    EXPECT_TRUE(testsupport::runEnds([&] { index::copyCandidateList(out, layout, files); }, 1,
                                     "エラー: 候補リスト用一時ファイル '" + run::listWorkPath(files) + "' を開けません\n  理由: そのようなファイルやフォルダはありません\n"));
}

}  // namespace
