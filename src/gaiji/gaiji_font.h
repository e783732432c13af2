// The book's gaiji font files (GAI16H00 ... GAI48F00): the 2048-byte header,
// the glyph placement rule, gaiji code numbering and the half-width size
// table shared by the fonts taken from the disc and the fonts drawn with -T.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "book/block_file.h"

namespace lexoconv::gaiji {

// GaijiFontHeader, bytes 0-2047 of every gaiji font file:
//
//   offset  size  meaning
//   0       1     first byte (1 in drawn fonts, 0 in CHR fonts, else as the disc's)
//   1       7     not used here
//   8       1     glyph width in pixels: bytes per glyph row * 8
//   9       1     glyph height in pixels
//   10      2     start code, big-endian: the gaiji code of the first glyph
//   12      2     glyph count, big-endian
//   14      2034  not used here
//
// In memory the start code and the count are in host order; the reader and
// the writer convert exactly these two fields.
struct GaijiFontHeader {
    std::uint8_t firstByte = 0;
    std::array<std::uint8_t, 7> reserved1{};
    std::uint8_t glyphWidth = 0;
    std::uint8_t glyphHeight = 0;
    std::uint16_t startCode = 0;
    std::uint16_t glyphCount = 0;
    std::array<std::uint8_t, 2034> reserved2{};
};
static_assert(sizeof(GaijiFontHeader) == 2048);

inline constexpr std::int64_t kGaijiHeaderSize = 2048;
// A glyph never crosses a multiple of this many bytes of the file.
inline constexpr std::int64_t kGaijiUnitSize = 1024;
inline constexpr std::uint16_t kFirstGaijiCode = 0xA121;
// Gaiji codes have rows 0xA1-0xFE and cells 0x21-0x7E: 94 x 94 codes.
inline constexpr int kCellsPerRow = 94;
inline constexpr int kGaijiCodeCount = 94 * 94;

// Reads 2048 bytes at the current position; bytes the file does not hold
// stay 0. Returns the number of bytes read.
std::size_t readGaijiHeader(GaijiFontHeader& header, book::InputFile& in);
// Writes the header as 2048 bytes at the current position, the start code
// and the count big-endian; the record itself is not changed.
void writeGaijiHeader(const GaijiFontHeader& header, book::OutputFile& out);

// Glyph placement rule: before a glyph of length bytes, when fewer than
// length bytes remain to the next multiple of 1024 (a full 1024 at a multiple
// itself), readGlyph skips and writeGlyph zero-fills up to it.
// readGlyph clears the buffer first, so what the file does not hold is blank;
// it returns the number of glyph bytes the file held.
std::size_t readGlyph(std::uint8_t* glyph, std::size_t length, book::InputFile& in);
void writeGlyph(const std::uint8_t* glyph, std::size_t length, book::OutputFile& out);
// File offset of glyph k (from 0) of a font with glyphs of length bytes.
std::int64_t glyphOffset(std::int64_t k, std::size_t length);
// How many whole glyphs a font file of fileLength bytes holds.
std::int64_t glyphsHeld(std::int64_t fileLength, std::size_t length);

// Whether a start code can number a font: row 0xA1-0xFE, cell 0x21-0x7E.
bool isValidStartCode(std::uint16_t startCode);
// The code of glyph k of a font that starts at startCode (a valid one),
// counting 94 cells per row. Glyph 0 of 0xA121 is 0xA121, glyph 94 0xA221.
std::uint16_t glyphCode(std::uint16_t startCode, int k);
// How many glyphs can follow startCode before the code space ends.
int codesFrom(std::uint16_t startCode);

// One row of the half-width size table; heights in the order 16, 24, 30, 48.
struct HalfwidthSize {
    int height;     // h
    int widthDrawn; // w = h / 2
    int rowBytes;   // d = ceil(w / 8)
    int glyphBytes; // L = h * d
};
inline constexpr std::array<HalfwidthSize, 4> kHalfwidthSizes = {{
    {16, 8, 1, 16},
    {24, 12, 2, 48},
    {30, 15, 2, 60},
    {48, 24, 3, 144},
}};
// The largest half-width glyph, for fixed buffers.
inline constexpr std::size_t kMaxHalfwidthGlyphBytes = 144;

// "<gaijiDir>/GAI16H00" and "<gaijiDir>/GAI16F00" for height 16 and so on.
std::string halfwidthFontPath(const std::string& gaijiDir, int height);
std::string fullwidthFontPath(const std::string& gaijiDir, int height);

// The gaiji progress line, shared by every gaiji stage.
inline constexpr const char* kGaijiProgressLabel = "外字を変換中... ";

}  // namespace lexoconv::gaiji