#include "index/index_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "index/index_page.h"
#include "support/bytes.h"
#include "support/index_bytes.h"
#include "support/run_binary.h"
#include "support/run_ends.h"

using namespace lexoconv;

namespace {

using testsupport::bytes;
using testsupport::console;

using testsupport::indexEntry;
using testsupport::indexPrelude;
using testsupport::readFileBytes;
using testsupport::TempDir;

// A source tree holding one index file for a dictionary, and the settings of
// a run over it.
struct IndexRun {
    TempDir dir;
    run::RunSettings settings;
    std::string output;
    index::IndexCounts counts;

    explicit IndexRun(int dictionary) {
        settings.dictionary = run::findDictionary(dictionary);
        settings.sourceDir = dir / "src/";
        settings.destDir = dir / "dest/";
        testsupport::makeDirectories(dir / "dest");
    }

    void writeIndex(const std::string& entries) {
        std::string code = settings.dictionary->indexCode;
        std::string subdir = code.rfind("00", 0) == 0 ? "indexall" : settings.dictionary->sourceSubdir;
        testsupport::makeDirectories(settings.sourceDir + subdir);
        testsupport::writeFileBytes(settings.sourceDir + subdir + "/san" + code + ".idx", indexPrelude() + entries);
    }

    void convert() {
        testing::internal::CaptureStdout();
        index::ReadIndex read;
        index::readIndex(read, settings);
        counts = index::convertIndex(run::bookFilesIn(settings.destDir, settings.bookName), read);
        output = testing::internal::GetCapturedStdout();
    }

    std::string pages() const { return readFileBytes(dir / "dest/index.tmp"); }
    std::string list() const { return readFileBytes(dir / "dest/list.tmp"); }

    // The keys of every leaf entry, page by page, as raw JIS bytes.
    std::vector<std::string> keys() const {
        std::string all = pages();
        std::vector<std::string> found;
        for (std::size_t page = 0; page + 2048 <= all.size(); page += 2048) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(all.data() + page);
            index::IndexPageHeader header = index::decodePageHeader(p);
            std::int32_t at = index::kPageHeaderSize;
            for (int k = 0; k < header.entryCount; ++k) {
                index::IndexLeafEntry entry;
                EXPECT_TRUE(index::decodeLeafEntry(p + at, 2048 - at, entry));
                found.emplace_back(reinterpret_cast<const char*>(entry.key), entry.keyLength);
                at += index::leafEntrySize(entry);
            }
        }
        return found;
    }
};

TEST(IndexConversion, NoEntrySelectedGivesOneEmptyPageAndAnEmptyList) {
    IndexRun run(36);
    run.writeIndex(indexEntry(35, 0, 0, "other", "x") + std::string(46, '\0'));
    run.convert();
    EXPECT_EQ(run.counts.leafPageCount, 1);
    EXPECT_EQ(run.counts.listBlockCount, 1);
    EXPECT_EQ(run.counts.entryCount, 0);
    EXPECT_EQ(run.pages(), bytes({0xE0, 0, 0, 0}) + std::string(2044, '\0'));
    EXPECT_EQ(run.list(), bytes({0x1F, 0x02, 0x1F, 0x03}) + std::string(2044, '\0'));
    EXPECT_NE(run.output.find(console("\r索引を変換中... 100%終了 (0件)\n")), std::string::npos);
}

TEST(IndexConversion, LeafEntryAndCandidateLine) {
    IndexRun run(36);
    run.writeIndex(indexEntry(36, 0x3039, 0, "A", "abc") + indexEntry(36, 0x10, 1, "B", "b"));
    run.convert();
    EXPECT_EQ(run.counts.entryCount, 2);
    std::string pages = run.pages();
    ASSERT_EQ(pages.size(), 2048u);
    // Key "A", text at source offset 0x3039, heading at list.tmp block 1, byte 2.
    EXPECT_EQ(pages.substr(0, 4 + 15),
              bytes({0xE0, 0, 0, 2, 2, 0x23, 0x41, 0, 0, 0x30, 0x39, 0, 0, 0, 0, 0, 1, 0, 2}));
    // The second line starts after 1F 04, three letters, 1F 05 and 1F 0A: byte 2 + 12.
    EXPECT_EQ(pages.substr(19, 15), bytes({2, 0x23, 0x42, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 1, 0, 14}));
    std::string list = run.list();
    EXPECT_EQ(list.substr(0, 26), bytes({0x1F, 0x02, 0x1F, 0x04, 0x23, 0x61, 0x23, 0x62, 0x23, 0x63, 0x1F, 0x05,
                                         0x1F, 0x0A, 0x1F, 0x04, 0x23, 0x62, 0x1F, 0x05, 0x1F, 0x0A, 0x1F, 0x03, 0,
                                         0}));
}

