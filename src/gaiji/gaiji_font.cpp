// Gaiji font header, glyph placement and code numbering; see gaiji_font.h.
#include "gaiji/gaiji_font.h"

#include <cstdio>
#include <cstring>

#include "book/byte_order.h"
#include "platform/platform.h"

namespace lexoconv::gaiji {

namespace {

// Byte offsets of the two header fields stored big-endian; the reader and the writer handle them
// apart from the plain copy of the record.
constexpr std::size_t kStartCodeOffset = 10;
constexpr std::size_t kGlyphCountOffset = 12;

// Bytes that remain before the glyph may start at offset.
std::int64_t placementGap(std::int64_t offset, std::size_t length) {
    // Ranges from 1 to 1024, never 0: at a multiple of 1024 a whole unit remains, so a glyph of up
    // to 1024 bytes gets no gap there.
    std::int64_t toBoundary = kGaijiUnitSize - offset % kGaijiUnitSize;
    // With 60-byte glyphs, 17 fill 1020 bytes of a unit; at offset 3068 only 4 bytes remain, so
    // the gap is 4 and the next glyph starts at 3072.
    return toBoundary < static_cast<std::int64_t>(length) ? toBoundary : 0;
}

}  // namespace

std::size_t readGaijiHeader(GaijiFontHeader& header, book::InputFile& in) {
    std::array<std::uint8_t, sizeof(GaijiFontHeader)> bytes{};
    std::size_t got = book::readBytes(in, bytes.data(), bytes.size());
    // Copies the two codes in file order as well; the next two assignments replace them with
    // host-order values.
    std::memcpy(&header, bytes.data(), bytes.size());
    header.startCode = book::readBE16(bytes.data() + kStartCodeOffset);
    header.glyphCount = book::readBE16(bytes.data() + kGlyphCountOffset);
    return got;
}

void writeGaijiHeader(const GaijiFontHeader& header, book::OutputFile& out) {
    std::array<std::uint8_t, sizeof(GaijiFontHeader)> bytes{};
    // Works on a copy, so the big-endian values put over it leave the caller's header in host
    // order.
    std::memcpy(bytes.data(), &header, bytes.size());
    book::putBE16(bytes.data() + kStartCodeOffset, header.startCode);
    book::putBE16(bytes.data() + kGlyphCountOffset, header.glyphCount);
    book::writeBytes(out, bytes.data(), bytes.size());
}

std::size_t readGlyph(std::uint8_t* glyph, std::size_t length, book::InputFile& in) {
    std::memset(glyph, 0, length);
    std::int64_t at = book::inputTell(in);
    // The gap depends on the absolute file position, so successive calls walk the font only if
    // each starts where the previous glyph ended.
    book::inputSeek(in, at + placementGap(at, length));
    return book::readBytes(in, glyph, length);
}

void writeGlyph(const std::uint8_t* glyph, std::size_t length, book::OutputFile& out) {
    static const std::uint8_t zeros[kGaijiUnitSize] = {};
    std::int64_t gap = placementGap(book::outputTell(out), length);
    if (gap > 0) book::writeBytes(out, zeros, static_cast<std::size_t>(gap));
    book::writeBytes(out, glyph, length);
}

std::int64_t glyphOffset(std::int64_t k, std::size_t length) {
    // The length must be 1 to 1024, or a division by zero follows. For 60 bytes a unit holds 17
    // glyphs, so glyph 17 lies at 2048 + 1024 = 3072, where writeGlyph puts it.
    std::int64_t perUnit = kGaijiUnitSize / static_cast<std::int64_t>(length);
    return kGaijiHeaderSize + k / perUnit * kGaijiUnitSize + k % perUnit * static_cast<std::int64_t>(length);
}

std::int64_t glyphsHeld(std::int64_t fileLength, std::size_t length) {
    std::int64_t perUnit = kGaijiUnitSize / static_cast<std::int64_t>(length);
    // A file of 3132 bytes with 60-byte glyphs has a body of 1084: one full unit of 17 and 60
    // bytes more, 18 glyphs. A glyph cut short at the end is not counted.
    std::int64_t body = fileLength - kGaijiHeaderSize;
    if (body <= 0) return 0;
    std::int64_t partial = body % kGaijiUnitSize / static_cast<std::int64_t>(length);
    if (partial > perUnit) partial = perUnit;
    return body / kGaijiUnitSize * perUnit + partial;
}

bool isValidStartCode(std::uint16_t startCode) {
    int row = startCode >> 8;
    int cell = startCode & 0xFF;
    return row >= 0xA1 && row <= 0xFE && cell >= 0x21 && cell <= 0x7E;
}

std::uint16_t glyphCode(std::uint16_t startCode, int k) {
    // Counts cells from the start code's row, so the carry moves to the next row: 0xA17E with k =
    // 1 gives q = 94, hence 0xA221. k must stay below codesFrom(startCode), or the row passes
    // 0xFE.
    int q = (startCode & 0xFF) - 0x21 + k;
    int row = (startCode >> 8) + q / kCellsPerRow;
    return static_cast<std::uint16_t>((row << 8) | (0x21 + q % kCellsPerRow));
}

int codesFrom(std::uint16_t startCode) {
    // Includes the start code itself: 8836 for 0xA121, 1 for 0xFE7E. Meaningful only for a code
    // that isValidStartCode accepts.
    return kGaijiCodeCount - (((startCode >> 8) - 0xA1) * kCellsPerRow + (startCode & 0xFF) - 0x21);
}

std::string halfwidthFontPath(const std::string& gaijiDir, int height) {
    char name[16];
    std::snprintf(name, sizeof name, "GAI%02dH00", height);
    return gaijiDir + platform::kSeparator + name;
}

std::string fullwidthFontPath(const std::string& gaijiDir, int height) {
    char name[16];
    std::snprintf(name, sizeof name, "GAI%02dF00", height);
    return gaijiDir + platform::kSeparator + name;
}

}  // namespace lexoconv::gaiji
