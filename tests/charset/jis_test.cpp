// Shift_JIS to JIS, the FullWidthTable and the mixed texts of titles.
#include "charset/jis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lexoconv;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The text as the converter writes it: dest bytes up to and including the
// terminating zero, read from a buffer pre-filled with 0xCC so that a missing
// terminator or an overrun shows.
Bytes mixed(const Bytes& source) {
    Bytes src = source;
    src.push_back(0);
    Bytes dest(2 * src.size() + 8, 0xCC);
    std::size_t n = charset::mixedTextToJis(dest.data(), src.data());
    EXPECT_LE(n + 1, 2 * source.size() + 1);
    EXPECT_EQ(dest[n], 0);
    for (std::size_t i = n + 1; i < dest.size(); ++i) EXPECT_EQ(dest[i], 0xCC) << "overrun at " << i;
    return Bytes(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(n) + 1);
}

TEST(SjisCharToJis, ConvertsRowsAndCellsOfBothLeadRanges) {
    struct Case { std::uint16_t sjis; std::uint16_t jis; };
    const Case cases[] = {
        {0x8140, 0x2121}, {0x8180, 0x2160}, {0x829F, 0x2421}, {0x889F, 0x3021},
        {0x9FFC, 0x5E7E}, {0xE040, 0x5F21}, {0xE09F, 0x6021}, {0xEAA4, 0x7426},
        {0x817E, 0x215F},  // last trail below 0x7F
        {0x819E, 0x217E},  // last trail of an odd row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charset::sjisCharToJis(c.sjis), c.jis) << std::hex << c.sjis;
        std::uint8_t lead = static_cast<std::uint8_t>(c.sjis >> 8);
        std::uint8_t trail = static_cast<std::uint8_t>(c.sjis);
        charset::sjisCharToJis(lead, trail);
        EXPECT_EQ((lead << 8) | trail, c.jis) << std::hex << c.sjis;
    }
}

TEST(SjisCharToJis, TransformsInvalidPairsByTheSameArithmetic) {
    // Modulo 256, no check: 0x00 0x00 gives row 0x1F, cell 0xE1.
    EXPECT_EQ(charset::sjisCharToJis(0x0000), 0x1FE1);
    EXPECT_EQ(charset::sjisCharToJis(0xFFFF), 0x9E81);  // 2 * 0xFF + 0xA0, 0xFF - 0x7E
}

TEST(IsSjisLeadByte, ClosedRangesAtBothEnds) {
    for (int b = 0; b < 256; ++b) {
        bool expected = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(charset::isSjisLeadByte(static_cast<std::uint8_t>(b)), expected) << b;
    }
    EXPECT_FALSE(charset::isSjisLeadByte(0x80));
    EXPECT_FALSE(charset::isSjisLeadByte(0xA0));
    EXPECT_FALSE(charset::isSjisLeadByte(0xDF));
    EXPECT_FALSE(charset::isSjisLeadByte(0xFD));
}

TEST(SjisTextToJis, ConvertsPairsAndNeverTheTerminator) {
    std::uint8_t text[] = {0x82, 0xA0, 0x88, 0x9F, 0x00, 0x55};
    charset::sjisTextToJis(text);
    EXPECT_EQ(Bytes(text, text + 6), (Bytes{0x24, 0x22, 0x30, 0x21, 0x00, 0x55}));
    // An odd length leaves the lone last byte and the terminator as they were.
    std::uint8_t odd[] = {0x82, 0xA0, 0x82, 0x00, 0x77};
    charset::sjisTextToJis(odd);
    EXPECT_EQ(Bytes(odd, odd + 5), (Bytes{0x24, 0x22, 0x82, 0x00, 0x77}));
}

TEST(FullWidthTable, HoldsJisCodesAndOneTerminatingZero) {
    EXPECT_EQ(charset::kFullWidthTable[0], 0x21);
    EXPECT_EQ(charset::kFullWidthTable[1], 0x21);
    EXPECT_EQ(charset::kFullWidthTable[2 * 94], 0x21);  // "~" is the wave dash 0x2141
    EXPECT_EQ(charset::kFullWidthTable[2 * 94 + 1], 0x41);
    EXPECT_EQ(charset::kFullWidthTable[190], 0);
}

TEST(FullWidthTable, CodesOfEveryPrintableCharacter) {
    for (int c = '0'; c <= '9'; ++c) EXPECT_EQ(charset::fullWidthCode(static_cast<std::uint8_t>(c)), 0x2300 + c);
    for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(charset::fullWidthCode(static_cast<std::uint8_t>(c)), 0x2300 + c);
    for (int c = 'a'; c <= 'z'; ++c) EXPECT_EQ(charset::fullWidthCode(static_cast<std::uint8_t>(c)), 0x2300 + c);
    struct Case { char ascii; std::uint16_t jis; };
    const Case others[] = {
        {' ', 0x2121},  {'!', 0x212A},  {'"', 0x2149},  {'#', 0x2174}, {'$', 0x2170}, {'%', 0x2173},
        {'&', 0x2175},  {'\'', 0x2147}, {'(', 0x214A},  {')', 0x214B}, {'*', 0x2176}, {'+', 0x215C},
        {',', 0x2124},  {'-', 0x215D},  {'.', 0x2125},  {'/', 0x213F}, {':', 0x2127}, {';', 0x2128},
        {'<', 0x2163},  {'=', 0x2161},  {'>', 0x2164},  {'?', 0x2129}, {'@', 0x2177}, {'[', 0x214E},
        {'\\', 0x216F}, {']', 0x214F},  {'^', 0x2130},  {'_', 0x2132}, {'`', 0x2146}, {'{', 0x2150},
        {'|', 0x2143},  {'}', 0x2151},  {'~', 0x2141},
    };
    EXPECT_EQ(std::size(others), 33u);
    for (const Case& c : others) {
        EXPECT_EQ(charset::fullWidthCode(static_cast<std::uint8_t>(c.ascii)), c.jis) << c.ascii;
    }
}

