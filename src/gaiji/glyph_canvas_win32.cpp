// The drawing surface of the drawn gaiji fonts on Windows: a memory device
// context with a 64 x 64 monochrome bitmap, white text on black in
// transparent mode, and the TrueType face "ＭＳ ゴシック" created per height
// with a negative (character) height, and an average character width where
// an em of another width is asked for. Results of the GDI calls are not
// examined: when the face is missing, the one GDI picks instead draws.
#ifdef _WIN32

#include <windows.h>

#include <string>

#include "book/block_file.h"
#include "gaiji/glyph_canvas.h"
#include "platform/platform.h"

namespace gaiji {

struct CanvasState {
    HDC context = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ replacedBitmap = nullptr;
    HFONT font = nullptr;
    HGDIOBJ replacedFont = nullptr;
    CanvasBits bits{};  // the readback buffer, also the bitmap's first bits
};

namespace {

void releaseFont(CanvasState& state) {
    if (state.font == nullptr) return;
    SelectObject(state.context, state.replacedFont);
    DeleteObject(state.font);
    state.font = nullptr;
    state.replacedFont = nullptr;
}

// Creates and selects the face at character height h and average character
// width `width` (0: the face's own), releasing the one before.
void selectFont(CanvasState& state, int height, int width) {
    releaseFont(state);
    // The face name goes in as UTF-16: the ANSI call would read it in the
    // system's code page and garble it on a Windows that is not Japanese.
    wchar_t face[LF_FACESIZE] = {};
    MultiByteToWideChar(CP_UTF8, 0, kGaijiFaceName, -1, face, LF_FACESIZE - 1);
    state.font = CreateFontW(-height, width, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
    state.replacedFont = SelectObject(state.context, state.font);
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
    selectFont(state, height, 0);
    if (width <= 0 || width == height) return;
    // GDI takes an average character width: the face's own at the height,
    // scaled as the em's width is to its height.
    TEXTMETRICW metrics = {};
    GetTextMetricsW(state.context, &metrics);
    int average = (metrics.tmAveCharWidth * width + height / 2) / height;
    selectFont(state, height, average > 0 ? average : 1);
}

void releaseCanvasHeight(GlyphCanvas& canvas) { releaseFont(*canvas.state); }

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
    releaseFont(*state);
    SelectObject(state->context, state->replacedBitmap);
    DeleteObject(state->bitmap);
    DeleteDC(state->context);
    delete state;
    canvas.state = nullptr;
}

std::string canvasFaceName(const GlyphCanvas& canvas) {
    if (canvas.state == nullptr || canvas.state->context == nullptr) return {};
    wchar_t name[LF_FACESIZE] = {};
    GetTextFaceW(canvas.state->context, LF_FACESIZE, name);
    char utf8[LF_FACESIZE * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, name, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);
    return utf8;
}

}  // namespace gaiji

#endif  // _WIN32