// The skip tests: dictionary, kind, compound keys without -c, romanised keys
// under -R for the Japanese-English dictionary only. The kept entries are
// compared in record order (the leaves stand in key order).
TEST(IndexConversion, SelectsEntriesByDictionaryKindAndOptions) {
    const std::string sjisKey = "\x82\xa0";  // あ
    std::string entries = indexEntry(37, 1, 0, "plain", "") + indexEntry(36, 2, 0, "otherdict", "") +
                          indexEntry(37, 3, 0xFFFF, "kindminus", "") + indexEntry(37, 4, 1, "kindone", "") +
                          indexEntry(37, 5, 2, "kindtwo", "") + indexEntry(37, 6, 0, "&comp", "") +
                          indexEntry(37, 7, 0, "%comp", "") + indexEntry(37, 8, 0, sjisKey, "") +
                          indexEntry(37, 9, 0, "", "");
    struct Case {
        int dictionary;
        bool compound;
        bool dropRomaji;
        std::vector<std::uint32_t> kept;  // data offsets
    };
    const Case cases[] = {
        {37, false, false, {1, 3, 4, 8, 9}},
        {37, true, false, {1, 3, 4, 6, 7, 8, 9}},
        {37, false, true, {8}},
        {37, true, true, {8}},
    };
    for (const Case& c : cases) {
        IndexRun run(c.dictionary);
        run.settings.compoundIndex = c.compound;
        run.settings.dropRomaji = c.dropRomaji;
        run.writeIndex(entries);
        run.convert();
        std::string all = run.pages();
        std::vector<std::uint32_t> kept;
        std::int32_t at = 4;
        const auto* p = reinterpret_cast<const std::uint8_t*>(all.data());
        for (int k = 0; k < index::decodePageHeader(p).entryCount; ++k) {
            index::IndexLeafEntry entry;
            ASSERT_TRUE(index::decodeLeafEntry(p + at, 2048 - at, entry));
            kept.push_back(entry.textPosition.block);
            at += index::leafEntrySize(entry);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << "-c " << c.compound << " -R " << c.dropRomaji;
        EXPECT_EQ(run.counts.entryCount, static_cast<int>(c.kept.size()));
    }
    // -R leaves the keys of another dictionary alone; the shared index file
    // of dictionary 36 holds entries of other dictionaries, which are skipped.
    IndexRun other(16);
    other.settings.dropRomaji = true;
    other.writeIndex(indexEntry(16, 1, 0, "roman", "") + indexEntry(37, 2, 0, "roman", ""));
    other.convert();
    EXPECT_EQ(other.counts.entryCount, 1);
}

// Keys are folded as the reader folds a query, so that a query can reach
// them: the blank and ・ ‐ ’ − go, full-width a-z become A-Z, and the ＆ or
// ％ that opens a compound key goes (the user types the words).
TEST(IndexConversion, KeysAreFoldedAsTheReaderFoldsAQuery) {
    auto jis = [](const std::string& ascii) {
        std::string out;
        for (char ch : ascii) out += ch == '&' ? bytes({0x21, 0x75}) : bytes({0x23, static_cast<std::uint8_t>(ch)});
        return out;
    };
    struct Case {
        int dictionary;
        std::string key;
        std::string expected;
    };
    const Case cases[] = {
        {36, "a", jis("A")},
        {36, " O'CLOCK ", jis("OCLOCK")},
        {36, "DOG-EAR", jis("DOGEAR")},
        {36, "&DOG MITE", jis("DOGMITE")},
        {36, "%b c", jis("BC")},
        {36, "&&A", jis("&A")},  // only the first mark opens a compound key
        {36, "A&B", jis("A&B")},
        {36, "&", ""},
        {37, "\x83\x8d\x81\x45\x83\x93", bytes({0x25, 0x6D, 0x25, 0x73})},  // ロ・ン
        {37, "\x82\x81\x81\x5d\x82\x60", jis("AA")},                       // ａ‐Ａ
        {34, "a ]", bytes({0x23, 0x41, 0x26, 0x21})},
    };
    for (const Case& c : cases) {
        IndexRun run(c.dictionary);
        run.settings.compoundIndex = true;
        run.writeIndex(indexEntry(static_cast<std::uint8_t>(c.dictionary), 0, 0, c.key, ""));
        run.convert();
        EXPECT_EQ(run.keys(), std::vector<std::string>{c.expected}) << c.dictionary << " " << c.key;
    }
}

// The leaves stand in the order of their keys as bytes, a key before the
// longer keys it begins, whatever the source order: the source sorts "&DOG
// TAG" and "%O'CLOCK" before every letter. Equal keys keep their source
// order, an ordinary key before a compound one; a repeat of a key and record
// is left out, with its count: of a compound and an ordinary key that fold
// alike the compound goes, so the ordinary entry keeps its own line. The
// candidate lines follow the leaves.
TEST(IndexConversion, LeavesAreSortedByTheirFoldedKeysWithoutRepeats) {
    IndexRun run(36);
    run.settings.compoundIndex = true;
    run.writeIndex(indexEntry(36, 5, 0, "%O'CLOCK", "clock1") + indexEntry(36, 1, 0, "&DOG MITE", "mite1") +
                   indexEntry(36, 2, 0, "&DOG TAG", "tag") + indexEntry(36, 6, 0, "&LEAD", "lead6") +
                   indexEntry(36, 3, 0, "DOG", "dog") + indexEntry(36, 1, 0, "DOGMITE", "mite2") +
                   indexEntry(36, 4, 0, "DOGS", "dogs") + indexEntry(36, 9, 0, "LEAD", "lead9") +
                   indexEntry(36, 8, 0, "LEAD", "lead8") + indexEntry(36, 5, 0, "OCLOCK", "clock2"));
    run.convert();
    struct Leaf {
        std::string key;
        std::uint32_t record;
        std::string line;  // the candidate line at its heading position, without 1F 0A
        bool operator==(const Leaf&) const = default;
    };
    std::vector<Leaf> leaves;
    std::vector<std::uint16_t> headings;
    std::string all = run.pages();
    const std::string list = run.list();
    const auto* p = reinterpret_cast<const std::uint8_t*>(all.data());
    std::int32_t at = index::kPageHeaderSize;
    for (int k = 0; k < index::decodePageHeader(p).entryCount; ++k) {
        index::IndexLeafEntry entry;
        ASSERT_TRUE(index::decodeLeafEntry(p + at, 2048 - at, entry));
        const std::size_t from = entry.headingPosition.offset;
        leaves.push_back({std::string(reinterpret_cast<const char*>(entry.key), entry.keyLength),
                          entry.textPosition.block, list.substr(from, list.find("\x1F\x0A", from) - from)});
        headings.push_back(entry.headingPosition.offset);
        at += index::leafEntrySize(entry);
    }
    auto key = [](const std::string& ascii) {
        std::string out;
        for (char ch : ascii) out += bytes({0x23, static_cast<std::uint8_t>(ch)});
        return out;
    };
    auto line = [](const std::string& ascii) {
        std::string out = bytes({0x1F, 0x04});
        for (char ch : ascii) out += bytes({0x23, static_cast<std::uint8_t>(ch)});
        return out + bytes({0x1F, 0x05});
    };
    EXPECT_EQ(leaves, (std::vector<Leaf>{{key("DOG"), 3, line("dog")},
                                         {key("DOGMITE"), 1, line("mite2")},
                                         {key("DOGS"), 4, line("dogs")},
                                         {key("DOGTAG"), 2, line("tag")},
                                         {key("LEAD"), 9, line("lead9")},
                                         {key("LEAD"), 8, line("lead8")},
                                         {key("LEAD"), 6, line("lead6")},
                                         {key("OCLOCK"), 5, line("clock2")}}));
    // One line per leaf, in leaf order: a hit list in heading order is the
    // reader's order, and no line stands for a leaf left out.
    EXPECT_TRUE(std::is_sorted(headings.begin(), headings.end()));
    EXPECT_EQ(headings.front(), 2);
    std::size_t lines = 0;
    for (std::size_t at = list.find("\x1F\x0A"); at != std::string::npos; at = list.find("\x1F\x0A", at + 2)) ++lines;
    EXPECT_EQ(lines, leaves.size());
    EXPECT_EQ(run.counts.entryCount, 8);
    EXPECT_NE(run.output.find(console("(8件)\n")), std::string::npos);
}

TEST(IndexConversion, NordicKeySubstitutions) {
    struct Case {
        int dictionary;
        std::string key;
        std::string expected;
    };
    const Case cases[] = {
        {34, "A]", bytes({0x23, 0x41, 0x26, 0x21})},
        {32, "]^_", bytes({0x26, 0x21, 0x26, 0x41, 0x26, 0x4F})},
        {31, "A]", bytes({0x23, 0x41, 0x21, 0x4F})},
        {33, "^_", bytes({0x21, 0x30, 0x21, 0x32})},
    };
    for (const Case& c : cases) {
        IndexRun run(c.dictionary);
        run.writeIndex(indexEntry(static_cast<std::uint8_t>(c.dictionary), 0, 0, c.key, ""));
        run.convert();
        EXPECT_EQ(run.keys(), std::vector<std::string>{c.expected}) << "dictionary " << c.dictionary;
    }
}

TEST(IndexConversion, JapaneseEnglishTextEndsAtItsLastTab) {
    struct Case {
        int dictionary;
        std::string text;
        std::string line;  // converted, without the newline
    };
    const Case cases[] = {
        {37, "x\ty\tz", bytes({0x1F, 0x04, 0x23, 0x78, 0x21, 0x21, 0x23, 0x79, 0x1F, 0x05})},
        {37, "xy", bytes({0x1F, 0x04, 0x23, 0x78, 0x23, 0x79, 0x1F, 0x05})},
        {37, "\t", bytes({0x1F, 0x04, 0x1F, 0x05})},
        {36, "x\ty", bytes({0x1F, 0x04, 0x23, 0x78, 0x21, 0x21, 0x23, 0x79, 0x1F, 0x05})},
    };
    for (const Case& c : cases) {
        IndexRun run(c.dictionary);
        run.writeIndex(indexEntry(static_cast<std::uint8_t>(c.dictionary), 0, 0, "\x82\xa0", c.text));
        run.convert();
        EXPECT_EQ(run.list().substr(2, c.line.size() + 4), c.line + bytes({0x1F, 0x0A, 0x1F, 0x03}))
            << "dictionary " << c.dictionary;
    }
}

// A JIS key over 255 bytes is cut to 254 bytes, whole characters, so the
// first 127 characters stay searchable; 127 characters fit as they are. The
// cut comes after folding: 200 characters of which 100 are blanks fit.
TEST(IndexConversion, OverlongKeysAreCutAtACharacterBoundary) {
    IndexRun run(36);
    std::string longest(255, 'Q');
    std::string mixed = std::string(126, 'A') + "\x82\xa0" + "BB";  // 126 + 3 characters
    std::string spaced;
    for (int i = 0; i < 100; ++i) spaced += "B ";
    run.writeIndex(indexEntry(36, 0, 0, longest, "") + indexEntry(36, 0, 0, std::string(127, 'Z'), "") +
                   indexEntry(36, 0, 0, mixed, "") + indexEntry(36, 0, 0, spaced, ""));
    run.convert();
    std::vector<std::string> keys = run.keys();  // in key order: A.., B.., Q.., Z..
    ASSERT_EQ(keys.size(), 4u);
    ASSERT_EQ(keys[0].size(), 254u);
    EXPECT_EQ(keys[0].substr(252), bytes({0x24, 0x22}));
    std::string b;
    for (int i = 0; i < 100; ++i) b += bytes({0x23, 0x42});
    EXPECT_EQ(keys[1], b);
    std::string q;
    for (int i = 0; i < 127; ++i) q += bytes({0x23, 0x51});
    EXPECT_EQ(keys[2], q);
    EXPECT_EQ(keys[3].size(), 254u);
}

// An entry that exactly fills the rest of a page stays in it and the next one
// opens a page without zero fill; one byte more moves it to the next page.
TEST(IndexConversion, PageFitRule) {
    // Seven keys of 254 JIS bytes take 7 * 267 = 1869 of the 2044 bytes after
    // the header; a key of 162 bytes (81 characters) takes the last 175.
    struct Case {
        int lastKeyCharacters;
        int firstPageEntries;
    };
    const Case cases[] = {{81, 8}, {82, 7}};
    for (const Case& c : cases) {
        IndexRun run(36);
        std::string entries;
        for (int i = 0; i < 7; ++i) entries += indexEntry(36, 0, 0, std::string(127, static_cast<char>('A' + i)), "");
        entries += indexEntry(36, 0, 0, std::string(static_cast<std::size_t>(c.lastKeyCharacters), 'H'), "");
        entries += indexEntry(36, 0, 0, "I", "");
        run.writeIndex(entries);
        run.convert();
        std::string pages = run.pages();
        ASSERT_EQ(pages.size(), 4096u);
        EXPECT_EQ(run.counts.leafPageCount, 2);
        EXPECT_EQ(pages.substr(0, 4), bytes({0xC0, 0, 0, c.firstPageEntries}));
        EXPECT_EQ(pages.substr(2048, 4), bytes({0xA0, 0, 0, 9 - c.firstPageEntries}));
        if (c.firstPageEntries == 8) {
            // The eighth entry's heading position (after seven empty lines of
            // 1F 04 1F 05 1F 0A) ends the page.
            EXPECT_EQ(pages.substr(2048 - 6, 6), bytes({0, 0, 0, 1, 0, 2 + 7 * 6}));
            EXPECT_EQ(pages.substr(2052, 3), bytes({2, 0x23, 0x49}));
        } else {
            EXPECT_EQ(pages.substr(1873, 2048 - 1873), std::string(175, '\0'));
        }
    }
}

TEST(IndexConversion, ManyPagesCarryFirstMiddleAndLastFlags) {
    IndexRun run(36);
    std::string entries;
    for (int i = 0; i < 7 * 3; ++i) {
        entries += indexEntry(36, static_cast<std::uint32_t>(i), 0, std::string(127, 'K'), "");
    }
    run.writeIndex(entries);
    run.convert();
    std::string pages = run.pages();
    ASSERT_EQ(pages.size(), 3u * 2048);
    EXPECT_EQ(pages.substr(0, 4), bytes({0xC0, 0, 0, 7}));
    EXPECT_EQ(pages.substr(2048, 4), bytes({0x80, 0, 0, 7}));
    EXPECT_EQ(pages.substr(4096, 4), bytes({0xA0, 0, 0, 7}));
}

// A source index shorter than one progress unit shows 0 and the closing line.
TEST(IndexConversion, ProgressOfATinyIndex) {
    IndexRun run(36);
    // Header and directory fields in one: directory block 0, whose fields
    // name a stream at byte 0 that holds zeros only.
    std::string tiny(18, '\0');
    testsupport::makeDirectories(run.settings.sourceDir + "indexall");
    testsupport::writeFileBytes(run.settings.sourceDir + "indexall/san00x01.idx", tiny);
    run.convert();
    EXPECT_EQ(run.output, console("\r索引を変換中... 0%終了\r索引を変換中... 100%終了 (0件)\n"));
}

TEST(IndexConversionDeath, MissingSourceIndexIsAnOpenError) {
    IndexRun run(36);
    EXPECT_TRUE(testsupport::runEnds(
        [&] {
            index::ReadIndex read;
            index::readIndex(read, run.settings);
            index::convertIndex(run::bookFilesIn(run.settings.destDir, run.settings.bookName), read);
        },
        1, "エラー: 変換元索引ファイル '" + run::sourceIndexPath(run.settings) + "' を開けません\n  理由: そのようなファイルやフォルダはありません\n"));
}

}  // namespace
