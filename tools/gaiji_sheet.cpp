// lexoconv-gaiji-sheet FONTFILE OUT.png: draws every glyph of a book's gaiji
// font file (GAI16H00 ... GAI48F00) as a grid labelled with the glyphs' codes,
// so that a book's special characters can be checked at a glance. Reads the
// font's header and glyphs by the placement rule; writes one RGB PNG.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "book/byte_order.h"
#include "gaiji/gaiji_font.h"

using namespace lexoconv;

namespace {

// A 3 x 5 pixel font for the labels: hex digits, '-', 'x' and ' '.
struct TinyChar {
    char c;
    // Top row first; '1' is an inked pixel.
    std::array<const char*, 5> rows;
};
// Letters are there as capitals only, which hex4 matches with %04X. A character without an entry,
// such as the space, is drawn as a gap.
constexpr TinyChar kTinyFont[] = {
    {'0', {"111", "101", "101", "101", "111"}}, {'1', {"010", "110", "010", "010", "111"}},
    {'2', {"111", "001", "111", "100", "111"}}, {'3', {"111", "001", "111", "001", "111"}},
    {'4', {"101", "101", "111", "001", "001"}}, {'5', {"111", "100", "111", "001", "111"}},
    {'6', {"111", "100", "111", "101", "111"}}, {'7', {"111", "001", "001", "001", "001"}},
    {'8', {"111", "101", "111", "101", "111"}}, {'9', {"111", "101", "111", "001", "111"}},
    {'A', {"010", "101", "111", "101", "101"}}, {'B', {"110", "101", "110", "101", "110"}},
    {'C', {"011", "100", "100", "100", "011"}}, {'D', {"110", "101", "101", "101", "110"}},
    {'E', {"111", "100", "111", "100", "111"}}, {'F', {"111", "100", "111", "100", "100"}},
    {'-', {"000", "000", "111", "000", "000"}}, {'x', {"000", "101", "010", "101", "000"}},
};

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kInk = {0, 0, 0};
constexpr Rgb kCell = {226, 234, 246};     // the glyph's whole box
constexpr Rgb kMissing = {250, 205, 205};  // a glyph the file does not hold
constexpr Rgb kLabel = {70, 70, 70};
constexpr Rgb kBoldLabel = {170, 40, 40};  // codes of a second run (bold forms)

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGB rows
    // Every byte starts at 255, so the sheet is white where nothing is drawn.
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h * 3), 255) {}
    void set(int x, int y, Rgb c) {
        // Pixels outside the picture are dropped, so text or a box that runs over the edge is
        // clipped instead of writing past the vector.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = &pixels[static_cast<size_t>((y * width + x) * 3)];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    void fill(int x, int y, int w, int h, Rgb c) {
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) set(x + i, y + j, c);
        }
    }
};

