/*
 * Checks the half-width gaiji fonts drawn from an installed font face, from the bold rule on
 * single rows of pixels, through glyphs on a canvas, up to whole font files. The canvas tests
 * compare the renderer with a second path, which draws a character directly and cuts the cell out
 * of the canvas by hand. The file tests run the renderer in a child, so that a run ending with
 * exit code 1 can be checked like one that succeeds.
 */
#include "gaiji/rendered_gaiji.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "book/byte_order.h"
#include "gaiji_fixtures.h"
#include "support/run_binary.h"

using namespace lexoconv;

using gaijitest::GaijiTree;
using gaijitest::Glyph;

namespace {

// A blank pixel turns to ink when its left neighbour is ink and its right neighbour is not. 0x50
// (01010000) becomes 0x58 (01011000): the blank between the strokes stays and the second stroke
// grows. Neighbours count across the bytes of a row, so rowBytes decides what touches.
TEST(RenderedBold, ThickensEachRowToTheRightWithinTheRowLeavingOnePixelGapsOpen) {
    struct Case {
        Glyph row;
        int rowBytes;
        Glyph bold;
    };
    const Case cases[] = {
        {{0x18}, 1, {0x1C}},
        {{0x01}, 1, {0x01}},
        {{0x01, 0x00}, 2, {0x01, 0x80}},
        {{0x00, 0x01}, 2, {0x00, 0x01}},
        {{0x01, 0x01, 0x00}, 3, {0x01, 0x81, 0x80}},
        {{0x01, 0x80}, 1, {0x01, 0xC0}},  // two rows: nothing passes between them
        // a pixel between two strokes stays blank, across bytes as well
        {{0x50}, 1, {0x58}},
        {{0xAA}, 1, {0xAB}},
        {{0x01, 0x40}, 2, {0x01, 0x60}},
        {{0x02, 0x80}, 2, {0x02, 0xC0}},
        {{0x98}, 1, {0xDC}},  // a gap of two pixels narrows to one
    };
    for (const Case& c : cases) {
        Glyph glyph = c.row;
        gaiji::emboldenRenderedGlyph(glyph.data(), glyph.size(), c.rowBytes);
        EXPECT_EQ(glyph, c.bold);
    }
}

bool hasInk(const Glyph& glyph) {
    for (std::uint8_t byte : glyph) {
        if (byte != 0) return true;
    }
    return false;
}

// Rows of the canvas after drawing units at their places, cut to the glyph.
Glyph drawnDirectly(gaiji::GlyphCanvas& canvas, const gaiji::HalfwidthSize& size,
                    std::initializer_list<std::tuple<int, int, char16_t>> draws, int shiftLeft = 0) {
    gaiji::clearCanvas(canvas);
    for (auto [x, y, unit] : draws) gaiji::drawCodeUnit(canvas, x, y, unit);
    gaiji::CanvasBits bits{};
    gaiji::readCanvas(canvas, bits);
    Glyph glyph;
    for (int row = 0; row < size.height; ++row) {
        // Eight canvas bytes make one row of 64 pixels, the leftmost in the top bit. A left shift
        // thus acts like drawing at a negative x, with the pixels beyond the cell still there to
        // move into it. Glyph byte 0 is then bits 56 to 63.
        std::uint64_t line = 0;
        for (int byte = 0; byte < 8; ++byte) line = line << 8 | bits[static_cast<size_t>(row * 8 + byte)];
        line <<= shiftLeft;
        for (int byte = 0; byte < size.rowBytes; ++byte) glyph.push_back(static_cast<std::uint8_t>(line >> (56 - 8 * byte)));
    }
    return glyph;
}

Glyph rendered(gaiji::GlyphCanvas& canvas, int k, const gaiji::HalfwidthSize& size) {
    // The 0xEE fill makes a byte that renderGlyph leaves unwritten count as ink, which the blank
    // entry and the exact comparisons would show.
    Glyph glyph(static_cast<size_t>(size.glyphBytes), 0xEE);
    gaiji::renderGlyph(canvas, gaiji::kGaijiDrawTable[static_cast<size_t>(k)], size, glyph.data());
    return glyph;
}

class DrawnGlyphs : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a canvas that did not open.
    void SetUp() override { ASSERT_TRUE(gaiji::openCanvas(canvas)) << "no font face installed"; }
    gaiji::GlyphCanvas canvas;
};

