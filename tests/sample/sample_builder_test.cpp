/*
 * These tests drive the sample builder and check the bytes and files it makes. They run from small
 * pieces up to whole outputs: markup and keys first, then parsed descriptions, generated books,
 * fonts, and at last directory trees and a disc of several books. Expected values are mostly
 * literal bytes, so a change in encoding or record layout shows at once. The index tests decode
 * the builder's output with a small reader kept here and compare its entries with the offsets and
 * paths the builder reports. Tests that write files use a temporary directory.
 */
#include "sample/sample_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "book/byte_order.h"
#include "support/run_binary.h"
#include "support/bytes.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

using testsupport::hex;

// Neither helper checks bounds, so the caller must keep the four or two bytes at `at` inside the
// string.
std::uint32_t be32(const std::string& s, std::size_t at) { return book::readBE32(s.data() + at); }
std::uint16_t be16(const std::string& s, std::size_t at) { return book::readBE16(s.data() + at); }

// The mode flag goes in as the starting mode and comes back as the mode at the end, so text can be
// converted in pieces. From single-byte mode "猫" needs the opening FE and gives FE 94 4C; from
// double-byte mode it gives 94 4C alone. A Latin letter in double-byte mode first closes the run
// with FF FF. A run still open at the end is not closed, which is why endDouble is true there.
TEST(SampleMarkup, TurnsReadableTextIntoSourceBytes) {
    struct Case { const char* markup; bool startDouble; const char* expected; bool endDouble; };
    const Case cases[] = {
        {"ab c", false, "61 62 20 63", false},
        {"\\n\\t\\b\\i\\e\\d", false, "0A 09 DC DE DF D8", false},
        {"\\x00\\xfe\\|\\,\\\\", false, "00 FE 7C 2C 5C", false},
        {"café ñ", false, "63 61 66 82 20 A4", false},
        {"猫", false, "FE 94 4C", true},
        {"a猫b", false, "61 FE 94 4C FF FF 62", false},
        {"猫", true, "94 4C", true},
        {"x", true, "FF FF 78", false},
    };
    for (const Case& c : cases) {
        std::string out, error;
        bool doubleByte = c.startDouble;
        // ASSERT stops at a failed conversion, since the output and mode compared below mean
        // nothing then.
        ASSERT_TRUE(sample::markupToSource(c.markup, out, doubleByte, error)) << c.markup << error;
        EXPECT_EQ(hex(out), c.expected) << c.markup;
        EXPECT_EQ(doubleByte, c.endDouble) << c.markup;
    }
    std::string out, error;
    bool doubleByte = false;
    // Both inputs must be refused: a \x escape without two hex digits, and a character that
    // Shift_JIS cannot hold.
    EXPECT_FALSE(sample::markupToSource("\\xZ1", out, doubleByte, error));
    EXPECT_FALSE(sample::markupToSource("😀", out, doubleByte, error));
}

