// Which face draws the drawn gaiji on POSIX systems, under fontconfig
// configurations made for each case from the fonts of the build packages.
#ifndef _WIN32

#include "gaiji/glyph_canvas.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>

#include "gaiji/rendered_gaiji.h"
#include "gaiji_fixtures.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

constexpr const char* kGothicDir = "/usr/share/fonts/opentype/ipafont-gothic";
constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

// A fontconfig configuration over the given directories, with an optional
// rule that renames a family as it is scanned.
std::string writeConfig(const testsupport::TempDir& dir, const std::vector<std::string>& fontDirs,
                        const std::string& renameFrom = {}, const std::string& renameTo = {}) {
    // as the system's configuration does, sans-serif stands for DejaVu Sans
    std::string text = "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                       "<alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n";
    for (const std::string& fontDir : fontDirs) text += "<dir>" + fontDir + "</dir>\n";
    text += "<cachedir>" + (dir / "cache") + "</cachedir>\n";
    if (!renameFrom.empty()) {
        text += "<match target=\"scan\"><test name=\"family\"><string>" + renameFrom +
                "</string></test><edit name=\"family\" mode=\"assign\"><string>" + renameTo +
                "</string></edit></match>\n";
    }
    text += "</fontconfig>\n";
    std::string path = dir / "fonts.conf";
    testsupport::writeFileBytes(path, text);
    return path;
}

struct Probe {
    std::string face;       // the family chosen, empty when none
    std::string inkByUnit;  // per entry of GaijiDrawTable at height 24: '#' ink, '.' blank
    std::vector<std::string> glyphs;  // per entry, the glyph's bytes
};

// Opens the canvas under the configuration in a child and reports the face
// and which entries come out with ink.
Probe probe(const std::string& config) {
    gaijitest::ChildResult run = gaijitest::runInChild([&] {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        gaiji::GlyphCanvas canvas;
        if (!gaiji::openCanvas(canvas)) return;
        std::string ink;
        std::string bytes;
        gaiji::selectCanvasHeight(canvas, 24);
        for (const gaiji::GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
            std::array<std::uint8_t, gaiji::kMaxHalfwidthGlyphBytes> glyph{};
            gaiji::renderGlyph(canvas, entry, gaiji::kHalfwidthSizes[1], glyph.data());
            bool any = false;
            for (size_t i = 0; i < 48; ++i) {
                any = any || glyph[i] != 0;
                bytes += static_cast<char>(glyph[i]);
            }
            ink += any ? '#' : '.';
        }
        std::printf("%s\n%s", gaiji::canvasFaceName(canvas).c_str(), ink.c_str());
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    });
    Probe result;
    size_t line = run.output.find('\n');
    if (run.exitCode == 0 && line != std::string::npos) {
        result.face = run.output.substr(0, line);
        result.inkByUnit = run.output.substr(line + 1, gaiji::kDrawnGlyphCount);
        for (size_t k = 0; k < gaiji::kDrawnGlyphCount; ++k) {
            result.glyphs.push_back(run.output.substr(line + 1 + gaiji::kDrawnGlyphCount + k * 48, 48));
        }
    }
    return result;
}

class FaceChoice : public testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::fileExists(kGothicDir) || !testsupport::fileExists(kDejaVuDir)) {
            GTEST_SKIP() << "needs fonts-ipafont-gothic and fonts-dejavu-core";
        }
    }
    testsupport::TempDir dir;
};

TEST_F(FaceChoice, TakesTheFaceNamedMsGothicWhenOneIsInstalled) {
    Probe named = probe(writeConfig(dir, {kGothicDir, kDejaVuDir}, "IPAPGothic", gaiji::kGaijiFaceName));
    EXPECT_EQ(named.face, gaiji::kGaijiFaceName);
}

TEST_F(FaceChoice, TakesAJapaneseGothicFaceOtherwise) {
    Probe gothic = probe(writeConfig(dir, {kGothicDir, kDejaVuDir}));
    EXPECT_EQ(gothic.face, "IPAGothic");
    // the characters the gothic face lacks come from the fallback: only the space is blank
    std::string expected(gaiji::kDrawnGlyphCount, '#');
    expected[19] = '.';
    EXPECT_EQ(gothic.inkByUnit, expected);
}

TEST_F(FaceChoice, DrawsWhatTheChosenFaceLacksWithAFallbackFace) {
    // The gothic face has neither U+0472 (entry 6) nor U+0287 (entry 14):
    // alone it draws its one missing-glyph box for both; with DejaVu
    // installed each is drawn as itself.
    Probe alone = probe(writeConfig(dir, {kGothicDir}));
    ASSERT_EQ(alone.face, "IPAGothic");
    ASSERT_EQ(alone.glyphs.size(), 153u);
    EXPECT_EQ(alone.glyphs[6], alone.glyphs[14]);
    testsupport::TempDir other;
    Probe withFallback = probe(writeConfig(other, {kGothicDir, kDejaVuDir}));
    ASSERT_EQ(withFallback.glyphs.size(), 153u);
    EXPECT_NE(withFallback.glyphs[6], withFallback.glyphs[14]);
    EXPECT_NE(withFallback.glyphs[6], alone.glyphs[6]);
    EXPECT_EQ(withFallback.glyphs[0], alone.glyphs[0]);  // æ is the gothic face's own
}

