// The drawing surface of the drawn gaiji fonts on POSIX systems: FreeType
// renders monochrome glyphs into a 64 x 64 one-bit surface, fontconfig finds
// the faces. The face is "ＭＳ ゴシック" when one of that name is installed,
// else a Japanese gothic face; a character that face lacks is drawn by the
// first face of fontconfig's sorted fallback list that has it. Metrics follow
// GDI: the height is the em height, the baseline lies the face's Windows
// ascent (OS/2 usWinAscent, scaled to the pixel size) below the cell's top.
#ifndef _WIN32

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gaiji/glyph_canvas.h"

namespace lexoconv::gaiji {

namespace {

// FreeType and fontconfig are loaded when -T first draws, not linked in:
// with what they pull in (expat, PNG, Brotli, zlib) they would add about two
// milliseconds to the start of every run.
#define LEXOCONV_FONT_FUNCTIONS(X) \
    X(freetype, FT_Init_FreeType) \
    X(freetype, FT_Done_FreeType) \
    X(freetype, FT_New_Face) \
    X(freetype, FT_Done_Face) \
    X(freetype, FT_Set_Pixel_Sizes) \
    X(freetype, FT_New_Size) \
    X(freetype, FT_Activate_Size) \
    X(freetype, FT_Get_Char_Index) \
    X(freetype, FT_Load_Char) \
    X(freetype, FT_Get_Sfnt_Table) \
    X(fontconfig, FcInitLoadConfigAndFonts) \
    X(fontconfig, FcConfigDestroy) \
    X(fontconfig, FcConfigSubstitute) \
    X(fontconfig, FcDefaultSubstitute) \
    X(fontconfig, FcFontList) \
    X(fontconfig, FcFontSetDestroy) \
    X(fontconfig, FcFontSort) \
    X(fontconfig, FcCharSetHasChar) \
    X(fontconfig, FcLangSetHasLang) \
    X(fontconfig, FcObjectSetBuild) \
    X(fontconfig, FcObjectSetDestroy) \
    X(fontconfig, FcPatternAddBool) \
    X(fontconfig, FcPatternAddString) \
    X(fontconfig, FcPatternCreate) \
    X(fontconfig, FcPatternDestroy) \
    X(fontconfig, FcPatternGetCharSet) \
    X(fontconfig, FcPatternGetInteger) \
    X(fontconfig, FcPatternGetLangSet) \
    X(fontconfig, FcPatternGetString)

struct FontFunctions {
#define LEXOCONV_FONT_POINTER(library, name) decltype(&::name) name = nullptr;
    LEXOCONV_FONT_FUNCTIONS(LEXOCONV_FONT_POINTER)
#undef LEXOCONV_FONT_POINTER
};

// Named as the first column of the table above, for its macros.
constexpr DrawingLibrary freetypeLibrary{"libfreetype.so.6", "libfreetype6"};
constexpr DrawingLibrary fontconfigLibrary{"libfontconfig.so.1", "libfontconfig1"};

struct LoadedFunctions {
    const FontFunctions* functions = nullptr;  // nullptr when a library is missing
    const DrawingLibrary* missing = nullptr;
};

// The functions, loaded on the first call, by the libraries' ABI names.
const LoadedFunctions& loadFontFunctions() {
    static const LoadedFunctions loaded = [] {
        LoadedFunctions result;
        void* freetype = dlopen(freetypeLibrary.soname, RTLD_NOW | RTLD_LOCAL);
        void* fontconfig = dlopen(fontconfigLibrary.soname, RTLD_NOW | RTLD_LOCAL);
        if (freetype == nullptr || fontconfig == nullptr) {
            result.missing = freetype == nullptr ? &freetypeLibrary : &fontconfigLibrary;
            return result;
        }
        static FontFunctions functions;
#define LEXOCONV_FONT_LOAD(library, name)                                        \
    functions.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    if (functions.name == nullptr && result.missing == nullptr) result.missing = &library##Library;
        LEXOCONV_FONT_FUNCTIONS(LEXOCONV_FONT_LOAD)
#undef LEXOCONV_FONT_LOAD
        if (result.missing == nullptr) result.functions = &functions;
        return result;
    }();
    return loaded;
}

const FontFunctions* fontApi = nullptr;  // set by openCanvas before any other use

// Faces tried, in order, when none is named "ＭＳ ゴシック": gothic faces
// with Japanese glyphs that Linux distributions ship.
constexpr const char* kGothicFamilies[] = {
    "MS Gothic", "IPAGothic", "IPAexGothic", "Noto Sans Mono CJK JP", "Noto Sans CJK JP",
    "Source Han Sans JP", "TakaoGothic", "VL Gothic", "Droid Sans Japanese",
};

// A face and its sizes, each an em of height by width pixels. A size once
// made is kept (the face releases them): making one runs the face's hinting
// set-up, which would otherwise cost the most of drawing a glyph at a size
// met before.
struct Face {
    FT_Face face = nullptr;
    std::map<std::pair<int, int>, FT_Size> sizes;
    std::pair<int, int> active{0, 0};
};

}  // namespace

struct CanvasState {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    FcFontSet* fallbacks = nullptr;  // sorted by fontconfig, best first
    Face primary;
    std::string family;
    std::map<int, Face> fallbackFaces;       // by index in fallbacks
    std::map<char16_t, Face*> faceForUnit;   // resolved per code unit
    int height = 0;
    int width = 0;  // of the em, in pixels
    int ascent = 0;
    CanvasBits bits{};
};

namespace {

std::string patternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (fontApi->FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || value == nullptr) return {};
    return reinterpret_cast<const char*>(value);
}

bool openFace(CanvasState& state, FcPattern* font, Face& face) {
    std::string file = patternString(font, FC_FILE);
    if (file.empty()) return false;
    int index = 0;
    fontApi->FcPatternGetInteger(font, FC_INDEX, 0, &index);
    if (fontApi->FT_New_Face(state.library, file.c_str(), index, &face.face) != 0) {
        face.face = nullptr;
        return false;
    }
    if (!FT_IS_SCALABLE(face.face)) {
        fontApi->FT_Done_Face(face.face);
        face.face = nullptr;
        return false;
    }
    return true;
}

// The first installed scalable face whose family is exactly `family`.
bool openFamily(CanvasState& state, const char* family) {
    FcPattern* pattern = fontApi->FcPatternCreate();
    fontApi->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    fontApi->FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = fontApi->FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, nullptr);
    FcFontSet* fonts = fontApi->FcFontList(state.config, pattern, objects);
    fontApi->FcObjectSetDestroy(objects);
    fontApi->FcPatternDestroy(pattern);
    bool found = false;
    for (int i = 0; fonts != nullptr && i < fonts->nfont && !found; ++i) {
        found = openFace(state, fonts->fonts[i], state.primary);
    }
    if (fonts != nullptr) fontApi->FcFontSetDestroy(fonts);
    if (found) state.family = family;
    return found;
}

