// The book's character map; see gaiji_unicode.h. Reads GaijiDrawTable and
// the label tables; keeps no state.
#include "gaiji/gaiji_unicode.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "body/markup.h"
#include "charset/jis.h"
#include "gaiji/gaiji_font.h"
#include "gaiji/rendered_gaiji.h"
#include "run/settings.h"

namespace lexoconv::gaiji {

namespace {

// ---- Half-width codes ---------------------------------------------------------
// GaijiDrawTable names each glyph by what the font draws. The character is
// the base alone when the second code is a blank or a marker (a right half
// or the middle of a character twice the cell's width is that character);
// a mark overlaid on a base is the base followed by the combining mark. The
// soft hyphen as a base draws as a short dash: under a mark it is the
// hyphen-minus, so that the copied text keeps the dash the glyph shows
// (0xA14E and 0xA252: U+002D U+0301; 0xA17B and 0xA253: U+002D U+0300).

struct OverlaidMark {
    char16_t drawn;      // the second code of GaijiDrawTable
    char32_t combining;  // after the base
};

constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char32_t kHyphenMinus = 0x002D;

constexpr OverlaidMark kOverlaidMarks[] = {
    // ʹ, the font's acute: the acute accent. Judgement: over the digits 3
    // and 4 (0xA14F, 0xA150) taken as the accent too, though it may be a
    // prime (3′).
    {0x0374, 0x0301},
    {0x0060, 0x0300},      // the grave accent
    {0x02DC, 0x0303},      // the tilde
    {0x02D9, 0x0307},      // the dot above: over 1 and 3, the dots of a recurring decimal
    {kRingAbove, 0x0325},  // the ring, drawn below the letter: m̥ (0xA12E)
};

// Glyphs whose character is not the one their drawing uses.
struct GlyphMeaning {
    std::uint16_t code;
    char32_t character;
};

constexpr GlyphMeaning kHalfWidthMeanings[] = {
    // Drawn as Ѳ: the disc's byte 0xE9, theta in the code page its other
    // letters come from; among the phonetic symbols the small θ.
    {0xA127, 0x03B8},
    // Drawn as a colon. Judgement: among the phonetic glyphs, the length mark ː.
    {0xA12C, 0x02D0},
    // Drawn blank. Judgement: a space, as the drawing shows. No byte of the
    // CharMap gives it, only a source pair A1 34 would; mapped all the same,
    // since GoldenDict would otherwise show its own table's í.
    {0xA134, 0x0020},
    // Kept as drawn, a judgement too: 0xA24D •, the byte 0xA5 of a double-byte
    // run, which in Shift_JIS is the half-width middle dot ･ (U+FF65).
};

std::u32string halfWidthText(std::uint16_t code, const GaijiDrawEntry& drawn) {
    for (const GlyphMeaning& meaning : kHalfWidthMeanings) {
        if (meaning.code == code) return std::u32string(1, meaning.character);
    }
    for (const OverlaidMark& mark : kOverlaidMarks) {
        if (mark.drawn != drawn.second) continue;
        return {drawn.base == kSoftHyphen ? kHyphenMinus : drawn.base, mark.combining};
    }
    return std::u32string(1, drawn.base);  // a blank or a marker as second code
}

// ---- Full-width codes -----------------------------------------------------------
// A part-of-speech label is drawn framed: it is written in tortoise-shell
// brackets, 〔名〕, the frame Japanese dictionaries give such labels, so that
// it keeps apart from the Japanese text after it ("名犬" would read as a
// word); no other form covers every label (circled ideographs exist for only
// a few). A label of two or three codes maps each code to its character, the
// first opening the frame and the last closing it, so that the codes in a
// row copy as 〔助動〕; a shared code (接 of 接頭 and 接尾, 法 of 用法 and 語法,
// 語 of 語法 and 語形) has the same place in each of its labels, so one text
// serves them all. An enclosed letter becomes the circled letter, Ⓤ Ⓒ Ⓐ Ⓟ: one
// character like the glyph, in the Basic Multilingual Plane and in the common
// Japanese fonts, and the form in which English-Japanese dictionaries print
// these marks (uncountable, countable, attributive, predicative).

constexpr char32_t kFullWidthCapitalA = 0xFF21;
constexpr char32_t kCircledCapitalA = 0x24B6;

// The code points of one of our own UTF-8 constants (well-formed).
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t j = 1; j < length && i + j < text.size(); ++j) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3Fu);
        }
        out += c;
        i += length;
    }
    return out;
}

void addFullWidth(std::vector<CharacterMapEntry>& entries, std::uint16_t code, std::u32string text) {
    auto same = [code](const CharacterMapEntry& e) { return e.code == code; };
    auto found = std::find_if(entries.begin(), entries.end(), same);
    if (found != entries.end()) {
        assert(found->text == text);  // a shared code of the label tables
        return;
    }
    entries.push_back({GaijiWidth::full, code, std::move(text)});
}

std::vector<CharacterMapEntry> labelEntries() {
    std::vector<CharacterMapEntry> entries;
    const std::u32string opening = decodeUtf8(body::kLabelOpening);
    const std::u32string closing = decodeUtf8(body::kLabelClosing);
    for (const body::LabelDefinition& label : body::kPartOfSpeechDefinitions) {
        const std::u32string characters = decodeUtf8(label.label);
        assert(characters.size() == static_cast<std::size_t>(label.codeCount));
        for (int i = 0; i < label.codeCount; ++i) {
            std::u32string text = characters.substr(static_cast<std::size_t>(i), 1);
            if (i == 0) text = opening + text;
            if (i == label.codeCount - 1) text += closing;
            addFullWidth(entries, label.codes[i], std::move(text));
        }
    }
    for (const body::LabelDefinition& label : body::kEnclosedLetterDefinitions) {
        char32_t letter = decodeUtf8(label.label).at(1);  // between the wave dashes
        addFullWidth(entries, label.codes[0], std::u32string(1, kCircledCapitalA + (letter - kFullWidthCapitalA)));
    }
    std::sort(entries.begin(), entries.end(),
              [](const CharacterMapEntry& a, const CharacterMapEntry& b) { return a.code < b.code; });
    return entries;
}

}  // namespace

std::vector<CharacterMapEntry> characterMap(int dictionaryNumber, bool boldGaiji) {
    std::vector<CharacterMapEntry> entries;
    for (int k = 0; k < kDrawnGlyphCount; ++k) {
        std::uint16_t code = glyphCode(kFirstGaijiCode, k);
        entries.push_back({GaijiWidth::half, code, halfWidthText(code, kGaijiDrawTable[static_cast<std::size_t>(k)])});
    }
    if (boldGaiji) {
        for (int k = 0; k < kDrawnGlyphCount; ++k) {
            const CharacterMapEntry& plain = entries[static_cast<std::size_t>(k)];
            entries.push_back({GaijiWidth::half, charset::boldGaijiCode(plain.code), plain.text});
        }
    }
    if (dictionaryNumber != run::kCharacterFontDictionary) {
        std::vector<CharacterMapEntry> labels = labelEntries();
        entries.insert(entries.end(), std::make_move_iterator(labels.begin()), std::make_move_iterator(labels.end()));
    }
    return entries;
}

}  // namespace lexoconv::gaiji