// Keys compare by JIS row and cell. An ASCII letter gets row 23, so "A" is 23 41. For 88 9F the
// lead gives (88 - 81) * 2 + 21 = 2F in hex; a trail of 9F or more moves on to row 30, with cell
// 9F - 7E = 21. The other pairs cover the gap at trail 7F and the jump in leads from 9F to E0.
TEST(SampleKeys, FollowTheConvertersJisKey) {
    struct Case { std::string source; const char* jis; };
    const Case cases[] = {
        {"A", "23 41"},
        {"a ~\\", "23 61 21 21 21 41 21 6F"},
        {"\x88\x9F", "30 21"},
        {"\x81\x40\x81\x80\x82\x9F", "21 21 21 60 24 21"},
        {"\x9F\xFC\xE0\x40\xE0\x9F\xEA\xA4", "5E 7E 5F 21 60 21 74 26"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex(sample::jisKey(c.source)), c.jis) << hex(c.source);

    // A default key is upper case, loses its accents, and drops apostrophes, spaces, hyphens,
    // style bytes and the FE and FF FF mode marks. Kanji bytes stay as they are.
    EXPECT_EQ(sample::defaultKey("o'clock"), "OCLOCK");
    EXPECT_EQ(sample::defaultKey("caf\x82 au-lait"), "CAFEAULAIT");
    EXPECT_EQ(sample::defaultKey("\xDC" "bold\xD8"), "BOLD");
    EXPECT_EQ(hex(sample::defaultKey("\xFE\x94\x4C\xFF\xFF" "x")), "94 4C 58");
}

// Reads the index as the converter does: header, directory, entry stream.
struct ReadEntry { int dictionary; std::uint32_t dataOffset; std::int16_t kind; std::string key, text; };
// Header bytes 12 to 15 give the directory's block; the directory gives the first entry's block at
// 12 and the offset within it at 16. An entry has 23 fixed bytes, then key and text, whose lengths
// are the last two fixed bytes. Key "CAT" with text "cat (display)" therefore takes 23 + 3 + 13 =
// 39 bytes.
std::vector<ReadEntry> readIndex(const std::string& file) {
    std::vector<ReadEntry> entries;
    std::size_t directory = be32(file, 12) * 2048ull;
    std::size_t at = be32(file, directory + 12) * 2048ull + be16(file, directory + 16);
    while (at + 23 <= file.size()) {
        // Without the unsigned cast, a length above 127 could turn negative and become a huge
        // size_t.
        std::size_t n = static_cast<unsigned char>(file[at + 21]);
        std::size_t m = static_cast<unsigned char>(file[at + 22]);
        // An entry whose lengths run past the end of the file ends the read and is not returned.
        if (at + 23 + n + m > file.size()) break;
        entries.push_back({static_cast<unsigned char>(file[at + 5]), be32(file, at + 9),
                           static_cast<std::int16_t>(be16(file, at + 13)), file.substr(at + 23, n),
                           file.substr(at + 23 + n, m)});
        at += 23 + n + m;
    }
    return entries;
}

TEST(SampleDescription, WritesRecordsAndAnIndexInKeyOrder) {
    const char* description =
        "# three entries, one foreign index entry\n"
        "dictionary 36\n"
        "indexlayout 3 5 291\n"
        "\n"
        "entry zebra | [zi:bra] | a striped \\banimal\\d\\nsecond line\n"
        "entry cat | n. | 猫 | CAT, KITTY#2 | cat (display)\n"
        "entry 犬 | | dog | \n"
        "entry | | |  -\n"
        "foreign 12 APPLE | apple\n"
        "raw 00 01\n";
    sample::SampleBook book;
    std::string error;
    ASSERT_TRUE(sample::parseDescription(description, book, error)) << error;
    EXPECT_EQ(book.dictionary, 36);

    std::vector<std::uint32_t> offsets;
    std::string body = sample::bodyFileBytes(book, &offsets);
    // The foreign line and the raw line get no offset; the entry with empty fields does.
    ASSERT_EQ(offsets.size(), 4u);
    EXPECT_EQ(offsets[0], 0u);
    // A record opens with three big-endian 16-bit lengths: headword 5, rest of the heading 8, body
    // 30. The body counts converted bytes, so \b, \d and \n are one byte each.
    EXPECT_EQ(hex(body.substr(0, 6)), "00 05 00 08 00 1E");
    EXPECT_EQ(body.substr(6, 5), "zebra");
    EXPECT_EQ(offsets[1], 6u + 5 + 8 + 30);
    // "猫" begins double-byte mode in the body of "cat".
    EXPECT_EQ(hex(body.substr(offsets[1], 6 + 3 + 2 + 3)), "00 03 00 02 00 03 63 61 74 6E 2E FE 94 4C");
    // An entry with all fields empty is still written, as a header of three zero lengths.
    EXPECT_EQ(hex(body.substr(offsets[3], 6)), "00 00 00 00 00 00");
    EXPECT_EQ(hex(body.substr(body.size() - 2)), "00 01");

    std::int32_t own = 0;
    std::string index = sample::indexFileBytes(book, &own);
    // The count takes in this book's keys only: one for zebra, two for cat, one for 犬 and none for
    // the entry whose key field is "-". The foreign APPLE is left out.
    EXPECT_EQ(own, 4);
    EXPECT_EQ(index.size() % 2048, 0u);
    EXPECT_EQ(be32(index, 12), 3u);
    std::vector<ReadEntry> entries = readIndex(index);
    // Key order: APPLE, CAT, KITTY, ZEBRA (row 0x23), then 犬 (row 0x38);
    // then zero padding reads as empty entries of dictionary 0.
    ASSERT_GE(entries.size(), 6u);
    EXPECT_EQ(entries[0].key, "APPLE");
    EXPECT_EQ(entries[0].dictionary, 12);
    EXPECT_EQ(entries[1].key, "CAT");
    EXPECT_EQ(entries[1].dataOffset, offsets[1]);
    EXPECT_EQ(entries[1].text, "cat (display)");
    EXPECT_EQ(entries[2].key, "KITTY");
    // The "#2" after KITTY is stored as the entry's kind and does not become part of its key.
    EXPECT_EQ(entries[2].kind, 2);
    EXPECT_EQ(entries[3].key, "ZEBRA");
    EXPECT_EQ(entries[3].text, "zebra");
    EXPECT_EQ(hex(entries[4].key), "8C A2");
    // The key drops the opening FE but the display text, taken from the headword, keeps it.
    EXPECT_EQ(hex(entries[4].text), "FE 8C A2");
    EXPECT_EQ(entries[4].dataOffset, offsets[2]);
    EXPECT_EQ(entries[5].dictionary, 0);
    // Order is tested on JIS keys, not raw bytes, and strictly, so equal neighbours fail too. The
    // range stops before the padding entries, whose empty keys would break the order.
    for (std::size_t i = 1; i < 5; ++i) EXPECT_LT(sample::jisKey(entries[i - 1].key), sample::jisKey(entries[i].key));
}

TEST(SampleDescription, ReportsTheLineOfAnError) {
    sample::SampleBook book;
    std::string error;
    EXPECT_FALSE(sample::parseDescription("entry a\nbogus 1\n", book, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // An unsupported dictionary number must fail while parsing, before any file is built.
    EXPECT_FALSE(sample::parseDescription("dictionary 8\n", book, error));
}

// The same seed must give identical bytes and another seed different ones.
TEST(SampleGenerator, IsDeterministicWithUniqueKeys) {
    sample::SampleBook a, b, c;
    sample::generateEntries(a, 2000, 7);
    sample::generateEntries(b, 2000, 7);
    sample::generateEntries(c, 2000, 8);
    EXPECT_EQ(sample::bodyFileBytes(a), sample::bodyFileBytes(b));
    EXPECT_NE(sample::bodyFileBytes(a), sample::bodyFileBytes(c));
    std::set<std::string> keys;
    int japanese = 0;
    for (const sample::BodyPiece& piece : a.body) {
        ASSERT_EQ(piece.entry.keys.size(), 1u);
        // insert reports false for a key already in the set, so a duplicate fails here.
        EXPECT_TRUE(keys.insert(piece.entry.keys[0].key).second);
        if (static_cast<unsigned char>(piece.entry.headword[0]) == 0xFE) ++japanese;
        EXPECT_LE(piece.entry.body.size(), 32767u);
    }
    // The generator makes an entry Japanese with a 20 percent chance, so about 400 of 2000 are
    // expected; the limits leave wide room around that.
    EXPECT_GT(japanese, 200);
    EXPECT_LT(japanese, 600);
}

// References name earlier headwords (without their bold byte) after an arrow
// in a double-byte run, and end at a full stop.
TEST(SampleGenerator, MakesReferencesToEarlierHeadwords) {
    sample::SampleBook book;
    sample::GenerateOptions options;
    options.minSenses = 3;
    options.maxSenses = 5;
    options.referencePercent = 10;
    sample::generateEntries(book, 2000, 7, options);
    std::set<std::string> headwords;
    int references = 0;
    for (const sample::BodyPiece& piece : book.body) {
        const std::string& headword = piece.entry.headword;
        // With references switched on, the generator puts the bold byte before each headword, so
        // FE can only come second.
        ASSERT_EQ(static_cast<unsigned char>(headword[0]), 0xDC);
        const std::string& body = piece.entry.body;
        // The generated senses open their runs with leads 82 or 88 to 8F, so FE 81 CB is found
        // only where a reference begins.
        std::size_t arrow = body.find("\xFE\x81\xCB");
        if (arrow != std::string::npos) {
            ++references;
            // Skips the three arrow bytes and drops the full stop. For a Latin target the rest
            // starts with FF FF, which closes the arrow's run and is removed. A Japanese target
            // shares that run, so its own FE was left out and is put back to match the stored
            // headword.
            std::string text = body.substr(arrow + 3, body.size() - arrow - 4);
            if (text.compare(0, 2, "\xFF\xFF") == 0) {
                text.erase(0, 2);
            } else {
                text.insert(text.begin(), '\xFE');
            }
            EXPECT_EQ(body.back(), '.');
            EXPECT_TRUE(headwords.count(text)) << text;
        }
        EXPECT_GE(std::count(body.begin(), body.end(), '\n'), 2);
        // Added only after the check, so a reference to the entry itself or to a later one would
        // fail.
        headwords.insert(headword.substr(1));
    }
    EXPECT_GT(references, 150);
    EXPECT_LT(references, 250);
}

// Glyphs fill 1024-byte units after a 2048-byte header. At 24 by 12 a glyph takes 48 bytes, so 21
// fill 1008 bytes; the 22nd does not fit in the remaining 16 and starts the next unit, giving 2048
// + 1024 + 48.
TEST(SampleFonts, PlaceGlyphsWithoutCrossingAUnit) {
    struct Case { int height, width, count; std::size_t size; };
    // Half-width sizes of the source fonts and a full-width one.
    const Case cases[] = {{16, 8, 145, 2048 + 145 * 16}, {24, 12, 21, 2048 + 1008}, {24, 12, 22, 2048 + 1024 + 48},
                          {30, 15, 17, 2048 + 1020}, {48, 48, 4, 2048 + 1024 + 288}};
    for (const Case& c : cases) {
        std::string font = sample::gaijiFontBytes(c.height, c.width, c.count);
        EXPECT_EQ(font.size(), c.size) << c.height;
        int rowBytes = (c.width + 7) / 8;
        // The header holds the width rounded up to whole bytes, so a drawn width of 12 is stored
        // as 16.
        EXPECT_EQ(static_cast<unsigned char>(font[8]), 8 * rowBytes);
        EXPECT_EQ(static_cast<unsigned char>(font[9]), c.height);
        EXPECT_EQ(be16(font, 10), 0xA121);
        EXPECT_EQ(be16(font, 12), c.count);
        std::size_t length = static_cast<std::size_t>(c.height * rowBytes);
        std::size_t perUnit = 1024 / length;
        std::size_t last = static_cast<std::size_t>(c.count - 1);
        // Finds the last glyph by unit and slot. Index 21 with 21 per unit is unit 1, slot 0, at
        // byte 3072.
        std::size_t at = 2048 + (last / perUnit) * 1024 + (last % perUnit) * length;
        EXPECT_EQ(font.substr(at, length), sample::sampleGlyph(c.count - 1, c.height, rowBytes, c.width));
    }
    std::string chr = sample::chrFontBytes(16, 3);
    EXPECT_EQ(chr.size(), (1418u + 3) * 32);
    // Sample glyphs start after 1418 filler cells, so glyph 2 is cell 1420, at 32 bytes a cell.
    EXPECT_EQ(chr.substr(1420 * 32, 32), sample::sampleGlyph(2, 16, 2, 16));
}

TEST(SampleTree, NamesFilesAfterTheDictionary) {
    struct Case { int dictionary; bool upper; const char* body; const char* index; };
    const Case cases[] = {
        {1, false, "anaydata/vodiri01.dat", "anaydata/san07x01.idx"},
        {36, false, "kendata/vodiri36.dat", "indexall/san00x01.idx"},
        {37, true, "KENDATA/VODIRI37.DAT", "KENDATA/SAN19X07.IDX"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        sample::SampleBook book;
        book.dictionary = c.dictionary;
        book.upperCaseNames = c.upper;
        // Fonts are asked for in one case only, so the checks below also show that none appear
        // unasked.
        book.writeFonts = c.dictionary == 36;
        sample::addEntry(book, {"a", "", "b", {{"A", 0}}, ""});
        sample::WrittenTree written;
        std::string error;
        ASSERT_TRUE(sample::writeSampleTree(book, dir.path, written, error)) << error;
        EXPECT_EQ(written.bodyPath, dir / c.body);
        EXPECT_EQ(written.indexPath, dir / c.index);
        EXPECT_TRUE(testsupport::fileExists(written.bodyPath));
        EXPECT_TRUE(testsupport::fileExists(written.indexPath));
        EXPECT_EQ(testsupport::fileExists(dir / "FONTDATA/GAI24X48.FNT"), c.dictionary == 36);
        EXPECT_EQ(testsupport::fileExists(dir / "FONTDATA/CHR24X24.fnt"), c.dictionary == 36);
    }
}

// A whole disc: a shared index file holds the entries of every book that
// shares it, in key order, each pointing into its own body file; a book's
// own index holds its entries alone.
TEST(SampleDisc, SharesTheIndexFilesOfIndexall) {
    TempDir dir;
    std::vector<sample::SampleBook> books;
    // Book 1 comes last because it has its own index; the first three share one, and the loops
    // below rely on these positions.
    for (int number : {3, 12, 36, 1}) {
        sample::SampleBook book;
        book.dictionary = number;
        for (int i = 0; i < 3; ++i) {
            const std::string key = "W" + std::to_string(number) + "X" + std::to_string(i);
            sample::addEntry(book, {"w", "", "text of " + key, {{key, 0}}, ""});
        }
        books.push_back(book);
    }
    std::vector<sample::WrittenTree> written;
    std::string error;
    ASSERT_TRUE(sample::writeSampleDisc(books, dir.path, written, error)) << error;
    ASSERT_EQ(written.size(), 4u);
    for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(written[b].indexPath, dir / "indexall/san00x01.idx");
    EXPECT_EQ(written[3].indexPath, dir / "anaydata/san07x01.idx");
    const std::vector<ReadEntry> shared = readIndex(testsupport::readFileBytes(dir / "indexall/san00x01.idx"));
    std::multiset<int> dictionaries;
    // Dictionary 0 marks the zero padding after the last real entry.
    for (std::size_t i = 0; i < shared.size() && shared[i].dictionary != 0; ++i) {
        dictionaries.insert(shared[i].dictionary);
        if (i > 0) {
            // The order runs across books: W36X2 comes before W3X0, because "6" sorts before "X".
            EXPECT_LT(sample::jisKey(shared[i - 1].key), sample::jisKey(shared[i].key));
        }
        const std::size_t b = shared[i].dictionary == 3 ? 0 : shared[i].dictionary == 12 ? 1 : 2;
        const std::string body = testsupport::readFileBytes(written[b].bodyPath);
        // The search starts at the record's offset, since the lengths and headword stand before
        // the body text.
        EXPECT_NE(body.find("text of " + shared[i].key, shared[i].dataOffset), std::string::npos) << shared[i].key;
    }
    EXPECT_EQ(dictionaries, (std::multiset<int>{3, 3, 3, 12, 12, 12, 36, 36, 36}));
    // Each book reports its own three entries, even where the shared file holds nine.
    for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(written[b].indexEntryCount, 3) << b;
    const std::vector<ReadEntry> own = readIndex(testsupport::readFileBytes(dir / "anaydata/san07x01.idx"));
    ASSERT_GE(own.size(), 3u);
    EXPECT_EQ(own[0].dictionary, 1);
    EXPECT_EQ(own[2].dictionary, 1);
    EXPECT_TRUE(own.size() == 3 || own[3].dictionary == 0);
}

}  // namespace
