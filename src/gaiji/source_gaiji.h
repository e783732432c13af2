// The book's gaiji fonts made from the disc's bitmap fonts in FONTDATA:
// the half-width fonts GAI16H00 ... GAI48H00 from GAI08X16.FNT ... (with
// eight assembled glyphs and, under -g, a bold run), the full-width fonts of
// dictionaries 36 and 37 copied from GAI16X16.FNT ..., and the full-width
// fonts of dictionary 24 from the Shift_JIS character fonts CHR16X16.fnt and
// CHR24X24.fnt. Reads RunSettings only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/settings.h"
#include "gaiji/gaiji_font.h"

namespace lexoconv::gaiji {

// Rows of a glyph that the assembled glyphs take from other glyphs, by height
// (rows count from 0 at the top).
struct AssemblyRows {
    int height;
    int capitalAccent;  // A: first accent row of a capital letter
    int smallAccent;    // B: first accent row of a small letter
    int rowsMoved;      // R
    int markBelow;      // D: first row of the mark below the letter in 0xA12E
};
inline constexpr std::array<AssemblyRows, 4> kAssemblyRows = {{
    {16, 0, 1, 3, 13},
    {24, 1, 4, 3, 21},
    {30, 1, 1, 5, 25},
    {48, 2, 8, 6, 42},
}};

// The source glyphs each pass keeps, as written in that pass, for assembly.
inline constexpr std::array<std::uint16_t, 11> kSavedCodes = {
    0xA12E, 0xA151, 0xA15C, 0xA162, 0xA223, 0xA231, 0xA233, 0xA235, 0xA237, 0xA23B, 0xA242};

enum class RowStart : std::uint8_t { capitalAccent, smallAccent, markBelow };

// One assembled glyph: the base glyph with R rows replaced by R rows of the
// donor; appended after each pass's source glyphs in table order.
struct AssembledGlyph {
    std::uint16_t base;
    RowStart baseRows;
    std::uint16_t donor;
    RowStart donorRows;
};
inline constexpr std::array<AssembledGlyph, 8> kAssembledGlyphs = {{
    {0xA151, RowStart::capitalAccent, 0xA235, RowStart::smallAccent},  // Ä
    {0xA15C, RowStart::capitalAccent, 0xA235, RowStart::smallAccent},  // Ö
    {0xA162, RowStart::capitalAccent, 0xA235, RowStart::smallAccent},  // Ü
    {0xA233, RowStart::smallAccent, 0xA23B, RowStart::smallAccent},    // ī
    {0xA235, RowStart::smallAccent, 0xA23B, RowStart::smallAccent},    // ū
    {0xA231, RowStart::smallAccent, 0xA12E, RowStart::markBelow},      // å
    {0xA235, RowStart::smallAccent, 0xA237, RowStart::smallAccent},    // û
    {0xA223, RowStart::capitalAccent, 0xA242, RowStart::capitalAccent}, // Ñ
}};
inline constexpr int kAssembledCount = 8;

// Saved glyphs of one pass, in the order of kSavedCodes; a glyph the source
// does not hold stays blank.
using SavedGlyphs = std::array<std::array<std::uint8_t, kMaxHalfwidthGlyphBytes>, kSavedCodes.size()>;

// Index of code in kSavedCodes, or -1.
int savedGlyphIndex(std::uint16_t code);
// Builds assembled glyph `which` (0-7) of height h with row bytes d into out.
void assembleGlyph(const SavedGlyphs& saved, int which, int height, int rowBytes, std::uint8_t* out);

// Bold of the disc's fonts: each row ORed with itself one pixel to the left.
void emboldenSourceGlyph(std::uint8_t* glyph, std::size_t length, int rowBytes);

// The four half-width fonts from the disc's half-width fonts, showing
// start + s * span / 4 before height s, then the 100% line. Ends the run on a missing, truncated
// or malformed source font, or an output that cannot be created.
void convertHalfwidthGaiji(const run::RunSettings& settings, const std::string& gaijiDir, int start, int span);
// The four full-width fonts of dictionaries 36 and 37, byte for byte the
// disc's as far as their headers count glyphs (to the end of the 1024-byte
// unit of the last); shows 0, 12, 25, 37 and leaves the line open for the
// next stage. Ends the run on a font shorter than its header or its count.
void copyFullwidthGaiji(const run::RunSettings& settings, const std::string& gaijiDir);
// The two full-width fonts of dictionary 24 from the CHR fonts, without their
// first 1418 glyphs, in 1024-byte units; shows 0, 50, 100, or with
// halfwidthFollows 0, 25 and leaves the line open for the half-width stage.
// Ends the run on a font of fewer than 1418 glyphs.
void convertChrGaiji(const run::RunSettings& settings, const std::string& gaijiDir, bool halfwidthFollows);

// Whether FONTDATA holds all four of the disc's half-width fonts (GAI08X16.FNT
// ...), whatever their case and contents. Dictionary 24 gets half-width fonts
// only then; the other dictionaries always get them. Only a font that is not
// there counts as absent: one that is there but cannot be opened ends the
// book with its open error.
bool hasHalfwidthSourceFonts(const run::RunSettings& settings);

// The CHR glyphs before the cell of Shift_JIS 0x889F, not carried over.
inline constexpr std::int64_t kChrSkippedGlyphs = 1418;

}  // namespace lexoconv::gaiji