void drawText(Image& image, int x, int y, int scale, const std::string& text, Rgb colour) {
    for (char c : text) {
        for (const TinyChar& tiny : kTinyFont) {
            if (tiny.c != c) continue;
            for (int row = 0; row < 5; ++row) {
                for (int column = 0; column < 3; ++column) {
                    if (tiny.rows[static_cast<size_t>(row)][column] == '1') {
                        image.fill(x + column * scale, y + row * scale, scale, scale, colour);
                    }
                }
            }
        }
        // Three columns and one of space, taken by unknown characters as well: at scale 2 the
        // characters of a code start 8 pixels apart.
        x += 4 * scale;
    }
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

bool writePng(const Image& image, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so all
    // later failures clean up here. The null test comes first because png_jmpbuf needs a valid
    // png; when png is null, info is null too.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Rows lie end to end without padding, width * 3 bytes each.
        png_write_row(png, image.pixels.data() + static_cast<size_t>(y * image.width * 3));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // fclose writes out what is still buffered, so a full disk may show only here.
    return std::fclose(file) == 0;
}

// The glyph size of a font whose header has no width or height: from the
// name GAInnH00 (half width) or GAInnF00 (full width).
bool sizeFromName(const std::string& path, int& width, int& height) {
    // Without a separator find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // name.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    int h = 0;
    char kind = 0;
    if (std::sscanf(name.c_str(), "GAI%2d%c00", &h, &kind) != 2 && std::sscanf(name.c_str(), "gai%2d%c00", &h, &kind) != 2) {
        return false;
    }
    height = h;
    // Widths are rounded up to whole bytes, as the glyph rows are stored: GAI16H00 gives 8,
    // GAI24H00 gives 12 and so 16, GAI30F00 gives 32, GAI48F00 stays 48.
    width = (kind == 'H' || kind == 'h') ? (h / 2 + 7) / 8 * 8 : (h + 7) / 8 * 8;
    return h > 0;
}

constexpr const char* kUsage =
    "usage: lexoconv-gaiji-sheet FONTFILE OUT.png\n"
    "Draws every glyph of a gaiji font file of a book (GAI16H00 ... GAI48F00 in\n"
    "its GAIJI folder) as a PNG grid, each glyph under its code.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This also covers the header fields at bytes 8 to 13, which are read below without further
    // checks.
    if (file.size() < 2048) {
        std::fprintf(stderr, "%s: shorter than a gaiji font header\n", argv[1]);
        return 1;
    }
    // Going through unsigned char keeps bytes from 0x80 up from turning negative where char is
    // signed.
    auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(file[i])); };
    int glyphWidth = static_cast<int>(byte(8));
    int glyphHeight = static_cast<int>(byte(9));
    unsigned start = book::readBE16(file.data() + 10);
    int count = book::readBE16(file.data() + 12);
    // If either size is 0, both are taken from the file name, even when the header gives the
    // other.
    if ((glyphWidth == 0 || glyphHeight == 0) && !sizeFromName(argv[1], glyphWidth, glyphHeight)) {
        std::fprintf(stderr, "%s: the header gives no glyph size\n", argv[1]);
        return 1;
    }
    // glyphHeight is above 0 by now, from the header or from sizeFromName, so the scale below can
    // divide by it.
    if (glyphHeight > 64 || glyphWidth > 64 || !gaiji::isValidStartCode(static_cast<std::uint16_t>(start))) {
        std::fprintf(stderr, "%s: not a gaiji font (size %dx%d, start %04X)\n", argv[1], glyphWidth, glyphHeight, start);
        return 1;
    }
    // A 24 x 24 glyph takes 3 bytes a row and 72 in all. The box drawn spans whole bytes, so a
    // width of 12 gives a box of 16 with the padding bits shown.
    int rowBytes = (glyphWidth + 7) / 8;
    auto length = static_cast<size_t>(glyphHeight * rowBytes);
    int boxWidth = rowBytes * 8;

    // Layout: 16 glyphs a row, each under its code; pixels scaled up so that
    // a glyph stands at least 64 screen pixels high.
    constexpr int kColumns = 16;
    constexpr int kLabelScale = 2;
    constexpr int kLabelHeight = 5 * kLabelScale;
    // Four characters of 4 columns less the gap after the last: 4 * 4 * 2 - 2 = 30 pixels.
    constexpr int kLabelWidth = 4 * 4 * kLabelScale - kLabelScale;
    // Rounds up: height 16 gives 4 (64 pixels), 24 gives 3 (72), 48 gives 2 (96).
    int scale = std::max(1, (64 + glyphHeight - 1) / glyphHeight);
    // A narrow glyph must not let neighbouring labels touch, so the cell is at least as wide as a
    // label; 10 pixels separate the cells.
    int cellWidth = std::max(boxWidth * scale, kLabelWidth) + 10;
    int cellHeight = kLabelHeight + 4 + glyphHeight * scale + 10;
    // A font with no glyphs still gets one empty row.
    int rows = std::max(1, (count + kColumns - 1) / kColumns);
    int titleHeight = kLabelHeight * 2 + 12;
    Image image(kColumns * cellWidth + 10, titleHeight + rows * cellHeight + 6);

    // Title: first and last code, the count, the glyph size in pixels.
    unsigned last = count > 0 ? gaiji::glyphCode(static_cast<std::uint16_t>(start), count - 1) : start;
    drawText(image, 8, 6, kLabelScale * 2, hex4(start) + "-" + hex4(last), kInk);
    char size[32];
    std::snprintf(size, sizeof size, "%d  %dx%d", count, glyphWidth, glyphHeight);
    // The code range is 9 characters long; starting at the 11th character width leaves two blank
    // ones between it and the size.
    drawText(image, 8 + 11 * 4 * kLabelScale * 2, 6, kLabelScale * 2, size, kLabel);

    // A half-width font of two equal runs holds the bold forms (-g) in the
    // second one; its codes are labelled in red.
    bool halfWidth = glyphWidth < glyphHeight;
    // A half-width font of 400 glyphs gets runs of 200, so glyph 200 is the first with a red
    // label. With an odd count, or fewer than 306 glyphs, runLength equals count and no label
    // turns red.
    int runLength = halfWidth && count % 2 == 0 && count >= 306 ? count / 2 : count;
    for (int k = 0; k < count; ++k) {
        // % and * bind alike from the left, so this is (k % 16) * cellWidth: glyph 18 stands in
        // column 2 of row 1.
        int x = 8 + k % kColumns * cellWidth;
        int y = titleHeight + k / kColumns * cellHeight;
        unsigned code = gaiji::glyphCode(static_cast<std::uint16_t>(start), k);
        drawText(image, x, y, kLabelScale, hex4(code), k >= runLength ? kBoldLabel : kLabel);
        int top = y + kLabelHeight + 4;
        auto offset = static_cast<size_t>(gaiji::glyphOffset(k, length));
        // byte() checks no bounds, so the pixel loop relies on this test. In a file cut short, a
        // glyph not wholly there keeps its label and gets a box in the missing colour, so the grid
        // still shows the full count.
        bool held = offset + length <= file.size();
        // The box is filled first because the ink goes over it.
        image.fill(x, top, boxWidth * scale, glyphHeight * scale, held ? kCell : kMissing);
        if (!held) continue;
        for (int row = 0; row < glyphHeight; ++row) {
            for (int column = 0; column < boxWidth; ++column) {
                unsigned bits = byte(offset + static_cast<size_t>(row * rowBytes + column / 8));
                // The highest bit is the leftmost pixel: column 10 is read from the row's second
                // byte with mask 0x20.
                if (bits & (0x80u >> (column % 8))) {
                    image.fill(x + column * scale, top + row * scale, scale, scale, kInk);
                }
            }
        }
    }
    if (!writePng(image, argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
