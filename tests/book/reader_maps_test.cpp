#include "book/reader_maps.h"
#include "gaiji/gaiji_unicode.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace lexoconv;

using book::CharacterMapEntry;
using book::GaijiWidth;

namespace {

// A small map holding each case the formats treat apart: a plain letter, a
// combining sequence, a space, a framed label, markup characters, a code
// point beyond four hex digits.
const std::vector<CharacterMapEntry> kEntries = {
    {GaijiWidth::half, 0xA122, U"\u0254"},
    {GaijiWidth::half, 0xA147, U"\u0254\u0301"},
    {GaijiWidth::half, 0xA134, U" "},
    {GaijiWidth::half, 0xA150, U"\U0001F600"},
    {GaijiWidth::full, 0xB277, U"\u3014\u540D\u3015"},
    {GaijiWidth::full, 0xB2AB, U"<&>"},
};

TEST(ReaderMaps, GoldenDictFormat) {
    EXPECT_EQ(book::goldenDictMapText(kEntries, "VODIRI36"),
              "# lexoconv character map of VODIRI36\n"
              "na122 \u0254\n"
              "na147 \u0254\u0301\n"
              "na134 &#160;\n"
              "na150 \U0001F600\n"
              "wb277 \u3014\u540D\u3015\n"
              "wb2ab &lt;&amp;&gt;\n");
}

TEST(ReaderMaps, EbFormat) {
    EXPECT_EQ(book::ebMapText(kEntries, "VODIRI36"),
              "# lexoconv character map of VODIRI36\n"
              "hA122\tu0254\n"
              "hA147\tu0254,u0301\n"
              "hA134\tu0020\n"
              "zB277\tu3014,u540D,u3015\n"
              "zB2AB\tu003C,u0026,u003E\n");
}

TEST(ReaderMaps, FileNames) {
    EXPECT_EQ(book::goldenDictMapName(0), "afonts_0");
    EXPECT_EQ(book::goldenDictMapName(12), "afonts_12");
    EXPECT_EQ(book::ebMapName("VODIRI36"), "VODIRI36.map");
    EXPECT_EQ(book::goldenDictMapPosition("afonts_12"), 12);
    EXPECT_EQ(book::goldenDictMapPosition("afonts_0"), 0);
    for (const char* other : {"afonts_", "afonts_012", "afonts_1x", "afonts_-1", "afonts", "VODIRI36.map"}) {
        EXPECT_EQ(book::goldenDictMapPosition(other), std::nullopt) << other;
    }
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Whole books' maps read as each reader reads them: in GoldenDict's every
// line but the marker gives exactly two parts and none is empty; the EB map
// is ASCII, every line but the marker a code and its code points.
TEST(ReaderMaps, WholeMapsReadAsTheReadersReadThem) {
    for (bool bold : {false, true}) {
        std::vector<CharacterMapEntry> map = gaiji::characterMap(37, bold);

        std::vector<std::string> golden = lines(book::goldenDictMapText(map, "VODIRI37"));
        ASSERT_EQ(golden.size(), map.size() + 1);
        EXPECT_NE(std::count(golden[0].begin(), golden[0].end(), ' '), 1);
        for (std::size_t i = 1; i < golden.size(); ++i) {
            const std::string& line = golden[i];
            EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 1) << line;
            EXPECT_FALSE(line.starts_with(' ') || line.ends_with(' ')) << line;
        }

        std::string eb = book::ebMapText(map, "VODIRI37");
        std::vector<std::string> ebLines = lines(eb);
        ASSERT_EQ(ebLines.size(), map.size() + 1);
        EXPECT_TRUE(ebLines[0].starts_with("#"));
        const std::regex line("[hz][0-9A-F]{4}\tu[0-9A-F]{4}(,u[0-9A-F]{4})*");
        for (std::size_t i = 1; i < ebLines.size(); ++i) EXPECT_TRUE(std::regex_match(ebLines[i], line)) << ebLines[i];
        for (char c : eb) EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0);
    }
}

// The EB map read back gives the entries it was made from; lines of other
// forms are passed over.
TEST(ReaderMaps, TheEbMapReadsBack) {
    const std::vector<CharacterMapEntry> map = gaiji::characterMap(36, true);
    const std::vector<CharacterMapEntry> back = book::parseEbMap(book::ebMapText(map, "VODIRI36"));
    ASSERT_EQ(back.size(), map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(back[i].width, map[i].width);
        EXPECT_EQ(back[i].code, map[i].code);
        EXPECT_EQ(back[i].text, map[i].text);
    }
    const std::vector<CharacterMapEntry> some = book::parseEbMap(
        "# a comment\nhA147\tu0254,u0301\r\nzB277\tu3014\nhA1\tu0041\nhA122 u0254\nhA123\tu02\nhA124\tu0041,\n");
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some[0].text, U"\u0254\u0301");
    EXPECT_EQ(some[1].width, book::GaijiWidth::full);
}

// The files lexoconv wrote name their book on the marker line; a file cut
// off before the end of that line is lexoconv's too (cut), never the user's.
TEST(ReaderMaps, RecognisesOnlyTheFilesLexoconvWrote) {
    struct Case {
        const char* kind;
        std::string bytes;
        std::optional<std::string> book;
        bool cut = false;
    };
    const std::vector<CharacterMapEntry> map = gaiji::characterMap(1, false);
    const Case cases[] = {
        {"our GoldenDict map", book::goldenDictMapText(map, "VODIRI01"), "VODIRI01"},
        {"our EB map", book::ebMapText(map, "VODIRI36"), "VODIRI36"},
        {"our map saved with CR LF", "# lexoconv character map of VODIRI37\r\nna122 x\r\n", "VODIRI37"},
        {"marker alone, no line end", "# lexoconv character map of VODIRI24", "VODIRI24"},
        {"hand-made GoldenDict map", "na122 \u0254\n", std::nullopt},
        {"hand-made EB map", "# my map\nhA122\tu0254\n", std::nullopt},
        {"marker below the first line", "na122 x\n# lexoconv character map of VODIRI01\n", std::nullopt},
        {"marker without a name", "# lexoconv character map of \n", std::nullopt},
        {"name too long", "# lexoconv character map of VODIRI360\n", std::nullopt},
        {"name in lower case", "# lexoconv character map of vodiri36\n", std::nullopt},
        {"text after the name", "# lexoconv character map of VODIRI36 x\n", std::nullopt},
        {"garbage", std::string("\xFF\xFE\x00#\x1F\x02 lexoconv", 15), std::nullopt},
        {"empty file", "", std::nullopt, true},
        {"cut inside the marker", "# lexoc", std::nullopt, true},
        {"cut before the name", "# lexoconv character map of ", std::nullopt, true},
        {"a beginning of something else", "# lexicon", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(book::markedBookName(c.bytes), c.book) << c.kind;
        EXPECT_EQ(book::isCutMarkerLine(c.bytes), c.cut) << c.kind;
    }
}

}  // namespace
