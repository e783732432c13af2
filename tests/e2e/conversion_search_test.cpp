// End to end: sample source trees converted by the built binary and read back
// through the EB library. Every indexed key must be found by a word search and
// lead to its own entry's text and candidate line.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "book/byte_order.h"
#include "charset/jis.h"
#include "run/settings.h"
#include "sample/sample_builder.h"
#include "support/eb_reader.h"
#include "support/eb_volume.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using testsupport::EbHit;
using testsupport::TempDir;

// An entry of plain ASCII whose text carries a unique marker.
sample::SampleEntry plainEntry(const std::string& headword, const std::vector<sample::SampleKey>& keys,
                               const std::string& marker) {
    sample::SampleEntry entry;
    entry.headword = headword;
    entry.headingRest = " n.";
    entry.body = "the entry " + marker + " ends here.";
    entry.keys = keys;
    return entry;
}

struct Conversion {
    TempDir dir;
    sample::SampleBook book;
    sample::WrittenTree written;
    testsupport::RunResult run;
    testsupport::EbVolume volume;
    std::string bookDirectory;  // the catalog's name of the book

    explicit Conversion(int dictionary) {
        book.dictionary = dictionary;
        book.writeFonts = true;
        char name[16];
        std::snprintf(name, sizeof name, "VODIRI%02d", dictionary);
        bookDirectory = name;
    }

    // Writes the source tree, runs lexoconv and opens the volume.
    void convert(const std::vector<std::string>& options = {}) {
        std::string error;
        ASSERT_TRUE(sample::writeSampleTree(book, dir / "src", written, error)) << error;
        testsupport::makeDirectories(dir / "dest");
        std::vector<std::string> args = options;
        args.push_back(std::to_string(book.dictionary));
        args.push_back(dir / "src/");
        args.push_back(dir / "dest/");
        run = testsupport::runLexoconv(args);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        ASSERT_TRUE(testsupport::fileExists(dir / "dest/CATALOGS"));
        ASSERT_TRUE(testsupport::openEbVolume(volume, dir / "dest")) << volume.error;
        std::vector<testsupport::EbBookInfo> books = testsupport::listEbBooks(volume);
        int index = -1;
        for (std::size_t i = 0; i < books.size(); ++i) {
            std::string upper;
            for (char c : books[i].directory) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (upper == bookDirectory) index = static_cast<int>(i);
        }
        ASSERT_GE(index, 0);
        // The catalog holds the title in full-width JIS.
        std::uint8_t title[80] = {};
        std::size_t length = charset::mixedTextToJis(title, run::findDictionary(book.dictionary)->title);
        EXPECT_EQ(books[static_cast<std::size_t>(index)].title,
                  testsupport::jisToUtf8(std::string(reinterpret_cast<const char*>(title), length)));
        ASSERT_TRUE(testsupport::selectEbBook(volume, index)) << volume.error;
        ASSERT_TRUE(testsupport::hasWordSearch(volume));
    }

    std::vector<EbHit> search(const std::string& utf8) { return testsupport::searchWord(volume, utf8); }

    std::string honmon() const { return testsupport::readFileBytes(dir / ("dest/" + bookDirectory + "/DATA/HONMON")); }
};

// Whether one of the hits shows the text with marker and the candidate line
// of the display text.
bool hitLeadsTo(Conversion& c, const std::vector<EbHit>& hits, const std::string& marker, const std::string& display) {
    for (const EbHit& hit : hits) {
        std::string text = testsupport::readText(c.volume, hit.text);
        std::string heading = testsupport::readHeading(c.volume, hit.heading);
        if (text.find(marker) != std::string::npos && heading == "<narrow>" + display + "</narrow>") return true;
    }
    return false;
}

