// Which face draws the drawn gaiji on POSIX systems, under fontconfig
// configurations made for each case from the fonts of the build packages.
#ifndef _WIN32

#include "gaiji/glyph_canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gaiji/rendered_gaiji.h"
#include "gaiji_fixtures.h"
#include "support/run_binary.h"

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

}  // namespace

#endif  // _WIN32
