/*
 * Checks the map from gaiji codes to the Unicode text they stand for, built by characterMap from a
 * dictionary number and the bold setting alone, with no font file read. Chosen codes are looked up
 * first, then whole maps are checked for order, size and forbidden characters. Further tests tie
 * the map to the part-of-speech labels and to the glyph numbering of the bold fonts. A last one
 * covers the UTF-8 conversion that the lookups depend on.
 */
#include "gaiji/gaiji_unicode.h"

#include <gtest/gtest.h>

#include <optional>

#include "body/markup.h"
#include "gaiji/gaiji_font.h"

using namespace lexoconv;

using book::CharacterMapEntry;
using book::GaijiWidth;

namespace {

// Searches by width and code together, since the same code may be asked for in either width. An
// absent code gives nullopt, which stays distinct from an entry with empty text.
std::optional<std::string> mapped(const std::vector<CharacterMapEntry>& map, GaijiWidth width, std::uint16_t code) {
    for (const CharacterMapEntry& entry : map) {
        if (entry.width == width && entry.code == code) return book::utf8(entry.text);
    }
    return std::nullopt;
}

TEST(CharacterMap, GivesTheCharacterEachKindOfGlyphStandsFor) {
    struct Case {
        const char* kind;
        int dictionary;
        bool bold;
        GaijiWidth width;
        std::uint16_t code;
        std::optional<std::string> text;  // nothing: absent
    };
    constexpr auto half = GaijiWidth::half;
    constexpr auto full = GaijiWidth::full;
    // Bold codes lie 153 cells after their plain glyph, counted 94 to a row. 0xA32B is cell 2 * 94
    // + 10 = 198, so its plain glyph is cell 45, 0xA14E, the acute over the soft hyphen. A code
    // shared by two labels has a single entry, so its text must suit both.
    const Case cases[] = {
        {"plain letter", 36, false, half, 0xA122, "ɔ"},
        {"precomposed letter", 1, false, half, 0xA16A, "é"},
        {"acute over a letter", 36, false, half, 0xA147, "ɔ\u0301"},
        {"grave over a letter", 36, false, half, 0xA174, "æ\u0300"},
        {"tilde over a letter", 36, false, half, 0xA23D, "ɔ\u0303"},
        {"dot over a digit", 36, false, half, 0xA13A, "1\u0307"},
        {"ring drawn below", 36, false, half, 0xA12E, "m\u0325"},
        {"acute over the soft hyphen", 36, false, half, 0xA14E, "-\u0301"},
        {"acute over the soft hyphen, second glyph", 36, false, half, 0xA252, "-\u0301"},
        {"grave over the soft hyphen", 36, false, half, 0xA17B, "-\u0300"},
        {"grave over the soft hyphen, second glyph", 36, false, half, 0xA253, "-\u0300"},
        {"bold acute over the soft hyphen (153 glyphs on)", 37, true, half, 0xA32B, "-\u0301"},
        {"theta drawn as fita", 36, false, half, 0xA127, "θ"},
        {"length mark drawn as a colon", 36, false, half, 0xA12C, "ː"},
        {"blank glyph", 36, false, half, 0xA134, " "},
        {"right half", 36, false, half, 0xA249, "‘"},
        {"middle", 36, false, half, 0xA245, "†"},
        {"last glyph", 37, false, half, 0xA25B, "Ñ"},
        {"bold variant of the first glyph", 36, true, half, 0xA25C, "æ"},
        {"bold variant of the byte 0xA5", 36, true, half, 0xA42A, "•"},
        {"last bold variant", 36, true, half, 0xA438, "Ñ"},
        {"no bold variant without -g", 36, false, half, 0xA25C, std::nullopt},
        {"beyond the bold variants", 36, true, half, 0xA439, std::nullopt},
        {"half-width codes in dictionary 24", 24, true, half, 0xA25D, "ɔ"},
        {"first code of a two-code label", 36, false, full, 0xB344, "〔発"},
        {"last code of a two-code label", 36, false, full, 0xB345, "音〕"},
        {"first code shared by two labels", 36, false, full, 0xB324, "〔接"},
        {"last code shared by two labels", 37, false, full, 0xB334, "法〕"},
        {"first code of a three-code label", 36, false, full, 0xB33F, "〔読"},
        {"middle code of a three-code label", 36, false, full, 0xB340, "み"},
        {"last code of a three-code label", 36, false, full, 0xB341, "方〕"},
        {"framed single label", 36, false, full, 0xB277, "〔名〕"},
        {"framed single label, other row", 1, false, full, 0xB32E, "〔他〕"},
        {"enclosed letter", 36, false, full, 0xB327, "Ⓤ"},
        {"enclosed letter P", 37, false, full, 0xB32C, "Ⓟ"},
        {"full-width glyph of the disc beyond the labels", 36, false, full, 0xB221, std::nullopt},
        {"label code as a half-width code", 36, false, half, 0xB277, std::nullopt},
        {"label code in dictionary 24", 24, false, full, 0xB277, std::nullopt},
        {"character font of dictionary 24", 24, false, full, 0xA121, std::nullopt},
    };
    for (const Case& c : cases) {
        // Comparing optionals lets one line check both the text of a known code and the absence of
        // an unknown one.
        EXPECT_EQ(mapped(gaiji::characterMap(c.dictionary, c.bold), c.width, c.code), c.text) << c.kind;
    }
}

// The whole map, not restated: each code once and in order, and no stand-in
// of the drawing (a spacing mark drawn over a base, the soft hyphen, a
// marker, fita, a colon) left in any text. (The dot above ˙ and the breve ˘
// are also glyphs of their own, so they are no stand-ins.)
TEST(CharacterMap, HoldsEveryKnownCodeOnceAndNoStandIn) {
    struct Case {
        int dictionary;
        bool bold;
        std::size_t halfWidth;
        std::size_t fullWidth;
    };
    // Bold doubles the half-width count from 153 to 306 and leaves the full-width count alone.
    // Dictionary 24 has no label codes, hence its 0.
    const Case cases[] = {{36, false, 153, 49}, {37, true, 306, 49}, {1, false, 153, 49}, {24, false, 153, 0}, {24, true, 306, 0}};
    // These are single code points, each searched for separately. The soft hyphen must come out as
    // a plain "-" and the colon as the length mark ː.
    const std::u32string standIns = U"\u0374\u0060\u02DC\u02DA\u00AD\u0472\u003A\u0008\u000D";
    for (const Case& c : cases) {
        std::vector<CharacterMapEntry> map = gaiji::characterMap(c.dictionary, c.bold);
        std::size_t half = 0;
        std::size_t full = 0;
        for (std::size_t i = 0; i < map.size(); ++i) {
            const CharacterMapEntry& entry = map[i];
            (entry.width == GaijiWidth::half ? half : full) += 1;
            if (i > 0) {
                const CharacterMapEntry& before = map[i - 1];
                // Half-width entries come before full-width ones, with codes rising inside each
                // width. The comparison is strict, so a repeated code fails here too.
                EXPECT_TRUE(before.width < entry.width || (before.width == entry.width && before.code < entry.code))
                    << std::hex << entry.code;
            }
            // Must stop the test on failure, as the next line reads the first character.
            ASSERT_FALSE(entry.text.empty()) << std::hex << entry.code;
            EXPECT_FALSE(entry.text[0] >= 0x0300 && entry.text[0] <= 0x036F) << "begins with a combining mark";
            for (char32_t point : entry.text) {
                EXPECT_LT(point, 0x10000u) << std::hex << entry.code;
                EXPECT_EQ(standIns.find(point), std::u32string::npos) << std::hex << entry.code;
            }
        }
        EXPECT_EQ(half, c.halfWidth) << c.dictionary;
        EXPECT_EQ(full, c.fullWidth) << c.dictionary;
    }
}

// The codes of every part-of-speech label, in the order the converter
// writes them, copy as the label in its frame, 〔助動〕 as 〔名〕.
TEST(CharacterMap, EveryLabelCopiesFramed) {
    const std::vector<CharacterMapEntry> map = gaiji::characterMap(36, false);
    for (const body::LabelDefinition& label : body::kPartOfSpeechDefinitions) {
        std::string copied;
        // The opening bracket comes from the first code's text and the closing one from the last,
        // so joining them in order must give one frame: "〔読", "み" and "方〕" make 〔読み方〕. A code
        // missing from the map adds "?" and fails the comparison instead of vanishing.
        for (int i = 0; i < label.codeCount; ++i) copied += mapped(map, GaijiWidth::full, label.codes[i]).value_or("?");
        EXPECT_EQ(copied, std::string("〔") + label.label + "〕");
    }
}

// The bold variant of glyph k is glyph 153 + k of the fonts made under -g,
// with the text of its plain glyph.
TEST(CharacterMap, BoldVariantsAreTheBoldGlyphs) {
    std::vector<CharacterMapEntry> map = gaiji::characterMap(36, true);
    // Using k as an index relies on the half-width entries standing first, in code order and
    // without gaps: plain glyphs at 0 to 152, bold ones at 153 to 305. The map must therefore hold
    // at least 306 entries.
    for (int k = 0; k < 153; ++k) {
        EXPECT_EQ(map[153 + k].code, gaiji::glyphCode(gaiji::kFirstGaijiCode, 153 + k));
        EXPECT_EQ(map[153 + k].text, map[k].text);
    }
}

TEST(CharacterMap, Utf8) {
    // The string covers encodings of one to four bytes. U+00E9 splits into 3 and 0x29, giving C3
    // A9; U+1F600 lies above 0xFFFF and needs four bytes.
    EXPECT_EQ(book::utf8(U"a\u00E9\u0254\u0301\u3014\U0001F600"),
              "a\xC3\xA9\xC9\x94\xCC\x81\xE3\x80\x94\xF0\x9F\x98\x80");
}

}  // namespace