TEST(ConversionSearch, EveryHeadwordOfALargeBookIsFound) {
    Conversion c(36);
    const int count = 3000;
    const std::string tails = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%05d", i);
        std::string key = "K" + std::string(number) + tails.substr(0, static_cast<std::size_t>(4 + i % 30));
        std::string headword = key;
        for (char& ch : headword) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        c.book.body.push_back({false, plainEntry(headword, {{key, 0}}, "no." + std::string(number)), {}});
    }
    c.convert();
    std::string honmon = c.honmon();
    // Top page in block 2 lists two middle-level pages: more than 60 leaves.
    ASSERT_GT(honmon.size(), 3u * 2048);
    EXPECT_EQ(honmon.substr(2048, 4), std::string("\x60\x1E\x00\x02", 4));
    EXPECT_FALSE(testsupport::fileExists(c.dir / "dest/index.tmp"));
    EXPECT_FALSE(testsupport::fileExists(c.dir / "dest/list.tmp"));
    EXPECT_NE(c.run.output.find(testsupport::sjis("索引を変換中... 100%終了 (3000件)\n")), std::string::npos);

    int found = 0;
    std::set<std::pair<int, int>> positions;
    for (const sample::BodyPiece& piece : c.book.body) {
        const sample::SampleEntry& e = piece.entry;
        std::vector<EbHit> hits = c.search(e.keys[0].key);
        std::string marker = e.body.substr(10, 8);
        if (hits.size() == 1 && hitLeadsTo(c, hits, marker, e.headword)) {
            ++found;
            positions.insert({hits[0].text.block, hits[0].text.offset});
        } else {
            ADD_FAILURE() << e.keys[0].key << ": " << hits.size() << " hits " << c.volume.error;
        }
    }
    EXPECT_EQ(found, count);
    EXPECT_EQ(positions.size(), static_cast<std::size_t>(count));
}

// Generated entries with Japanese keys, gaiji, bold and line breaks: every
// key is found and its hits include its own record's text.
TEST(ConversionSearch, EveryKeyOfAGeneratedBookIsFound) {
    Conversion c(37);
    sample::generateEntries(c.book, 1500, 20240601);
    c.convert();
    std::size_t keys = 0;
    std::size_t found = 0;
    std::size_t withGaiji = 0;
    for (const sample::BodyPiece& piece : c.book.body) {
        for (const sample::SampleKey& key : piece.entry.keys) {
            if (key.kind > 1) continue;
            ++keys;
            std::string query = key.key;
            std::string utf8 = testsupport::jisToUtf8(sample::jisKey(query));
            std::vector<EbHit> hits = c.search(utf8);
            if (hits.empty()) continue;
            ++found;
            std::string text = testsupport::readText(c.volume, hits[0].text);
            if (text.find("<gaiji=h") != std::string::npos) ++withGaiji;
        }
    }
    EXPECT_GT(keys, 1000u);
    EXPECT_EQ(found, keys);
    // The reader's hooks show the narrow gaiji of the generated texts.
    EXPECT_GT(withGaiji, 10u);
}

