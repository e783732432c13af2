// The half-width gaiji fonts drawn with a TrueType face (option -T): the
// 153 characters of GaijiDrawTable at the four heights into GAI16H00 ...
// GAI48H00, under -g followed by a bold run. Reads RunSettings only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "run/settings.h"
#include "gaiji/gaiji_font.h"
#include "gaiji/glyph_canvas.h"

namespace lexoconv::gaiji {

// Second codes that are no character but say where the base is drawn.
inline constexpr char16_t kMarkerRightHalf = 0x0008;  // base alone at x = -w
inline constexpr char16_t kMarkerMiddle = 0x000D;     // base alone at x = -w / 2
inline constexpr char16_t kRingAbove = 0x02DA;        // drawn at y = 4h / 5, below the letter

// Entry k draws the glyph of code 0xA121 + 256 * (k div 94) + (k mod 94): the
// base character, then the second code (see the markers and the ring above;
// any other second code is drawn over the base at (0, 0)), as far as the
// glyph fits its cell; see glyph_layout.h for what does not.
struct GaijiDrawEntry {
    char16_t base;
    char16_t second;
};
inline constexpr int kDrawnGlyphCount = 153;
extern const std::array<GaijiDrawEntry, kDrawnGlyphCount> kGaijiDrawTable;

// A character that no face draws legibly at 16 pixels, drawn here instead
// (see kHandDrawnGlyphs for why): its 16 rows of 8 pixels, the first pixel
// the top bit, moved up or down so that its ink is centred where the face's
// own glyph has its ink (where the face has none, as it stands).
struct HandDrawnGlyph {
    char16_t character;
    std::array<std::uint8_t, 16> rows;
};
inline constexpr int kHandDrawnHeight = 16;
// The glyph drawn here for the base character of an entry at a height;
// nullptr where the face draws it.
const HandDrawnGlyph* findHandDrawnGlyph(char16_t character, int height);

// Draws entry into glyph (size.glyphBytes bytes) as placeGlyph lays it out,
// or its hand-drawn glyph: the canvas must have the face of size.height
// selected, and has it after.
void renderGlyph(GlyphCanvas& canvas, const GaijiDrawEntry& entry, const HalfwidthSize& size, std::uint8_t* glyph);

// Bold of one row of pixels, its first pixel the top bit: each inked pixel
// also inks the one right of it, unless that one is a gap of a single pixel
// between two inked ones. Two strokes a pixel apart stay apart: seven columns
// hold the three stems of an m or the four of a W only with their gaps.
inline std::uint64_t emboldenedRow(std::uint64_t row) { return row | (row >> 1 & ~(row << 1)); }

// Bold of the drawn fonts: each row emboldened as above, within the row; the
// pixel past the row's last byte is dropped.
void emboldenRenderedGlyph(std::uint8_t* glyph, std::size_t length, int rowBytes);

// The four drawn half-width fonts, showing start + s * span / 4 before height
// s, then the 100% line. Ends the run when no face can be found at all or an
// output cannot be created.
void renderHalfwidthGaiji(const run::RunSettings& settings, const std::string& gaijiDir, int start, int span);

}  // namespace lexoconv::gaiji