TEST_F(FaceChoice, TakesWhatFontconfigOffersWhenNoGothicFaceIsInstalled) {
    Probe any = probe(writeConfig(dir, {kDejaVuDir}));
    EXPECT_EQ(any.face, "DejaVu Sans");
    ASSERT_EQ(any.inkByUnit.size(), 153u);
    EXPECT_EQ(any.inkByUnit[0], '#');  // æ
}

TEST_F(FaceChoice, FindsNoFaceInAnEmptyConfiguration) {
    Probe none = probe(writeConfig(dir, {}));
    EXPECT_TRUE(none.face.empty());
}

// The lowest row with ink, -1 for none.
int lowestInkRow(const gaiji::CanvasBits& bits) {
    for (int row = gaiji::kCanvasSize - 1; row >= 0; --row) {
        for (int byte = 0; byte < gaiji::kCanvasRowBytes; ++byte) {
            if (bits[static_cast<size_t>(row * gaiji::kCanvasRowBytes + byte)] != 0) return row;
        }
    }
    return -1;
}

TEST(CanvasMetrics, PutTheBaselineTheWindowsAscentBelowTheCellTop) {
    // GDI's ascent of a TrueType face: OS/2 usWinAscent at the em height h.
    gaiji::GlyphCanvas canvas;
    ASSERT_TRUE(gaiji::openCanvas(canvas));
    if (gaiji::canvasFaceName(canvas) != "IPAGothic") GTEST_SKIP() << "drawn with " << gaiji::canvasFaceName(canvas);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, (std::string(kGothicDir) + "/ipag.ttf").c_str(), 0, &face), 0);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    for (int h : {16, 24, 30, 48}) {
        SCOPED_TRACE(h);
        long ascent = std::lround(static_cast<double>(os2->usWinAscent) * h / face->units_per_EM);
        // where the face puts the bottom of 'x' relative to its baseline
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(h)), 0);
        ASSERT_EQ(FT_Load_Char(face, 'x', FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME), 0);
        long bottomAboveBaseline = face->glyph->bitmap_top - static_cast<long>(face->glyph->bitmap.rows);
        gaiji::selectCanvasHeight(canvas, h);
        for (int y : {0, 5}) {
            gaiji::clearCanvas(canvas);
            gaiji::drawCodeUnit(canvas, 0, y, u'x');
            gaiji::CanvasBits bits{};
            gaiji::readCanvas(canvas, bits);
            EXPECT_EQ(lowestInkRow(bits), y + ascent - bottomAboveBaseline - 1);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(CanvasMetrics, DrawAnEmOfTheWidthAskedAtTheSameHeight) {
    // Narrower than high condenses the glyphs, wider widens them; 0 is the
    // face's own proportions again.
    gaiji::GlyphCanvas canvas;
    ASSERT_TRUE(gaiji::openCanvas(canvas));
    auto inkSize = [&](int width) {
        gaiji::selectCanvasHeight(canvas, 32, width);
        gaiji::clearCanvas(canvas);
        gaiji::drawCodeUnit(canvas, 0, 0, u'H');
        gaiji::CanvasBits bits{};
        gaiji::readCanvas(canvas, bits);
        int left = gaiji::kCanvasSize, right = -1, rows = 0;
        for (int y = 0; y < gaiji::kCanvasSize; ++y) {
            bool any = false;
            for (int x = 0; x < gaiji::kCanvasSize; ++x) {
                if ((bits[static_cast<size_t>(y * gaiji::kCanvasRowBytes + x / 8)] & (0x80 >> (x % 8))) == 0) continue;
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
            rows += any ? 1 : 0;
        }
        return std::pair(right - left + 1, rows);
    };
    auto [width, height] = inkSize(0);
    ASSERT_GT(width, 4);
    for (int em : {16, 64}) {
        SCOPED_TRACE(em);
        auto [condensed, rows] = inkSize(em);
        EXPECT_NEAR(condensed, width * em / 32, 1);
        EXPECT_EQ(rows, height);
    }
    EXPECT_EQ(inkSize(32), inkSize(0));
}

TEST(CanvasMetrics, ClearsToBlankAndClipsAtTheEdges) {
    gaiji::GlyphCanvas canvas;
    ASSERT_TRUE(gaiji::openCanvas(canvas));
    gaiji::selectCanvasHeight(canvas, 48);
    gaiji::CanvasBits bits{};
    // a character drawn wholly outside leaves the surface blank
    for (auto [x, y] : {std::pair{-100, 0}, std::pair{100, 0}, std::pair{0, 100}, std::pair{0, -100}, std::pair{-200, 300}}) {
        gaiji::clearCanvas(canvas);
        gaiji::drawCodeUnit(canvas, x, y, 0x25A0);  // ■
        gaiji::readCanvas(canvas, bits);
        EXPECT_EQ(bits, gaiji::CanvasBits{}) << x << ", " << y;
    }
    gaiji::drawCodeUnit(canvas, 0, 0, 0x25A0);
    gaiji::clearCanvas(canvas);
    gaiji::readCanvas(canvas, bits);
    EXPECT_EQ(bits, gaiji::CanvasBits{});
    gaiji::drawCodeUnit(canvas, 56, 0, 0x25A0);  // ink only in the last byte of each row
    gaiji::readCanvas(canvas, bits);
    for (int row = 0; row < gaiji::kCanvasSize; ++row) {
        for (int byte = 0; byte < 7; ++byte) EXPECT_EQ(bits[static_cast<size_t>(row * 8 + byte)], 0);
    }
    EXPECT_NE(lowestInkRow(bits), -1);
}

}  // namespace

#endif  // _WIN32