// Compound keys ("&DOG MITE", "%O'CLOCK") are indexed only under -c, and then
// found by their words as a user types them through the word and the
// exact-word search: the reader deletes blanks and marks from the query, and
// nobody types the opening "&" or "%". Ordinary keys are found either way. The
// generated compounds fall among the ordinary keys once folded, while the
// source lists them first, so the leaves (several pages) must be re-sorted.
TEST(ConversionSearch, CompoundKeysFoundByTheirWordsUnderOptionC) {
    struct Query {
        std::string typed;
        std::string marker;
        std::string display;
        bool compound;  // reached only through a compound key
    };
    std::vector<Query> queries = {
        {"dog", "mark-dog", "dog", false},          {"dog mite", "mark-mite", "dog mite", false},
        {"dogmite", "mark-mite", "dog mite", false}, {"dog tag", "mark-tag", "dog tag", true},
        {"o'clock", "mark-clock", "o'clock", true},  {"oclock", "mark-clock", "o'clock", true},
        {"dog-ear", "mark-ear", "dog-ear", true},
    };
    auto word = [](int i) {
        return std::string{'w', static_cast<char>('a' + i / 26 / 26 % 26), static_cast<char>('a' + i / 26 % 26),
                           static_cast<char>('a' + i % 26)};
    };
    auto upper = [](std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    for (bool compound : {false, true}) {
        Conversion c(36);
        c.book.body.push_back({false, plainEntry("dog", {{"DOG", 0}}, "mark-dog"), {}});
        c.book.body.push_back({false, plainEntry("dog mite", {{"DOGMITE", 0}, {"&DOG MITE", 0}}, "mark-mite"), {}});
        c.book.body.push_back({false, plainEntry("dog tag", {{"&DOG TAG", 0}}, "mark-tag"), {}});
        c.book.body.push_back({false, plainEntry("o'clock", {{"%O'CLOCK", 0}}, "mark-clock"), {}});
        c.book.body.push_back({false, plainEntry("dog-ear", {{"%DOG-EAR", 0}}, "mark-ear"), {}});
        for (int i = 0; i < 300; ++i) {
            char marker[16];
            std::snprintf(marker, sizeof marker, "o%04d", i);
            c.book.body.push_back({false, plainEntry(word(i), {{upper(word(i)), 0}}, marker), {}});
            queries.push_back({word(i), marker, word(i), false});
            if (i % 2 != 0) continue;
            std::string words = word(i) + " " + word(i + 1);
            std::snprintf(marker, sizeof marker, "c%04d", i);
            std::string key = (i % 4 == 0 ? "&" : "%") + upper(words);
            c.book.body.push_back({false, plainEntry(words, {{key, 0}}, marker), {}});
            queries.push_back({words, marker, words, true});
        }
        c.convert(compound ? std::vector<std::string>{"-c"} : std::vector<std::string>{});
        std::string honmon = c.honmon();
        ASSERT_GE(static_cast<unsigned char>(honmon[2 * 2048 + 3]), 4);  // the middle page lists 4 leaves or more

        for (const Query& q : queries) {
            bool expected = compound || !q.compound;
            std::vector<EbHit> exact = testsupport::searchExactWord(c.volume, q.typed);
            EXPECT_EQ(exact.size(), expected ? 1u : 0u) << q.typed << " -c " << compound;
            if (expected) {
                EXPECT_TRUE(hitLeadsTo(c, exact, q.marker, q.display)) << q.typed;
                EXPECT_TRUE(hitLeadsTo(c, c.search(q.typed), q.marker, q.display)) << q.typed;
            }
        }
        // The word search lists every key that begins with the query; "dog
        // mite" is listed once, though two keys of its entry fold alike.
        EXPECT_EQ(c.search("dog").size(), compound ? 4u : 2u);
        EXPECT_TRUE(c.search("&dog").empty());
        EXPECT_TRUE(c.search("%o").empty());
    }
}

// The hits of a search in eblook (the EB library's command-line reader, which
// lists them in the order of their candidate lines): each hit's text
// position as "block:offset". eblook prints a hit as " 1. 6:102<TAB>dog".
std::vector<std::string> eblookHits(const std::string& volume, const std::string& pattern) {
    const std::string command = "printf 'set max-hits 0\nselect 1\nsearch " + pattern + "\n' | eblook -q '" + volume +
                                "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {"popen failed"};
    std::string output;
    char piece[4096];
    for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, pipe)) > 0;) output.append(piece, n);
    if (pclose(pipe) != 0) return {"eblook failed: " + output};
    std::vector<std::string> hits;
    for (std::size_t at = output.find(". "); at != std::string::npos; at = output.find(". ", at + 2)) {
        std::size_t tab = output.find('\t', at);
        if (tab != std::string::npos) hits.push_back(output.substr(at + 2, tab - at - 2));
    }
    return hits;
}

std::string positionText(const testsupport::EbPosition& position) {
    return std::to_string(position.block) + ":" + std::to_string(position.offset);
}