// The sorted fallback list for Japanese text in the chosen family.
void sortFallbacks(CanvasState& state) {
    FcPattern* pattern = fontApi->FcPatternCreate();
    if (!state.family.empty()) {
        fontApi->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(state.family.c_str()));
    }
    fontApi->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    fontApi->FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    fontApi->FcConfigSubstitute(state.config, pattern, FcMatchPattern);
    fontApi->FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    state.fallbacks = fontApi->FcFontSort(state.config, pattern, FcTrue, nullptr, &result);
    fontApi->FcPatternDestroy(pattern);
}

bool coversJapanese(FcPattern* font) {
    FcLangSet* languages = nullptr;
    return fontApi->FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch &&
           fontApi->FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

// Makes the face's em height by width pixels.
bool sizeFace(Face& face, int height, int width) {
    std::pair<int, int> wanted{height, width};
    if (face.active == wanted) return true;
    auto known = face.sizes.find(wanted);
    if (known != face.sizes.end()) {
        if (fontApi->FT_Activate_Size(known->second) != 0) return false;
    } else {
        FT_Size size = nullptr;
        if (fontApi->FT_New_Size(face.face, &size) != 0) return false;
        if (fontApi->FT_Activate_Size(size) != 0 ||
            fontApi->FT_Set_Pixel_Sizes(face.face, static_cast<FT_UInt>(width), static_cast<FT_UInt>(height)) != 0) {
            return false;  // the size stays the face's, released with it
        }
        face.sizes.emplace(wanted, size);
    }
    face.active = wanted;
    return true;
}

// The face that draws unit: the chosen face when it has the character, else
// the first fallback that has it, else the chosen face (its missing glyph).
Face& faceFor(CanvasState& state, char16_t unit) {
    auto known = state.faceForUnit.find(unit);
    if (known != state.faceForUnit.end()) return *known->second;
    Face* chosen = &state.primary;
    if (fontApi->FT_Get_Char_Index(state.primary.face, unit) == 0 && state.fallbacks != nullptr) {
        for (int i = 0; i < state.fallbacks->nfont; ++i) {
            FcPattern* font = state.fallbacks->fonts[i];
            FcCharSet* charset = nullptr;
            if (fontApi->FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
                !fontApi->FcCharSetHasChar(charset, unit)) {
                continue;
            }
            auto [entry, fresh] = state.fallbackFaces.try_emplace(i);
            if (fresh && !openFace(state, font, entry->second)) entry->second.face = nullptr;
            if (entry->second.face != nullptr && fontApi->FT_Get_Char_Index(entry->second.face, unit) != 0) {
                chosen = &entry->second;
                break;
            }
        }
    }
    state.faceForUnit[unit] = chosen;
    return *chosen;
}

// GDI's ascent of a face at em height h: usWinAscent scaled and rounded.
int windowsAscent(FT_Face face, int height) {
    auto* os2 = static_cast<TT_OS2*>(fontApi->FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    long units = face->units_per_EM > 0 ? face->units_per_EM : 1;
    long ascent = os2 != nullptr && os2->version != 0xFFFF ? os2->usWinAscent : face->ascender;
    return static_cast<int>((2 * ascent * height + units) / (2 * units));
}

void setPixel(CanvasBits& bits, int x, int y) {
    if (x < 0 || y < 0 || x >= kCanvasSize || y >= kCanvasSize) return;
    bits[static_cast<std::size_t>(y * kCanvasRowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

}  // namespace

GlyphCanvas::~GlyphCanvas() { closeCanvas(*this); }

bool openCanvas(GlyphCanvas& canvas) {
    closeCanvas(canvas);
    fontApi = loadFontFunctions().functions;
    if (fontApi == nullptr) return false;
    auto* state = new CanvasState;
    canvas.state = state;
    state->config = fontApi->FcInitLoadConfigAndFonts();
    if (state->config == nullptr || fontApi->FT_Init_FreeType(&state->library) != 0) {
        state->library = nullptr;
        closeCanvas(canvas);
        return false;
    }
    bool found = openFamily(*state, kGaijiFaceName);
    for (const char* family : kGothicFamilies) {
        if (found) break;
        found = openFamily(*state, family);
    }
    sortFallbacks(*state);
    // No gothic face by name: the best face fontconfig offers that covers
    // Japanese, else the best face it offers at all.
    for (int pass = 0; pass < 2 && !found && state->fallbacks != nullptr; ++pass) {
        for (int i = 0; !found && i < state->fallbacks->nfont; ++i) {
            FcPattern* font = state->fallbacks->fonts[i];
            if (pass == 0 && !coversJapanese(font)) continue;
            found = openFace(*state, font, state->primary);
            if (found) state->family = patternString(font, FC_FAMILY);
        }
    }
    if (!found) {
        closeCanvas(canvas);
        return false;
    }
    return true;
}

void selectCanvasHeight(GlyphCanvas& canvas, int height, int width) {
    CanvasState& state = *canvas.state;
    state.height = height;
    state.width = width > 0 ? width : height;
    sizeFace(state.primary, height, state.width);
    state.ascent = windowsAscent(state.primary.face, height);
}

// Faces stay open for the next height; sizes change per height.
void releaseCanvasHeight(GlyphCanvas& canvas) { canvas.state->height = 0; }

void clearCanvas(GlyphCanvas& canvas) { canvas.state->bits.fill(0); }

void drawCodeUnit(GlyphCanvas& canvas, int x, int y, char16_t unit) {
    CanvasState& state = *canvas.state;
    Face& face = faceFor(state, unit);
    if (!sizeFace(face, state.height, state.width)) return;
    if (fontApi->FT_Load_Char(face.face, unit, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return;
    const FT_Bitmap& bitmap = face.face->glyph->bitmap;
    int left = x + face.face->glyph->bitmap_left;
    int top = y + state.ascent - face.face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (line[column / 8] & (0x80 >> (column % 8))) != 0
                                                               : line[column] >= 128;
            if (ink) setPixel(state.bits, left + static_cast<int>(column), top + static_cast<int>(row));
        }
    }
}

void readCanvas(GlyphCanvas& canvas, CanvasBits& bits) { bits = canvas.state->bits; }

void closeCanvas(GlyphCanvas& canvas) {
    CanvasState* state = canvas.state;
    if (state == nullptr) return;
    for (auto& [index, face] : state->fallbackFaces) {
        if (face.face != nullptr) fontApi->FT_Done_Face(face.face);
    }
    if (state->primary.face != nullptr) fontApi->FT_Done_Face(state->primary.face);
    if (state->library != nullptr) fontApi->FT_Done_FreeType(state->library);
    if (state->fallbacks != nullptr) fontApi->FcFontSetDestroy(state->fallbacks);
    if (state->config != nullptr) fontApi->FcConfigDestroy(state->config);
    delete state;
    canvas.state = nullptr;
}

const DrawingLibrary* missingDrawingLibrary() { return loadFontFunctions().missing; }

const char* gaijiFacePackage() { return "fonts-ipafont-gothic"; }

std::string canvasFaceName(const GlyphCanvas& canvas) {
    return canvas.state != nullptr ? canvas.state->family : std::string();
}

}  // namespace lexoconv::gaiji
#endif  // _WIN32
