// How a drawn (-T) gaiji glyph is laid out in its cell of w x h pixels, the
// same on every canvas: the rules work on the ink the canvas draws, never on
// a face's metrics. An entry whose base fits the cell and whose mark keeps
// clear of the base (a tilde: and has a wave) is drawn as the face draws it
// at the cell's corner, as the table says. Otherwise:
//   - a base wider than the cell is condensed to the cell's width and
//     centred in it; one that reaches below the cell is moved up into it,
//     one that sticks out above is drawn shorter;
//   - a mark that touches its base, in the plain or the bold form, is moved
//     away from it (up; the ring below the m: down) until a pixel of space
//     lies between them, two where a single one would not part them (beside
//     the base in a row they share; a stroke of the mark over a stem of the
//     base, where one blank row reads as a break in one stroke, a serif);
//     where it would then stick out above the cell, the base is drawn
//     shorter (as wide as before) and, if need be, the mark smaller as long
//     as it keeps its shape; a mark below may lift its base by a sixteenth
//     of the cell's height;
//   - a tilde the face draws without a wave (a bar or a step, as one face
//     draws every tilde at 16 and 24 pixels) is drawn from the wave dash,
//     smaller and condensed to the tilde's width, where the tilde was;
//   - an accented letter whose own glyph shows the accent as a dot or a flat
//     bar (a tilde: without a wave), shows another letter under it (a
//     fallback face's), or does not fit the cell, is drawn as its letter with
//     the spacing accent centred over it, by the rule for marks: where the
//     own glyph's letter stood and no taller.
// The markers keep their shifts. The parts are drawn on the canvas to be
// measured; it is left at the cell's height. (The few characters that no
// face draws legibly at 16 pixels are drawn by hand instead: renderGlyph.)
#pragma once

#include "gaiji/gaiji_font.h"
#include "gaiji/glyph_canvas.h"
#include "gaiji/rendered_gaiji.h"

namespace lexoconv::gaiji {

// The em a part is drawn with, in pixels: its height (the cell's h or less)
// and its width (h for the face's own proportions at the cell's height).
struct PartSize {
    int height = 0;
    int width = 0;
    bool operator==(const PartSize&) const = default;
};

// What a part draws and where: the corner of its character cell at (x, y).
struct PartPlacement {
    PartSize size;
    char16_t unit = 0;
    int x = 0;
    int y = 0;
};

// Where the base and the second code of an entry go (for an accented letter
// drawn from its parts: the letter and the accent); a marker is not drawn
// (drawSecond false).
struct GlyphPlacement {
    PartPlacement base;
    PartPlacement second;
    bool drawSecond = true;
};

// The placement of entry in a cell of size; the canvas must have the face of
// size.height selected. With drawing, also the glyph as placed, the cell's
// corner at the canvas's (0, 0), as the parts measured for it show it (so
// they are not drawn again).
GlyphPlacement placeGlyph(GlyphCanvas& canvas, const GaijiDrawEntry& entry, const HalfwidthSize& size,
                          CanvasBits* drawing = nullptr);

}  // namespace lexoconv::gaiji