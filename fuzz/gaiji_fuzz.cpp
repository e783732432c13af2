// Fuzzes the gaiji fonts made from the disc's fonts over an arbitrary
// source font. The input takes the place of one of the four half-width fonts
// (GAI08X16.FNT ... GAI24X48.FNT), of the full-width font of the same slot
// (copied for dictionaries 36 and 37) and of one of the two CHR fonts
// (dictionary 24); the other fonts are the sample builder's, whole.
//
// Header bytes 1 to 7 are not read by the program; the harness takes its
// choices from them:
//   byte 1  the slot (0-3: heights 16, 24, 30, 48; CHR: slot mod 2)
//   byte 2  bit 0: -g (bold run); bit 1: the input is the whole CHR font,
//           else it follows the 1418 glyphs a CHR font begins with
// Checked after a stage that returned: every half-width font ends right
// after the glyphs its header counts, placed by the 1024-byte rule; every
// copied font is its source byte for byte; every CHR font counts the
// source's glyphs past 1418 and holds them in whole 1024-byte units.
#include <algorithm>
#include <array>
#include <filesystem>

#include "book/block_file.h"
#include "fuzz_support.h"
#include "gaiji/source_gaiji.h"
#include "sample/sample_builder.h"

using namespace lexoconv;

namespace {

struct Size {
    int height, drawnWidth, rowBytes;
};
constexpr std::array<Size, 4> kHalfwidth = {{{16, 8, 1}, {24, 12, 2}, {30, 15, 2}, {48, 24, 3}}};
constexpr std::array<int, 2> kChrHeights = {16, 24};

std::string name(const char* format, int a, int b = 0) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::size_t expectedFontLength(std::size_t count, std::size_t glyphBytes) {
    if (count == 0) return 2048;
    const std::size_t perUnit = 1024 / glyphBytes;
    const std::size_t last = count - 1;
    return 2048 + (last / perUnit) * 1024 + (last % perUnit) * glyphBytes + glyphBytes;
}

void checkHalfwidth(const std::string& gaijiDir) {
    for (const Size& size : kHalfwidth) {
        std::string font = fuzz::readFile(gaijiDir + "/" + name("GAI%02dH00", size.height));
        if (font.size() < 2048) fuzz::finding("half-width font without its header");
        std::size_t count = book::readBE16(font.data() + 12);
        auto glyphBytes = static_cast<std::size_t>(size.height * size.rowBytes);
        if (font.size() != expectedFontLength(count, glyphBytes)) {
            fuzz::finding("half-width font of height " + std::to_string(size.height) + ": " +
                          std::to_string(font.size()) + " bytes for " + std::to_string(count) + " glyphs");
        }
    }
}

// A full-width copy is its source's header and the glyphs it counts, to the
// end of the 1024-byte unit of the last (or the source's end, when nearer).
void checkCopies(const std::string& gaijiDir, const std::array<std::string, 4>& sources) {
    for (std::size_t s = 0; s < 4; ++s) {
        int height = kHalfwidth[s].height;
        const std::string& source = sources[s];
        const std::size_t count = source.size() >= 14 ? book::readBE16(source.data() + 12) : 0;
        const auto glyphBytes = static_cast<std::size_t>(height * ((height + 7) / 8));
        const std::size_t unitEnd = (expectedFontLength(count, glyphBytes) + 1023) / 1024 * 1024;
        const std::size_t copied = count == 0 ? 2048 : std::min(source.size(), unitEnd);
        if (fuzz::readFile(gaijiDir + "/" + name("GAI%02dF00", height)) != source.substr(0, copied)) {
            fuzz::finding("full-width copy of height " + std::to_string(height) + " is not what its header counts");
        }
    }
}

void checkChr(const std::string& gaijiDir, const std::array<std::string, 2>& sources) {
    for (std::size_t s = 0; s < 2; ++s) {
        const int height = kChrHeights[s];
        const auto glyphBytes = static_cast<std::size_t>(height * height / 8);
        const std::size_t unitBytes = 1024 / glyphBytes * glyphBytes;
        std::string font = fuzz::readFile(gaijiDir + "/" + name("GAI%dF00", height));
        const std::size_t glyphs = sources[s].size() / glyphBytes - 1418;
        const std::size_t rest = sources[s].size() - 1418 * glyphBytes;
        const std::size_t units = (rest + unitBytes - 1) / unitBytes;
        if (font.size() != 2048 + units * 1024 ||
            book::readBE16(font.data() + 12) != (glyphs & 0xFFFF)) {
            fuzz::finding("CHR font of height " + std::to_string(height) + " does not hold its source's glyphs");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t slot = size > 1 ? data[1] % 4 : 0;
    const bool bold = size > 2 && (data[2] & 1);
    const bool wholeChr = size > 2 && (data[2] & 2);
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string src = fuzz::freshDir("gaiji-src");
    const std::string dest = fuzz::freshDir("gaiji-dest");
    std::filesystem::create_directories(src + "FONTDATA");
    std::array<std::string, 4> halfwidth, fullwidth;
    for (std::size_t s = 0; s < 4; ++s) {
        const Size& z = kHalfwidth[s];
        static const std::array<std::string, 4> wholeHalf = [] {
            std::array<std::string, 4> fonts;
            for (std::size_t k = 0; k < 4; ++k) {
                fonts[k] = sample::gaijiFontBytes(kHalfwidth[k].height, kHalfwidth[k].drawnWidth, 145);
            }
            return fonts;
        }();
        static const std::array<std::string, 4> wholeFull = [] {
            std::array<std::string, 4> fonts;
            for (std::size_t k = 0; k < 4; ++k) {
                fonts[k] = sample::gaijiFontBytes(kHalfwidth[k].height, kHalfwidth[k].height, 10);
            }
            return fonts;
        }();
        halfwidth[s] = s == slot ? input : wholeHalf[s];
        fullwidth[s] = s == slot ? input : wholeFull[s];
        fuzz::writeFile(src + "FONTDATA/" + name("GAI%02dX%02d.FNT", z.drawnWidth, z.height), halfwidth[s]);
        fuzz::writeFile(src + "FONTDATA/" + name("GAI%02dX%02d.FNT", z.height, z.height), fullwidth[s]);
    }
    std::array<std::string, 2> chr;
    for (std::size_t s = 0; s < 2; ++s) {
        const int height = kChrHeights[s];
        if (s == slot % 2) {
            chr[s] = wholeChr ? input : std::string(1418 * static_cast<std::size_t>(height * height / 8), '\0') + input;
        } else {
            chr[s] = sample::chrFontBytes(height, 20);
        }
        fuzz::writeFile(src + "FONTDATA/" + name("CHR%dX%d.fnt", height, height), chr[s]);
    }

    const run::RunSettings settings = fuzz::parseSettings(bold ? "g" : "", 37, src, dest);
    const std::string gaijiDir = run::bookFilesIn(dest, settings.bookName).gaijiDir;
    std::filesystem::create_directories(gaijiDir);

    if (!fuzz::runGuarded([&] { gaiji::convertHalfwidthGaiji(settings, gaijiDir, 0, 100); }).exited) checkHalfwidth(gaijiDir);
    if (!fuzz::runGuarded([&] { gaiji::copyFullwidthGaiji(settings, gaijiDir); }).exited) checkCopies(gaijiDir, fullwidth);
    if (!fuzz::runGuarded([&] { gaiji::convertChrGaiji(settings, gaijiDir, false); }).exited) checkChr(gaijiDir, chr);
    return 0;
}
