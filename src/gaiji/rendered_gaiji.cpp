// The drawn half-width gaiji fonts; see rendered_gaiji.h. Writes GAI16H00 ...
// GAI48H00 in gaijiDir through the drawing surface of glyph_canvas.h, each
// glyph laid out by glyph_layout.h.
#include "gaiji/rendered_gaiji.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "book/block_file.h"
#include "gaiji/glyph_layout.h"
#include "run/progress.h"

namespace lexoconv::gaiji {

const std::array<GaijiDrawEntry, kDrawnGlyphCount> kGaijiDrawTable = {{
    {0x00E6, 0x0020},  // 0 0xA121 æ (space)
    {0x0254, 0x0020},  // 1 0xA122 ɔ (space)
    {0x028C, 0x0020},  // 2 0xA123 ʌ (space)
    {0x025A, 0x0020},  // 3 0xA124 ɚ (space)
    {0x0259, 0x0020},  // 4 0xA125 ə (space)
    {0x025B, 0x0020},  // 5 0xA126 ɛ (space)
    {0x0472, 0x0020},  // 6 0xA127 Ѳ (space)
    {0x00F0, 0x0020},  // 7 0xA128 ð (space)
    {0x0283, 0x0020},  // 8 0xA129 ʃ (space)
    {0x0292, 0x0020},  // 9 0xA12A ʒ (space)
    {0x014B, 0x0020},  // 10 0xA12B ŋ (space)
    {0x003A, 0x0020},  // 11 0xA12C : (space)
    {0x0251, 0x0020},  // 12 0xA12D ɑ (space)
    {0x006D, 0x02DA},  // 13 0xA12E m ˚
    {0x0287, 0x0020},  // 14 0xA12F ʇ (space)
    {0x0153, 0x0020},  // 15 0xA130 œ (space)
    {0x0278, 0x0020},  // 16 0xA131 ɸ (space)
    {0x026F, 0x0020},  // 17 0xA132 ɯ (space)
    {0x00B8, 0x0020},  // 18 0xA133 ¸ (space)
    {0x0020, 0x0020},  // 19 0xA134 (space) (space)
    {0x02D9, 0x0020},  // 20 0xA135 ˙ (space)
    {0x02D8, 0x0020},  // 21 0xA136 ˘ (space)
    {0x00E7, 0x0020},  // 22 0xA137 ç (space)
    {0x010C, 0x0020},  // 23 0xA138 Č (space)
    {0x0159, 0x0020},  // 24 0xA139 ř (space)
    {0x0031, 0x02D9},  // 25 0xA13A 1 ˙
    {0x0033, 0x02D9},  // 26 0xA13B 3 ˙
    {0x0103, 0x0020},  // 27 0xA13C ă (space)
    {0x0115, 0x0020},  // 28 0xA13D ĕ (space)
    {0x014F, 0x0020},  // 29 0xA13E ŏ (space)
    {0x00C9, 0x0020},  // 30 0xA13F É (space)
    {0x00E1, 0x0020},  // 31 0xA140 á (space)
    {0x00E9, 0x0020},  // 32 0xA141 é (space)
    {0x00ED, 0x0020},  // 33 0xA142 í (space)
    {0x00F3, 0x0020},  // 34 0xA143 ó (space)
    {0x00E0, 0x0020},  // 35 0xA144 à (space)
    {0x00E8, 0x0020},  // 36 0xA145 è (space)
    {0x01FD, 0x0020},  // 37 0xA146 ǽ (space)
    {0x0254, 0x0374},  // 38 0xA147 ɔ ʹ
    {0x028C, 0x0374},  // 39 0xA148 ʌ ʹ
    {0x025A, 0x0374},  // 40 0xA149 ɚ ʹ
    {0x0259, 0x0374},  // 41 0xA14A ə ʹ
    {0x025B, 0x0374},  // 42 0xA14B ɛ ʹ
    {0x0251, 0x0374},  // 43 0xA14C ɑ ʹ
    {0x026F, 0x0374},  // 44 0xA14D ɯ ʹ
    {0x00AD, 0x0374},  // 45 0xA14E (soft hyphen) ʹ
    {0x0033, 0x0374},  // 46 0xA14F 3 ʹ
    {0x0034, 0x0374},  // 47 0xA150 4 ʹ
    {0x00C1, 0x0020},  // 48 0xA151 Á (space)
    {0x0042, 0x0374},  // 49 0xA152 B ʹ
    {0x0106, 0x0020},  // 50 0xA153 Ć (space)
    {0x0044, 0x0374},  // 51 0xA154 D ʹ
    {0x00C9, 0x0020},  // 52 0xA155 É (space)
    {0x0046, 0x0374},  // 53 0xA156 F ʹ
    {0x0047, 0x0374},  // 54 0xA157 G ʹ
    {0x0048, 0x0374},  // 55 0xA158 H ʹ
    {0x00CD, 0x0020},  // 56 0xA159 Í (space)
    {0x0139, 0x0020},  // 57 0xA15A Ĺ (space)
    {0x004D, 0x0374},  // 58 0xA15B M ʹ
    {0x00D3, 0x0020},  // 59 0xA15C Ó (space)
    {0x0050, 0x0374},  // 60 0xA15D P ʹ
    {0x0051, 0x0374},  // 61 0xA15E Q ʹ
    {0x0154, 0x0020},  // 62 0xA15F Ŕ (space)
    {0x015A, 0x0020},  // 63 0xA160 Ś (space)
    {0x0054, 0x0374},  // 64 0xA161 T ʹ
    {0x00DA, 0x0020},  // 65 0xA162 Ú (space)
    {0x0056, 0x0374},  // 66 0xA163 V ʹ
    {0x1E82, 0x0020},  // 67 0xA164 Ẃ (space)
    {0x0058, 0x0374},  // 68 0xA165 X ʹ
    {0x00DD, 0x0020},  // 69 0xA166 Ý (space)
    {0x0179, 0x0020},  // 70 0xA167 Ź (space)
    {0x00E1, 0x0020},  // 71 0xA168 á (space)
    {0x0062, 0x0374},  // 72 0xA169 b ʹ
    {0x00E9, 0x0020},  // 73 0xA16A é (space)
    {0x00ED, 0x0020},  // 74 0xA16B í (space)
    {0x0144, 0x0020},  // 75 0xA16C ń (space)
    {0x00F3, 0x0020},  // 76 0xA16D ó (space)
    {0x0070, 0x0374},  // 77 0xA16E p ʹ
    {0x0071, 0x0374},  // 78 0xA16F q ʹ
    {0x0155, 0x0020},  // 79 0xA170 ŕ (space)
    {0x0074, 0x0374},  // 80 0xA171 t ʹ
    {0x00FA, 0x0020},  // 81 0xA172 ú (space)
    {0x00FD, 0x0020},  // 82 0xA173 ý (space)
    {0x00E6, 0x0060},  // 83 0xA174 æ (grave accent)
    {0x0254, 0x0060},  // 84 0xA175 ɔ (grave accent)
    {0x028C, 0x0060},  // 85 0xA176 ʌ (grave accent)
    {0x025A, 0x0060},  // 86 0xA177 ɚ (grave accent)
    {0x0259, 0x0060},  // 87 0xA178 ə (grave accent)
    {0x025B, 0x0060},  // 88 0xA179 ɛ (grave accent)
    {0x0251, 0x0060},  // 89 0xA17A ɑ (grave accent)
    {0x00AD, 0x0060},  // 90 0xA17B (soft hyphen) (grave accent)
    {0x00C0, 0x0020},  // 91 0xA17C À (space)
    {0x0043, 0x0060},  // 92 0xA17D C (grave accent)
    {0x00C8, 0x0020},  // 93 0xA17E È (space)
    {0x0047, 0x0060},  // 94 0xA221 G (grave accent)
    {0x00CC, 0x0020},  // 95 0xA222 Ì (space)
    {0x004C, 0x0060},  // 96 0xA223 L (grave accent)
    {0x00D2, 0x0020},  // 97 0xA224 Ò (space)
    {0x0050, 0x0060},  // 98 0xA225 P (grave accent)
    {0x0051, 0x0060},  // 99 0xA226 Q (grave accent)
    {0x0053, 0x0060},  // 100 0xA227 S (grave accent)
    {0x0054, 0x0060},  // 101 0xA228 T (grave accent)
    {0x00D9, 0x0020},  // 102 0xA229 Ù (space)
    {0x0056, 0x0060},  // 103 0xA22A V (grave accent)
    {0x00E0, 0x0020},  // 104 0xA22B à (space)
    {0x00E8, 0x0020},  // 105 0xA22C è (space)
    {0x00EC, 0x0020},  // 106 0xA22D ì (space)
    {0x00F2, 0x0020},  // 107 0xA22E ò (space)
    {0x00F9, 0x0020},  // 108 0xA22F ù (space)
    {0x1EF3, 0x0020},  // 109 0xA230 ỳ (space)
    {0x00E4, 0x0020},  // 110 0xA231 ä (space)
    {0x00EB, 0x0020},  // 111 0xA232 ë (space)
    {0x00EF, 0x0020},  // 112 0xA233 ï (space)
    {0x00F6, 0x0020},  // 113 0xA234 ö (space)
    {0x00FC, 0x0020},  // 114 0xA235 ü (space)
    {0x00E2, 0x0020},  // 115 0xA236 â (space)
    {0x00EA, 0x0020},  // 116 0xA237 ê (space)
    {0x00EE, 0x0020},  // 117 0xA238 î (space)
    {0x00F4, 0x0020},  // 118 0xA239 ô (space)
    {0x0101, 0x0020},  // 119 0xA23A ā (space)
    {0x0113, 0x0020},  // 120 0xA23B ē (space)
    {0x014D, 0x0020},  // 121 0xA23C ō (space)
    {0x0254, 0x02DC},  // 122 0xA23D ɔ ˜
    {0x025B, 0x02DC},  // 123 0xA23E ɛ ˜
    {0x0251, 0x02DC},  // 124 0xA23F ɑ ˜
    {0x0153, 0x02DC},  // 125 0xA240 œ ˜
    {0x00E3, 0x0020},  // 126 0xA241 ã (space)
    {0x00F1, 0x0020},  // 127 0xA242 ñ (space)
    {0x00F5, 0x0020},  // 128 0xA243 õ (space)
    {0x25AB, 0x0020},  // 129 0xA244 ▫ (space)
    {0x2020, 0x000D},  // 130 0xA245 † (marker: middle)
    {0x2021, 0x000D},  // 131 0xA246 ‡ (marker: middle)
    {0x2042, 0x0020},  // 132 0xA247 ⁂ (space)
    {0x25AA, 0x0020},  // 133 0xA248 ▪ (space)
    {0x2018, 0x0008},  // 134 0xA249 ‘ (marker: right half)
    {0x2019, 0x0020},  // 135 0xA24A ’ (space)
    {0x201C, 0x0008},  // 136 0xA24B “ (marker: right half)
    {0x201D, 0x0020},  // 137 0xA24C ” (space)
    {0x2022, 0x0020},  // 138 0xA24D • (space)
    {0x3014, 0x0008},  // 139 0xA24E 〔 (marker: right half)
    {0x3015, 0x0020},  // 140 0xA24F 〕 (space)
    {0x3016, 0x0008},  // 141 0xA250 〖 (marker: right half)
    {0x3017, 0x0020},  // 142 0xA251 〗 (space)
    {0x00AD, 0x0374},  // 143 0xA252 (soft hyphen) ʹ
    {0x00AD, 0x0060},  // 144 0xA253 (soft hyphen) (grave accent)
    {0x00C4, 0x0020},  // 145 0xA254 Ä (space)
    {0x00D6, 0x0020},  // 146 0xA255 Ö (space)
    {0x00DC, 0x0020},  // 147 0xA256 Ü (space)
    {0x012B, 0x0020},  // 148 0xA257 ī (space)
    {0x016B, 0x0020},  // 149 0xA258 ū (space)
    {0x00E5, 0x0020},  // 150 0xA259 å (space)
    {0x00FB, 0x0020},  // 151 0xA25A û (space)
    {0x00D1, 0x0020},  // 152 0xA25B Ñ (space)
}};

namespace {

// A row of a hand-drawn glyph as a picture: '#' is ink, '.' is not.
constexpr std::uint8_t pixels(std::string_view row) {
    std::uint8_t bits = 0;
    for (std::size_t x = 0; x < 8; ++x) bits = static_cast<std::uint8_t>(bits << 1 | (row[x] == '#' ? 1 : 0));
    return bits;
}
using HandDrawnRows = std::array<std::uint8_t, kHandDrawnHeight>;
constexpr HandDrawnRows picture(const std::array<std::string_view, kHandDrawnHeight>& rows) {
    HandDrawnRows bits{};
    for (std::size_t r = 0; r < rows.size(); ++r) bits[r] = pixels(rows[r]);
    return bits;
}

// IPAGothic, the face Linux draws with, gives † and ‡ a knob at each end of
// their strokes and ⁂ three six-armed stars: at 16 pixels the knobs of † run
// into a club on a stick, those of ‡ into blots, and the stars into two
// smudges, in the plain and the bold form. No rule of the layout can make
// strokes or stars out of a blot, so these three are drawn here at 16
// pixels as the small bitmap faces draw them: a stem with one or two
// crossbars, three small stars in a triangle.
constexpr HandDrawnGlyph kHandDrawnGlyphs[] = {
    {0x2020, picture({"........", "...#....", "...#....", "...#....", ".#####..", "...#....", "...#....", "...#....",
                      "...#....", "...#....", "...#....", "...#....", "...#....", "...#....", "........", "........"})},
    {0x2021, picture({"........", "...#....", "...#....", "...#....", ".#####..", "...#....", "...#....", "...#....",
                      "...#....", "...#....", ".#####..", "...#....", "...#....", "...#....", "........", "........"})},
    {0x2042, picture({"........", "........", "........", "........", "..#.#...", "...#....", "..#.#...", "........",
                      "#.#..#.#", ".#....#.", "#.#..#.#", "........", "........", "........", "........", "........"})},
};
static_assert(kHalfwidthSizes[0].height == kHandDrawnHeight && kHalfwidthSizes[0].rowBytes == 1,
              "a hand-drawn glyph's row is one byte of the glyph");

// The first and the last row of a glyph of one byte a row that has ink;
// first > last when none has.
std::pair<int, int> inkedRows(const std::uint8_t* rows, int count) {
    int first = 0, last = count - 1;
    while (first < count && rows[first] == 0) ++first;
    while (last >= 0 && rows[last] == 0) --last;
    return {first, last};
}

// Replaces the face's glyph (one byte a row) by the hand-drawn one, centred
// on the rows of the face's ink.
void drawByHand(const HandDrawnGlyph& hand, std::uint8_t* glyph) {
    auto [faceTop, faceBottom] = inkedRows(glyph, kHandDrawnHeight);
    auto [top, bottom] = inkedRows(hand.rows.data(), kHandDrawnHeight);
    int dy = 0;
    if (faceTop <= faceBottom) {
        int twice = faceTop + faceBottom - top - bottom;  // halved rounding down
        dy = std::clamp(twice >> 1, -top, kHandDrawnHeight - 1 - bottom);
    }
    for (int row = 0; row < kHandDrawnHeight; ++row) {
        int from = row - dy;
        glyph[row] = from >= 0 && from < kHandDrawnHeight ? hand.rows[static_cast<std::size_t>(from)] : 0;
    }
}

}  // namespace

const HandDrawnGlyph* findHandDrawnGlyph(char16_t character, int height) {
    if (height != kHandDrawnHeight) return nullptr;
    for (const HandDrawnGlyph& hand : kHandDrawnGlyphs) {
        if (hand.character == character) return &hand;
    }
    return nullptr;
}

void renderGlyph(GlyphCanvas& canvas, const GaijiDrawEntry& entry, const HalfwidthSize& size, std::uint8_t* glyph) {
    CanvasBits bits{};
    placeGlyph(canvas, entry, size, &bits);
    auto d = static_cast<std::size_t>(size.rowBytes);
    for (std::size_t row = 0; row < static_cast<std::size_t>(size.height); ++row) {
        std::memcpy(glyph + row * d, bits.data() + row * kCanvasRowBytes, d);
    }
    if (const HandDrawnGlyph* hand = findHandDrawnGlyph(entry.base, size.height)) drawByHand(*hand, glyph);
}

void emboldenRenderedGlyph(std::uint8_t* glyph, std::size_t length, int rowBytes) {
    auto d = static_cast<std::size_t>(rowBytes);
    assert(d >= 1 && d <= 8);
    for (std::size_t rowStart = 0; rowStart + d <= length; rowStart += d) {
        // the row's bytes from the top bit down, nothing right of its last
        std::uint64_t row = 0;
        for (std::size_t j = 0; j < d; ++j) row |= std::uint64_t{glyph[rowStart + j]} << (56 - 8 * j);
        row = emboldenedRow(row);
        for (std::size_t j = 0; j < d; ++j) glyph[rowStart + j] = static_cast<std::uint8_t>(row >> (56 - 8 * j));
    }
}

void renderHalfwidthGaiji(const run::RunSettings& settings, const std::string& gaijiDir, int start, int span) {
    GlyphCanvas canvas;
    // A library to draw with is not installed, or no face at all can draw:
    // the platform has none by the name and none to stand in for it.
    if (!openCanvas(canvas)) {
        if (const DrawingLibrary* missing = missingDrawingLibrary()) {
            book::reportNoDrawingLibrary(missing->soname, missing->package);
        }
        book::reportNoGaijiFace(gaijiFacePackage());
    }
    // Glyphs the face left without ink at some height, where the table asks
    // for a character: a face that stands in for the one asked for may lack
    // some, or draw them where the markers do not look.
    std::array<bool, kDrawnGlyphCount> blank{};
    run::Progress progress = run::startProgress(kGaijiProgressLabel);
    for (int s = 0; s < static_cast<int>(kHalfwidthSizes.size()); ++s) {
        const HalfwidthSize& size = kHalfwidthSizes[static_cast<std::size_t>(s)];
        run::showPercent(progress, start + s * span / 4);

        book::OutputFile out;
        book::createBookOutput(out, book::FileRole::outputFont, halfwidthFontPath(gaijiDir, size.height), settings);
        GaijiFontHeader header;
        header.firstByte = 1;
        header.glyphWidth = static_cast<std::uint8_t>(8 * size.rowBytes);
        header.glyphHeight = static_cast<std::uint8_t>(size.height);
        header.startCode = kFirstGaijiCode;
        header.glyphCount = static_cast<std::uint16_t>(settings.boldGaiji ? 2 * kDrawnGlyphCount : kDrawnGlyphCount);
        writeGaijiHeader(header, out);

        selectCanvasHeight(canvas, size.height);
        auto length = static_cast<std::size_t>(size.glyphBytes);
        // Each glyph is drawn once; the bold run emboldens the plain one.
        std::array<std::array<std::uint8_t, kMaxHalfwidthGlyphBytes>, kDrawnGlyphCount> glyphs{};
        for (std::size_t k = 0; k < glyphs.size(); ++k) {
            renderGlyph(canvas, kGaijiDrawTable[k], size, glyphs[k].data());
            writeGlyph(glyphs[k].data(), length, out);
            auto glyphEnd = glyphs[k].begin() + static_cast<std::ptrdiff_t>(length);
            bool inked = std::any_of(glyphs[k].begin(), glyphEnd, [](std::uint8_t b) { return b != 0; });
            if (!inked && kGaijiDrawTable[k].base != u' ') blank[k] = true;
        }
        for (std::size_t k = 0; settings.boldGaiji && k < glyphs.size(); ++k) {
            emboldenRenderedGlyph(glyphs[k].data(), length, size.rowBytes);
            writeGlyph(glyphs[k].data(), length, out);
        }
        book::closeOutput(out);
        releaseCanvasHeight(canvas);
    }
    std::string face = canvasFaceName(canvas);
    closeCanvas(canvas);
    run::finishProgress(progress);
    std::vector<std::uint16_t> blankCodes;
    for (int k = 0; k < kDrawnGlyphCount; ++k) {
        if (blank[static_cast<std::size_t>(k)]) blankCodes.push_back(glyphCode(kFirstGaijiCode, k));
    }
    if (!blankCodes.empty()) book::noteBlankGaiji(face, blankCodes);
}

}  // namespace lexoconv::gaiji