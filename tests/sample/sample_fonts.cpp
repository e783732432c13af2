// The sample tree's FONTDATA: half-width and full-width gaiji fonts with a
// 2048-byte header, and the headerless Shift_JIS CHR fonts.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "book/byte_order.h"
#include "sample/sample_builder.h"

using namespace lexoconv;

namespace lexoconv::sample {

namespace {

constexpr int kChrSkippedGlyphs = 1418;  // cells 0x8140 .. 0x889E

// The leftmost pixel is the high bit. With two bytes a row, x = 11 sets bit 0x10 of the row's
// second byte. The OR keeps pixels already set.
void setPixel(std::string& glyph, int row, int rowBytes, int x) {
    glyph[static_cast<std::size_t>(row * rowBytes + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
}

}  // namespace

// The low byte of k opens row 0 and the next byte opens row 1, so glyphs differ for k up to 65535:
// k = 300 stores 2C and 01. The sides start at row 2 to leave those bytes intact, and the bottom
// row closes the frame.
std::string sampleGlyph(int k, int height, int rowBytes, int drawnWidth) {
    std::string glyph(static_cast<std::size_t>(height * rowBytes), '\0');
    glyph[0] = static_cast<char>(k & 0xFF);
    glyph[static_cast<std::size_t>(rowBytes)] = static_cast<char>((k >> 8) & 0xFF);
    for (int row = 2; row < height - 1; ++row) {
        setPixel(glyph, row, rowBytes, 0);
        setPixel(glyph, row, rowBytes, drawnWidth - 1);
    }
    for (int x = 0; x < drawnWidth; ++x) setPixel(glyph, height - 1, rowBytes, x);
    return glyph;
}

std::string gaijiFontBytes(int height, int drawnWidth, int glyphCount) {
    int rowBytes = (drawnWidth + 7) / 8;
    std::string bytes(2048, '\0');
    bytes[8] = static_cast<char>(8 * rowBytes);
    bytes[9] = static_cast<char>(height);
    book::putBE16(bytes.data() + 10, 0xA121);
    book::putBE16(bytes.data() + 12, static_cast<std::uint16_t>(glyphCount));
    std::size_t length = static_cast<std::size_t>(height * rowBytes);
    for (int k = 0; k < glyphCount; ++k) {
        // On a unit boundary room is the full 1024, so nothing is padded. After 21 glyphs of 48
        // bytes it is 16, and 16 zeros push the next glyph into a new unit. A glyph must not be
        // longer than 1024 bytes.
        std::size_t room = 1024 - bytes.size() % 1024;
        if (room < length) bytes.append(room, '\0');
        bytes += sampleGlyph(k, height, rowBytes, drawnWidth);
    }
    return bytes;
}

// The row size is not rounded up, so height must be a multiple of 8, as 16 and 24 are.
std::string chrFontBytes(int height, int glyphCount) {
    int rowBytes = height / 8;
    std::string bytes;
    std::string full(static_cast<std::size_t>(height * rowBytes), '\xFF');
    for (int j = 0; j < kChrSkippedGlyphs; ++j) bytes += full;  // never carried over
    for (int j = 0; j < glyphCount; ++j) bytes += sampleGlyph(j, height, rowBytes, height);
    return bytes;
}

// A failure to create the directory is not reported here. The first file that cannot be written
// ends the work with false, and files written before it stay.
bool writeFonts(const SampleBook& book, const std::string& sourceDir, std::string& error) {
    std::filesystem::path dir = std::filesystem::path(sourceDir) / "FONTDATA";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    char name[32];
    for (int height : {16, 24, 30, 48}) {
        // Names give width, then height, so height 16 makes GAI08X16.FNT here and GAI16X16.FNT
        // below.
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", height / 2, height);
        if (book.writeHalfwidthFonts &&
            !writeSampleFile((dir / name).string(), gaijiFontBytes(height, height / 2, book.halfWidthGlyphs), error)) {
            return false;
        }
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", height, height);
        if (!writeSampleFile((dir / name).string(), gaijiFontBytes(height, height, book.fullWidthGlyphs), error)) return false;
    }
    for (int height : {16, 24}) {
        // Only the extension's case follows upperCaseNames.
        std::snprintf(name, sizeof name, book.upperCaseNames ? "CHR%dX%d.FNT" : "CHR%dX%d.fnt", height, height);
        if (!writeSampleFile((dir / name).string(), chrFontBytes(height, book.chrGlyphs), error)) return false;
    }
    return true;
}

}  // namespace lexoconv::sample
