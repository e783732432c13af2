// The candidate list's display text: headword texts encoded as EPWING text.
#include "index/headword_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace lexoconv;

namespace {

using Bytes = std::vector<std::uint8_t>;

class HeadwordText : public ::testing::Test {
protected:
    // The encoded text up to and including its terminator, from a buffer of
    // 0xCC bytes one larger than the promised capacity so an overrun shows.
    static Bytes encode(const Bytes& source) {
        Bytes src = source;
        src.push_back(0);
        const std::size_t capacity = index::encodedHeadwordCapacity(source.size());
        Bytes dest(capacity + 1, 0xCC);
        std::size_t n = index::encodeHeadwordText(dest.data(), src.data());
        EXPECT_LT(n, capacity);
        EXPECT_EQ(dest.back(), 0xCC) << "output beyond the capacity";
        Bytes text(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(n) + 1);
        EXPECT_EQ(text.back(), 0);
        EXPECT_EQ(std::memchr(text.data(), 0, n), nullptr) << "zero byte inside the text";
        return text;
    }
};

TEST_F(HeadwordText, EncodesHeadwordTexts) {
    struct Case { const char* name; Bytes source; Bytes expected; };
    const Case cases[] = {
        {"latin", {'a', 'b', 'c'}, {0x1F, 0x04, 0x23, 0x61, 0x23, 0x62, 0x23, 0x63, 0x1F, 0x05, 0x00}},
        {"empty", {}, {0x1F, 0x04, 0x1F, 0x05, 0x00}},
        {"starts double-byte", {0xFE, 0x82, 0xA0}, {0x24, 0x22, 0x00}},
        {"switches both ways", {'a', 0xFE, 0x82, 0xA0, 0xFF, 0x99, 'b'},
         {0x1F, 0x04, 0x23, 0x61, 0x1F, 0x05, 0x24, 0x22, 0x1F, 0x04, 0x23, 0x62, 0x1F, 0x05, 0x00}},
        {"tab", {0x09}, {0x1F, 0x04, 0x21, 0x21, 0x1F, 0x05, 0x00}},
        {"gaiji a-umlaut", {0x84}, {0x1F, 0x04, 0xA2, 0x31, 0x1F, 0x05, 0x00}},
        {"gaiji c-cedilla", {0x80}, {0x1F, 0x04, 0xA1, 0x37, 0x1F, 0x05, 0x00}},
        {"ligature gives one letter", {0x92}, {0x1F, 0x04, 0x23, 0x41, 0x1F, 0x05, 0x00}},
        {"unmapped bytes", {0x07, 0x0A, 0xF0, 0xFF},
         {0x1F, 0x04, 0x22, 0x2E, 0x22, 0x2E, 0x22, 0x2E, 0x22, 0x2E, 0x1F, 0x05, 0x00}},
        {"backslash and tilde", {'\\', '~'}, {0x1F, 0x04, 0x21, 0x6F, 0x21, 0x41, 0x1F, 0x05, 0x00}},
        {"double-byte text to the end", {'x', 0xFE, 0x88, 0x9F}, {0x1F, 0x04, 0x23, 0x78, 0x1F, 0x05, 0x30, 0x21, 0x00}},
        // Units cut off by the terminator: nothing is read past it.
        {"cut-off lead byte", {0xFE, 0x82, 0xA0, 0x82}, {0x24, 0x22, 0x22, 0x2E, 0x00}},
        {"cut-off 0xFF", {0xFE, 0x82, 0xA0, 0xFF}, {0x24, 0x22, 0x1F, 0x04, 0x1F, 0x05, 0x00}},
        {"lone 0xFE", {0xFE}, {0x00}},
        // A pair whose code would hold a zero byte is no character.
        {"pair giving a zero byte", {0xFE, 0x82, 0x1F}, {0x22, 0x2E, 0x00}},
        // Nor is one outside JIS X 0208: 80 40 would give 1F 21, an escape
        // in the candidate list; 82 28 would give 23 09.
        {"pairs outside JIS X 0208", {0xFE, 0x80, 0x40, 0x82, 0x28}, {0x22, 0x2E, 0x22, 0x2E, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.source), c.expected) << c.name;
}

TEST_F(HeadwordText, EveryByteStaysWithinTheCapacity) {
    // Each single byte in single-byte mode and each pair in double-byte mode.
    for (int b = 1; b < 256; ++b) {
        encode({static_cast<std::uint8_t>(b)});
        encode({0xFE, static_cast<std::uint8_t>(b)});
        for (int t = 1; t < 256; t += 17) encode({0xFE, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(t)});
    }
    // The longest source of a SourceIndexEntry: 255 bytes.
    Bytes longest(255, 0x84);
    EXPECT_EQ(encode(longest).size(), 2 * 255 + 5u);
}

}  // namespace
