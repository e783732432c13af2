// The drawing surface of the drawn (-T) gaiji fonts: a 64 x 64 one-bit
// surface on which single UTF-16 code units are drawn with the gothic face
// "ＭＳ ゴシック" at a character height of h pixels (its em h pixels high,
// as wide as asked, by default as high). Implemented with Win32
// GDI in glyph_canvas_win32.cpp and with FreeType and fontconfig (the named
// face, else a Japanese gothic face, with per-character fallback) in
// glyph_canvas_posix.cpp.
//
// Contract of both: clearCanvas sets every pixel to 0; drawCodeUnit puts the
// top-left corner of the character cell at (x, y) (the baseline lies the
// face's ascent below y), sets the pixels it inks to 1, clips at the edges;
// readCanvas gives 64 rows top to bottom, 8 bytes each, MSB leftmost.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace lexoconv::gaiji {

inline constexpr int kCanvasSize = 64;
inline constexpr int kCanvasRowBytes = kCanvasSize / 8;
using CanvasBits = std::array<std::uint8_t, kCanvasRowBytes * kCanvasSize>;

// The face asked for by name (Shift_JIS on Windows): full-width "ＭＳ", an
// ASCII space, "ゴシック".
inline constexpr const char* kGaijiFaceName = "ＭＳ ゴシック";

struct CanvasState;  // the platform's device context, bitmap and faces

struct GlyphCanvas {
    CanvasState* state = nullptr;
    GlyphCanvas() = default;
    GlyphCanvas(const GlyphCanvas&) = delete;
    GlyphCanvas& operator=(const GlyphCanvas&) = delete;
    ~GlyphCanvas();  // closeCanvas
};

// Creates the surface and finds the face; false when it cannot draw
// (nothing is left open then): a library below is missing, or no face at all
// can be found to draw with.
bool openCanvas(GlyphCanvas& canvas);
// A shared library the canvas loads when it first draws, by the name it is
// loaded by, and the Debian package that installs it.
struct DrawingLibrary {
    const char* soname;
    const char* package;
};
// After a failed openCanvas: the library that could not be loaded (or lacks
// a function the canvas calls), nullptr when none is missing (then no face
// was found). Always nullptr on Windows, whose GDI is part of the system.
const DrawingLibrary* missingDrawingLibrary();
// After a failed openCanvas with no library missing: the Debian package that
// installs a face to draw with (IPAGothic's). Empty on Windows, where GDI
// always finds a face.
const char* gaijiFacePackage();
// Makes the face of character height h the current one. A width other than
// 0 (the face's own proportions, an em as wide as high) draws its glyphs as
// for an em that many pixels wide: condensed below the height, widened above
// it. What a size needs is made once and kept until releaseCanvasHeight.
void selectCanvasHeight(GlyphCanvas& canvas, int height, int width = 0);
// Releases what the sizes selected since the last release hold (selecting
// back what the context had before).
void releaseCanvasHeight(GlyphCanvas& canvas);
void clearCanvas(GlyphCanvas& canvas);
void drawCodeUnit(GlyphCanvas& canvas, int x, int y, char16_t unit);
void readCanvas(GlyphCanvas& canvas, CanvasBits& bits);
// Releases the current face, the surface and the context; safe to repeat.
void closeCanvas(GlyphCanvas& canvas);
// The family name of the face that draws (UTF-8), for diagnostics.
std::string canvasFaceName(const GlyphCanvas& canvas);

}  // namespace lexoconv::gaiji