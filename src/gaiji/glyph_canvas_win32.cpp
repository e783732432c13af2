// The drawing surface of the drawn gaiji fonts on Windows: a memory device
// context with a 64 x 64 monochrome bitmap, white text on black in
// transparent mode, and the TrueType face "ＭＳ ゴシック" created with a
// negative (character) height, and an average character width where an em
// of another width is asked for; the fonts of a height are released with it.
// Results of the GDI calls are not examined: when the face is missing, the
// one GDI picks instead draws.
#ifdef _WIN32

#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "book/block_file.h"
#include "gaiji/glyph_canvas.h"
#include "platform/platform.h"

namespace lexoconv::gaiji {

struct CanvasState {
    HDC context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ replacedBitmap = nullptr;
    // The fonts made for the current height, by em height and width: kept
    // until the height is released, since the layout goes back and forth
    // between a few sizes.
    std::map<std::pair<int, int>, HFONT> fonts;
    HGDIOBJ replacedFont = nullptr;  // the context's own, selected back on release
    int referenceAverage = 0;  // the face's average character width at kReferenceEm, 0 until measured
    CanvasBits bits{};  // the readback buffer, also the bitmap's first bits
};

namespace {

// The em at which the face's average character width is measured: GDI gives
// it in whole pixels, which at the cell's size would be a tenth off.
constexpr int kReferenceEm = 1024;

void releaseFonts(CanvasState& state) {
    if (state.replacedFont != nullptr) SelectObject(state.context, state.replacedFont);
    for (auto& [size, font] : state.fonts) DeleteObject(font);
    state.fonts.clear();
    state.replacedFont = nullptr;
}

// The face at character height h and average character width `width` (0:
// the face's own).
HFONT createGothic(int height, int width) {
    // The face name goes in as UTF-16: the ANSI call would read it in the
    // system's code page and garble it on a Windows that is not Japanese.
    wchar_t face[LF_FACESIZE] = {};
    MultiByteToWideChar(CP_UTF8, 0, kGaijiFaceName, -1, face, LF_FACESIZE - 1);
    return CreateFontW(-height, width, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, 0, face);
}

// The font of an em height by width pixels, made when first asked for. GDI
// takes an average character width: the face's own for an em of that width,
// scaled from the one measured at the reference em.
HFONT fontFor(CanvasState& state, int height, int width) {
    auto known = state.fonts.find({height, width});
    if (known != state.fonts.end()) return known->second;
    HFONT font = nullptr;
    if (width == height) {
        font = createGothic(height, 0);
    } else {
        if (state.referenceAverage == 0) {
            HFONT reference = createGothic(kReferenceEm, 0);
            HGDIOBJ before = SelectObject(state.context, reference);
            TEXTMETRICW metrics = {};
            GetTextMetricsW(state.context, &metrics);
            SelectObject(state.context, before);
            DeleteObject(reference);
            state.referenceAverage = metrics.tmAveCharWidth > 0 ? metrics.tmAveCharWidth : kReferenceEm / 2;
        }
        int average = (state.referenceAverage * width + kReferenceEm / 2) / kReferenceEm;
        font = createGothic(height, average > 0 ? average : 1);
    }
    state.fonts.emplace(std::pair(height, width), font);
    return font;
}

}  // namespace

GlyphCanvas::~GlyphCanvas() { closeCanvas(*this); }

bool openCanvas(GlyphCanvas& canvas) {
    closeCanvas(canvas);
    auto* state = new CanvasState;
    canvas.state = state;
    state->context = CreateCompatibleDC(nullptr);
    state->bitmap = CreateBitmap(kCanvasSize, kCanvasSize, 1, 1, state->bits.data());
    state->replacedBitmap = SelectObject(state->context, state->bitmap);
    SetTextColor(state->context, RGB(255, 255, 255));
    SetBkColor(state->context, RGB(0, 0, 0));
    SetBkMode(state->context, TRANSPARENT);
    return true;
}

void selectCanvasHeight(GlyphCanvas& canvas, int height, int width) {
    CanvasState& state = *canvas.state;
    HGDIOBJ before = SelectObject(state.context, fontFor(state, height, width > 0 ? width : height));
    if (state.replacedFont == nullptr) state.replacedFont = before;
}

void releaseCanvasHeight(GlyphCanvas& canvas) { releaseFonts(*canvas.state); }

void clearCanvas(GlyphCanvas& canvas) {
    PatBlt(canvas.state->context, 0, 0, kCanvasSize, kCanvasSize, BLACKNESS);
}

void drawCodeUnit(GlyphCanvas& canvas, int x, int y, char16_t unit) {
    wchar_t text = static_cast<wchar_t>(unit);
    TextOutW(canvas.state->context, x, y, &text, 1);
}

void readCanvas(GlyphCanvas& canvas, CanvasBits& bits) {
    CanvasState& state = *canvas.state;
    GetBitmapBits(state.bitmap, static_cast<LONG>(state.bits.size()), state.bits.data());
    bits = state.bits;
}

void closeCanvas(GlyphCanvas& canvas) {
    CanvasState* state = canvas.state;
    if (state == nullptr) return;
    releaseFonts(*state);
    SelectObject(state->context, state->replacedBitmap);
    DeleteObject(state->bitmap);
    DeleteDC(state->context);
    delete state;
    canvas.state = nullptr;
}

const DrawingLibrary* missingDrawingLibrary() { return nullptr; }

const char* gaijiFacePackage() { return ""; }

std::string canvasFaceName(const GlyphCanvas& canvas) {
    if (canvas.state == nullptr || canvas.state->context == nullptr) return {};
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(canvas.state->context, LF_FACESIZE, name);
    char utf8[LF_FACESIZE * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
    return utf8;
}

}  // namespace lexoconv::gaiji
#endif  // _WIN32