TEST_F(DrawnGlyphs, HaveInkAtEveryHeightExceptTheSpace) {
    for (const gaiji::HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        for (int k = 0; k < gaiji::kDrawnGlyphCount; ++k) {
            EXPECT_EQ(hasInk(rendered(canvas, k, size)), k != 19)
                << "height " << size.height << ", entry " << k << " (U+" << std::hex
                << static_cast<int>(gaiji::kGaijiDrawTable[static_cast<size_t>(k)].base) << ")";
        }
        gaiji::releaseCanvasHeight(canvas);
    }
}

TEST_F(DrawnGlyphs, MarkersShiftTheBaseByTheCellOrHalfOfIt) {
    // The right half (x = -w) or the middle (x = -w / 2, truncated) of a wide
    // character falls into the cell; the marker itself draws nothing.
    struct Case {
        int k;
        bool rightHalf;
    };
    const Case cases[] = {{134, true}, {136, true}, {139, true}, {141, true}, {130, false}, {131, false}};
    // Half the cell width for each height, in the order of kHalfwidthSizes: cells 8 and 12 pixels
    // wide give 4 and 6.
    const int middleShift[] = {4, 6, 7, 12};
    for (size_t s = 0; s < gaiji::kHalfwidthSizes.size(); ++s) {
        const gaiji::HalfwidthSize& size = gaiji::kHalfwidthSizes[s];
        gaiji::selectCanvasHeight(canvas, size.height);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "height " << size.height << ", entry " << c.k);
            const gaiji::GaijiDrawEntry& entry = gaiji::kGaijiDrawTable[static_cast<size_t>(c.k)];
            // A hand-drawn glyph does not come from the face, so drawing the base directly would
            // not predict it.
            if (gaiji::findHandDrawnGlyph(entry.base, size.height) != nullptr) continue;  // † and ‡ at 16
            EXPECT_EQ(entry.second, c.rightHalf ? gaiji::kMarkerRightHalf : gaiji::kMarkerMiddle);
            int shift = c.rightHalf ? size.widthDrawn : middleShift[s];
            Glyph expected = drawnDirectly(canvas, size, {{0, 0, entry.base}}, shift);
            // Without this, two blank glyphs would pass as equal. The inequality below likewise
            // rules out a shift that is ignored.
            EXPECT_TRUE(hasInk(expected));
            EXPECT_EQ(rendered(canvas, c.k, size), expected);
            EXPECT_NE(rendered(canvas, c.k, size), drawnDirectly(canvas, size, {{0, 0, entry.base}}));
        }
    }
}

TEST(DrawnFonts, HoldOneOrTwoRunsOf153GlyphsBehindTheirHeader) {
    struct Case {
        bool bold;
        int start;
        int span;
        std::vector<int> figures;
        std::array<std::int64_t, 4> lengths;
    };
    // Glyphs start at byte 2048 in units of 1024 bytes, and none crosses a unit. At height 24 a
    // unit takes 21 glyphs of 48 bytes, so 153 glyphs end at 2048 + 7 * 1024 + 6 * 48 = 9504. The
    // figures are start plus quarters of span, cut to whole numbers: 50 + 12.5 gives 62.
    const Case cases[] = {{false, 0, 100, {0, 25, 50, 75}, {4496, 9504, 11260, 24416}},
                          {true, 50, 50, {50, 62, 75, 87}, {6944, 16960, 20476, 46800}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bold ? "with -g" : "without -g");
        GaijiTree tree;
        tree.settings.gaijiFromTrueType = true;
        tree.settings.boldGaiji = c.bold;
        gaijitest::ChildResult run =
            gaijitest::runInChild([&] { gaiji::renderHalfwidthGaiji(tree.settings, tree.gaijiDir, c.start, c.span); });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, gaijitest::progressLines(c.figures));
        for (size_t s = 0; s < 4; ++s) {
            const gaiji::HalfwidthSize& size = gaiji::kHalfwidthSizes[s];
            SCOPED_TRACE(size.height);
            std::string file = testsupport::readFileBytes(gaiji::halfwidthFontPath(tree.gaijiDir, size.height));
            EXPECT_EQ(static_cast<std::int64_t>(file.size()), c.lengths[s]);
            std::string header(2048, '\0');
            header[0] = 1;
            // The width stored is that of the padded row, not of the cell: 12 pixels in 2 bytes
            // give 16.
            header[8] = static_cast<char>(8 * size.rowBytes);
            header[9] = static_cast<char>(size.height);
            book::putBE16(header.data() + 10, 0xA121);
            book::putBE16(header.data() + 12, c.bold ? 2 * 153 : 153);
            EXPECT_EQ(file.substr(0, 2048), header);
            if (!c.bold) continue;
            auto length = static_cast<size_t>(size.glyphBytes);
            for (int k = 0; k < 153; ++k) {
                // Glyph k + 153 must be glyph k emboldened. The bold function can serve as the
                // reference because RenderedBold pins down its pixels.
                Glyph bold = gaijitest::glyphAt(file, k, length);
                gaiji::emboldenRenderedGlyph(bold.data(), length, size.rowBytes);
                ASSERT_EQ(gaijitest::glyphAt(file, k + 153, length), bold) << "glyph " << k + 153;
            }
        }
    }
}

