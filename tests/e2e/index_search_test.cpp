// The search index read back by the EB library: the index stages run over a
// generated source index, a plain body stands in for the converted entries,
// and every key must be found by a word search, leading to its own text and
// its own candidate line.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "body/position_map.h"
#include "book/block_file.h"
#include "book/layout.h"
#include "index/index_conversion.h"
#include "index/index_finalization.h"
#include "support/eb_reader.h"
#include "support/eb_volume.h"
#include "support/index_bytes.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using testsupport::fullWidth;
using testsupport::fullWidthJis;
using testsupport::TempDir;

struct Word {
    std::string key;      // upper case, as the reader folds queries
    std::string display;  // candidate line
    std::string body;     // the text the entry's record stands for
};

// Runs both index stages for dictionary 36 over words (in key order), writes
// a body with one "keyword mark + text + newline" entry per word, the index
// table and a catalog. Record offsets are 100 apart, from 0.
void buildVolume(const TempDir& dir, const std::vector<Word>& words) {
    run::RunSettings settings;
    settings.dictionary = run::findDictionary(36);
    settings.sourceDir = dir / "src/";
    settings.destDir = dir / "dest/";
    testsupport::makeDirectories(dir / "src/indexall");
    testsupport::makeDirectories(dir / "dest/VODIRI36/DATA");
    std::string index = testsupport::indexPrelude();
    for (std::size_t i = 0; i < words.size(); ++i) {
        index += testsupport::indexEntry(36, static_cast<std::uint32_t>(i * 100), 0, words[i].key, words[i].display);
    }
    testsupport::writeFileBytes(dir / "src/indexall/san00x01.idx", index);

    testing::internal::CaptureStdout();
    const run::BookFiles files = run::bookFilesIn(settings.destDir, "VODIRI36");
    index::ReadIndex read;
    index::readIndex(read, settings);
    index::IndexCounts counts = index::convertIndex(files, read);
    book::BookLayout layout;
    book::computeBookLayout(layout, counts.leafPageCount, counts.listBlockCount);

    auto map = std::make_unique<body::PositionMap>();
    book::OutputFile honmon;
    book::createOutput(honmon, book::FileRole::bookBody, dir / "dest/VODIRI36/DATA/HONMON");
    book::seekBlock(honmon, layout.bodyStartBlock);
    const std::uint8_t beginText[] = {0x1F, 0x02}, endText[] = {0x1F, 0x03};
    const std::uint8_t entryStart[] = {0x1F, 0x09, 0x00, 0x01, 0x1F, 0x41, 0x01, 0x91, 0x1F, 0x61};
    const std::uint8_t newline[] = {0x1F, 0x0A};
    book::writeBytes(honmon, beginText, 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
        map->recordOffset[i] = static_cast<std::int32_t>(i * 100);
        map->honmonOffset[i] = static_cast<std::int32_t>(book::outputTell(honmon));
        book::writeBytes(honmon, entryStart, sizeof entryStart);
        std::string text = fullWidthJis(words[i].body);
        book::writeBytes(honmon, text.data(), text.size());
        book::writeBytes(honmon, newline, 2);
    }
    map->mappedCount = static_cast<std::int32_t>(words.size());
    book::writeBytes(honmon, endText, 2);
    book::padToBlock(honmon);
    layout.bodyBlockCount = static_cast<std::int32_t>(book::outputTell(honmon) / 2048) + 1 - layout.bodyStartBlock;

    index::finalizeIndex(honmon, layout, *map, files);
    index::copyCandidateList(honmon, layout, files);
    book::writeIndexTable(honmon, settings.dictionary->bookType, layout);
    book::closeOutput(honmon);
    testing::internal::GetCapturedStdout();
    testsupport::writeSingleBookCatalog(dir / "dest", settings.dictionary->bookType, "VODIRI36", "Index test");
}

// The reader shows full-width letters inside a narrow run as ASCII.
std::string narrow(const std::string& ascii) { return "<narrow>" + ascii + "</narrow>"; }

TEST(IndexSearch, EveryKeyOfATwoMiddlePageIndexIsFound) {
    std::vector<Word> words;
    // Keys of 16 to 60 characters: the pages fill unevenly; over 60 leaf
    // pages make two middle-level pages.
    for (int i = 0; i < 2600; ++i) {
        char key[96];
        std::snprintf(key, sizeof key, "W%05d%.*s", i, 10 + i % 45, "QRSTUVWXYZQRSTUVWXYZQRSTUVWXYZQRSTUVWXYZQRSTUVWXYZ");
        char display[64];
        std::snprintf(display, sizeof display, "word %d", i);
        char body[64];
        std::snprintf(body, sizeof body, "Entry number %d", i);
        words.push_back(Word{key, display, body});
    }
    TempDir dir;
    buildVolume(dir, words);
    std::string honmon = testsupport::readFileBytes(dir / "dest/VODIRI36/DATA/HONMON");
    ASSERT_GT(honmon.size(), 2048u * 66);
    EXPECT_EQ(static_cast<std::uint8_t>(honmon[2048 + 3]), 2) << "two middle-level pages";

    testsupport::EbVolume volume;
    ASSERT_TRUE(testsupport::openEbVolume(volume, dir / "dest")) << volume.error;
    std::vector<testsupport::EbBookInfo> books = testsupport::listEbBooks(volume);
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books[0].title, fullWidth("Index test"));
    ASSERT_TRUE(testsupport::selectEbBook(volume, 0)) << volume.error;
    ASSERT_TRUE(testsupport::hasWordSearch(volume));

    int found = 0;
    for (const Word& word : words) {
        std::vector<testsupport::EbHit> hits = testsupport::searchWord(volume, word.key);
        ASSERT_EQ(hits.size(), 1u) << word.key << " " << volume.error;
        std::string text = testsupport::readText(volume, hits[0].text);
        std::string heading = testsupport::readHeading(volume, hits[0].heading);
        if (text == fullWidth(word.body) + "\n" && heading == narrow(word.display)) {
            ++found;
        } else {
            ADD_FAILURE() << word.key << ": text '" << text << "' heading '" << heading << "'";
        }
    }
    EXPECT_EQ(found, static_cast<int>(words.size()));
    // Lower case and a prefix find the same entries, as the reader folds them.
    EXPECT_EQ(testsupport::searchWord(volume, "w00042qrst").size(), 1u);
    EXPECT_EQ(testsupport::searchWord(volume, "W0004").size(), 10u);
    EXPECT_TRUE(testsupport::searchWord(volume, "ABSENT").empty());
}

}  // namespace