TEST(FullWidthTable, CodeOfANonPrintableByteIsTheGetaMark) {
    for (std::uint8_t b : {0x00, 0x09, 0x1F, 0x7F, 0x80, 0xFF}) EXPECT_EQ(charset::fullWidthCode(b), 0x222E) << int(b);
}

TEST(MixedTextToJis, ConvertsEachCharacter) {
    struct Case { const char* name; Bytes source; Bytes expected; };
    const Case cases[] = {
        {"letter", {'A'}, {0x23, 0x41, 0x00}},
        {"ascii, space and kanji", {'a', ' ', 0x88, 0x9F}, {0x23, 0x61, 0x21, 0x21, 0x30, 0x21, 0x00}},
        {"empty", {}, {0x00}},
        {"second lead range", {0xE0, 0x40, '1'}, {0x5F, 0x21, 0x23, 0x31, 0x00}},
        // Neither printable ASCII nor a lead byte: the geta mark.
        {"control and half-width kana", {0x0A, 0xB1, 0x7F, 0xFD}, {0x22, 0x2E, 0x22, 0x2E, 0x22, 0x2E, 0x22, 0x2E, 0x00}},
        // A lead byte cut off by the terminator: the geta mark, nothing read past it.
        {"cut-off lead byte", {'x', 0x82}, {0x23, 0x78, 0x22, 0x2E, 0x00}},
        // A trail byte 0x1F would give cell 0, a zero inside the text.
        {"pair giving a zero byte", {0x82, 0x1F, 'b'}, {0x22, 0x2E, 0x23, 0x62, 0x00}},
        // Damaged pairs whose codes fall outside JIS X 0208: a trail byte
        // below 0x40 (cell 0x09, 0x1F), a user-defined lead byte (row 0x7F).
        {"trail byte out of range", {0x82, 0x28, 0x81, 0x3E}, {0x22, 0x2E, 0x22, 0x2E, 0x00}},
        {"user-defined lead byte", {0xF0, 0x40}, {0x22, 0x2E, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(mixed(c.source), c.expected) << c.name;
}

TEST(MixedTextToJis, ATitleFillsAZeroedField) {
    std::uint8_t field[80] = {};
    // "ｘ1" written as Shift_JIS 82 98 and ASCII '1'.
    std::size_t n = charset::mixedTextToJis(field, "\x82\x98" "1");
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(Bytes(field, field + 6), (Bytes{0x23, 0x78, 0x23, 0x31, 0x00, 0x00}));
}

TEST(FindCode, SearchesAZeroTerminatedList) {
    const std::uint8_t list[] = {0x81, 0x75, 0x81, 0x77, 0x81, 0x69, 0x00};
    const std::uint8_t first[] = {0x81, 0x75};
    const std::uint8_t third[] = {0x81, 0x69};
    const std::uint8_t absent[] = {0x81, 0x76};
    EXPECT_EQ(charset::findCode(list, first), list);
    EXPECT_EQ(charset::findCode(list, third), list + 4);
    EXPECT_EQ(charset::findCode(list, absent), nullptr);

    // A unit whose second byte is zero ends the list, after being compared.
    const std::uint8_t shortList[] = {0x81, 0x75, 0x81, 0x00, 0x81, 0x69, 0x00, 0x00};
    EXPECT_EQ(charset::findCode(shortList, third), nullptr);
    const std::uint8_t cut[] = {0x81, 0x00};
    EXPECT_EQ(charset::findCode(shortList, cut), shortList + 2);

    // The converted FullWidthTable is a list of the 95 full-width codes; its
    // single terminating zero is the end, with nothing read past it.
    const std::uint8_t wave[] = {0x21, 0x41};
    const std::uint8_t hiragana[] = {0x24, 0x22};
    EXPECT_EQ(charset::findCode(charset::kFullWidthTable.data(), wave), charset::kFullWidthTable.data() + 2 * 94);
    EXPECT_EQ(charset::findCode(charset::kFullWidthTable.data(), hiragana), nullptr);
}

TEST(BoldGaijiCode, MovesACode153Forward) {
    struct Case { std::uint16_t code; std::uint16_t bold; };
    const Case cases[] = {
        {0xA121, 0xA25C}, {0xA143, 0xA27E}, {0xA144, 0xA321}, {0xA17E, 0xA35B}, {0xA25B, 0xA438},
        {0xA24D, 0xA42A},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charset::boldGaijiCode(c.code), c.bold) << std::hex << c.code;
        std::uint8_t bytes[2] = {static_cast<std::uint8_t>(c.code >> 8), static_cast<std::uint8_t>(c.code)};
        charset::boldGaijiCode(bytes);
        EXPECT_EQ((bytes[0] << 8) | bytes[1], c.bold);
    }
    // Every regular gaiji i becomes gaiji i + 153.
    auto index = [](std::uint16_t code) { return ((code >> 8) - 0xA1) * 94 + ((code & 0xFF) - 0x21); };
    for (int i = 0; i < 153; ++i) {
        auto code = static_cast<std::uint16_t>(((0xA1 + i / 94) << 8) | (0x21 + i % 94));
        EXPECT_EQ(index(charset::boldGaijiCode(code)), i + 153);
    }
}

}  // namespace