TEST(DrawnFonts, EndTheRunClearlyWhenNoFaceIsInstalled) {
    GaijiTree tree;
    std::string config = tree.dir / "fonts.conf";
    testsupport::writeFileBytes(config, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + (tree.dir / "cache") +
                                            "</cachedir></fontconfig>\n");
    gaijitest::ChildResult run = gaijitest::runInChild([&] {
        // FONTCONFIG_FILE replaces the system configuration, and this one lists no font directory,
        // so no face is found.
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        gaiji::renderHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100);
    });
    EXPECT_EQ(run.exitCode, 1);
    // The message is the whole output, so the face is looked for before the first progress figure
    // is shown.
    EXPECT_EQ(run.output,
              gaijitest::shown("エラー: 外字を描くフォント 'ＭＳ ゴシック' も、その代わりになるフォントも見つかりません"
                               " (パッケージ fonts-ipafont-gothic を入れてください)\n"));
    EXPECT_FALSE(testsupport::fileExists(tree.output("GAI16H00")));
}

TEST(DrawnFonts, NameInOneNoteTheGlyphsAFaceLeftBlank) {
    // A proportional face draws ‘ and “ in the left half of their em, where
    // the marker's shift to the right half finds nothing: those two codes,
    // whatever the height, on one line after the closing line.
    GaijiTree tree;
    const std::string face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";  // fonts-dejavu-core
    ASSERT_TRUE(testsupport::fileExists(face));
    testsupport::makeDirectories(tree.dir / "fonts");
    ASSERT_EQ(symlink(face.c_str(), (tree.dir / "fonts/DejaVuSans.ttf").c_str()), 0);
    std::string config = tree.dir / "fonts.conf";
    testsupport::writeFileBytes(config, "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (tree.dir / "fonts") +
                                            "</dir><cachedir>" + (tree.dir / "cache") + "</cachedir></fontconfig>\n");
    gaijitest::ChildResult run = gaijitest::runInChild([&] {
        setenv("FONTCONFIG_FILE", config.c_str(), 1);
        gaiji::renderHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100);
    });
    EXPECT_EQ(run.exitCode, 0);
    // A row of codes holds 94, so 0xA249 is entry 94 + 0x49 - 0x21 = 134 and 0xA24B is entry 136,
    // both right-half markers. Blank glyphs do not fail the run.
    EXPECT_EQ(run.output, gaijitest::progressLines({0, 25, 50, 75}) +
                              gaijitest::shown("注意: 外字 A249 A24B はフォント 'DejaVu Sans' で描けないため空白です\n"));
}

TEST(DrawnFonts, EndTheRunWhenAnOutputCannotBeCreated) {
    GaijiTree tree;
    gaijitest::expectCreateErrorAtFirstFont(tree, "GAI16H00", [](const GaijiTree& t) {
        gaiji::renderHalfwidthGaiji(t.settings, t.gaijiDir, 0, 100);
    });
}

}  // namespace