// Under -c an ordinary headword keeps its own entry, exactly as without -c:
// a compound key that folds to its key and leads to its record ("%BUVOSI"
// beside "BUVOSI", shown as "percent buvosi") is left out, and a compound key
// of another record only adds a hit after the ordinary ones. Every hit list
// stands in the same order in eblook (which sorts by candidate line) as in
// the EB library's own list.
TEST(ConversionSearch, UnderOptionCOrdinaryHeadwordsKeepTheirOwnEntries) {
    auto word = [](int i) {
        return std::string{'b', static_cast<char>('a' + i / 26 % 26), static_cast<char>('a' + i % 26)};
    };
    auto upper = [](std::string text) {
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    auto build = [&](Conversion& c) {
        for (int i = 0; i < 150; ++i) {
            std::vector<sample::SampleKey> keys = {{upper(word(i)), 0, ""}};
            if (i % 3 == 0) keys.push_back({"%" + upper(word(i)), 0, "percent " + word(i)});
            c.book.body.push_back({false, plainEntry(word(i), keys, "o" + word(i)), {}});
            if (i % 5 == 0) {
                const sample::SampleKey key = {"&" + upper(word(i)), 0, "and " + word(i)};
                c.book.body.push_back({false, plainEntry("the " + word(i), {key}, "a" + word(i)), {}});
            }
            if (i % 3 == 1) {
                const std::string words = word(i) + " " + word(i + 1);
                c.book.body.push_back({false, plainEntry(words, {{"&" + upper(words), 0, ""}}, "c" + word(i)), {}});
            }
        }
    };
    Conversion plain(36);
    build(plain);
    plain.convert();
    Conversion compound(36);
    build(compound);
    compound.convert({"-c"});
    // 150 ordinary keys, 30 compounds of other records, 50 two-word compounds.
    EXPECT_NE(compound.run.output.find(testsupport::sjis("100%終了 (230件)\n")), std::string::npos)
        << compound.run.output;

    // What a hit shows. (Its positions move: the index of the -c book is
    // larger, so its body starts later.)
    struct Shown {
        std::string text;
        std::string heading;
        bool operator==(const Shown&) const = default;
    };
    auto shown = [](Conversion& c, const std::vector<EbHit>& hits) {
        std::vector<Shown> all;
        for (const EbHit& hit : hits) {
            all.push_back({testsupport::readText(c.volume, hit.text), testsupport::readHeading(c.volume, hit.heading)});
        }
        return all;
    };
    for (int i = 0; i < 150; ++i) {
        std::vector<Shown> alone = shown(plain, testsupport::searchExactWord(plain.volume, word(i)));
        std::vector<Shown> with = shown(compound, testsupport::searchExactWord(compound.volume, word(i)));
        ASSERT_EQ(alone.size(), 1u) << word(i);
        EXPECT_EQ(alone[0].heading, "<narrow>" + word(i) + "</narrow>");
        ASSERT_EQ(with.size(), i % 5 == 0 ? 2u : 1u) << word(i);
        EXPECT_EQ(with[0], alone[0]) << word(i);
        if (i % 5 == 0) {
            EXPECT_EQ(with[1].heading, "<narrow>and " + word(i) + "</narrow>");
        }
    }
    for (char second = 'a'; second <= 'f'; ++second) {
        const std::string prefix = std::string("b") + second;
        std::vector<std::string> ebOrder;
        for (const EbHit& hit : compound.search(prefix)) ebOrder.push_back(positionText(hit.text));
        EXPECT_GT(ebOrder.size(), 26u) << prefix;
        EXPECT_EQ(eblookHits(compound.dir / "dest", prefix + "*"), ebOrder) << prefix;
    }
}

TEST(ConversionSearch, RomanisedKeysDroppedUnderOptionRForDictionary37) {
    for (bool drop : {false, true}) {
        Conversion c(37);
        sample::SampleEntry entry = plainEntry("neko", {{"\x94\x4c", 0}, {"NEKO", 0}}, "mark-n");  // 猫
        c.book.body.push_back({false, entry, {}});
        c.convert(drop ? std::vector<std::string>{"-R"} : std::vector<std::string>{});
        EXPECT_EQ(c.search("猫").size(), 1u);
        EXPECT_EQ(c.search("NEKO").size(), drop ? 0u : 1u);
    }
}

// Finnish-English and Swedish-English keys hold Α α ο where the source has
// ] ^ _; other dictionaries keep the full-width marks.
TEST(ConversionSearch, NordicKeySubstitutions) {
    struct Case {
        int dictionary;
        std::string query;
        bool found;
    };
    const Case cases[] = {
        {34, "AΑB", true}, {34, "A]B", false}, {32, "OαL", true}, {32, "SοT", true},
        {31, "A]B", true}, {31, "AΑB", false},
    };
    for (const Case& c : cases) {
        Conversion conversion(c.dictionary);
        conversion.book.body.push_back({false, plainEntry("a]b", {{"A]B", 0}}, "mark-1"), {}});
        conversion.book.body.push_back({false, plainEntry("o^l", {{"O^L", 0}}, "mark-2"), {}});
        conversion.book.body.push_back({false, plainEntry("s_t", {{"S_T", 0}}, "mark-3"), {}});
        conversion.convert();
        EXPECT_EQ(!conversion.search(c.query).empty(), c.found) << c.dictionary << " " << c.query;
    }
}

// Kind 2 entries and the entries of other dictionaries in a shared index are
// left out; kinds -1, 0 and 1 are indexed.
TEST(ConversionSearch, KindsAndForeignEntries) {
    Conversion c(36);  // dictionary 36 reads the shared index of indexall
    c.book.body.push_back(
        {false, plainEntry("gamma", {{"GAMMA", -1}, {"GAMMB", 0}, {"GAMMC", 1}, {"GAMMD", 2}}, "mark-g"), {}});
    c.book.foreign.push_back({35, "FOREIGN", "foreign", 0});
    c.book.foreign.push_back({3, "GAMMX", "other", 0});
    c.convert();
    for (const char* key : {"GAMMA", "GAMMB", "GAMMC"}) {
        EXPECT_TRUE(hitLeadsTo(c, c.search(key), "mark-g", "gamma")) << key;
    }
    EXPECT_TRUE(c.search("GAMMD").empty());
    EXPECT_TRUE(c.search("FOREIGN").empty());
    EXPECT_TRUE(c.search("GAMMX").empty());
    EXPECT_EQ(c.search("GAMM").size(), 3u);
}

// An index entry whose record has no text: one message, the hit points at
// the start of the body, the run completes.
TEST(ConversionSearch, EntryWithoutTextIsReportedAndStillConverts) {
    Conversion c(36);
    c.book.body.push_back({false, plainEntry("first", {{"FIRST", 0}}, "mark-f"), {}});
    sample::SampleEntry empty;
    empty.keys = {{"HOLLOW", 0}};
    empty.displayText = "hollow";
    c.book.body.push_back({false, empty, {}});
    c.book.body.push_back({false, plainEntry("last", {{"LAST", 0}}, "mark-l"), {}});
    c.convert();
    char message[96];
    std::snprintf(message, sizeof message, "%08X", static_cast<unsigned>(c.written.recordOffsets[1]));
    EXPECT_NE(c.run.output.find(testsupport::sjis("\n内部エラー: インデックス参照が解決できません: ") + message + "\n"),
              std::string::npos)
        << c.run.output;
    std::string honmon = c.honmon();
    // The first block of the index table's first entry, the body.
    auto bodyStart = static_cast<int>(book::readBE32(honmon.data() + 16 + 2));
    std::vector<EbHit> hits = c.search("HOLLOW");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].text, (testsupport::EbPosition{bodyStart, 0}));
    EXPECT_EQ(testsupport::readHeading(c.volume, hits[0].heading), "<narrow>hollow</narrow>");
    EXPECT_TRUE(hitLeadsTo(c, c.search("FIRST"), "mark-f", "first"));
    EXPECT_TRUE(hitLeadsTo(c, c.search("LAST"), "mark-l", "last"));
}

// The dictionary that scripts/demo converts: every key is found and one of
// its hits (a word search also finds longer keys: 本 finds 本文) shows its
// own headword.
TEST(ConversionSearch, DemoDictionary) {
    Conversion c(36);
    std::string error;
    ASSERT_TRUE(sample::parseDescription(
        testsupport::readFileBytes(std::string(LEXOCONV_TESTS_DIR) + "/sample/demo_dictionary.txt"), c.book, error))
        << error;
    c.convert();
    ASSERT_GE(c.book.body.size(), 30u);
    for (const sample::BodyPiece& piece : c.book.body) {
        for (const sample::SampleKey& key : piece.entry.keys) {
            std::vector<EbHit> hits = c.search(testsupport::jisToUtf8(sample::jisKey(key.key)));
            bool own = false;
            for (const EbHit& hit : hits) {
                own = own || testsupport::readHeading(c.volume, hit.heading) ==
                                 "<narrow>" + piece.entry.headword + "</narrow>";
            }
            EXPECT_TRUE(own) << piece.entry.headword;
        }
    }
}

}  // namespace
