// The sheet tool draws a font file as a PNG grid of 16 glyphs a row.
#ifdef LEXOCONV_GAIJI_SHEET

#include <gtest/gtest.h>

#include <cstdlib>

#include "book/byte_order.h"
#include "gaiji/rendered_gaiji.h"
#include "gaiji_fixtures.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

// Runs the tool through the shell and returns its exit code, or -1 if the shell did not exit
// normally. The single quotes let paths contain spaces, but a path must not contain a single quote
// itself.
int runSheet(const std::string& font, const std::string& png) {
    std::string command = std::string("'") + LEXOCONV_GAIJI_SHEET + "' '" + font + "' '" + png + "' 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GaijiSheet, DrawsEveryGlyphOfAFontAsAGrid) {
    gaijitest::GaijiTree tree;
    tree.settings.boldGaiji = true;
    // Bold adds a second set of 153 glyphs, which gives the 306 the sizes below count on: 306 / 16
    // rounds up to 20 rows.
    ASSERT_EQ(gaijitest::runInChild([&] { gaiji::renderHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); }).exitCode, 0);
    struct Case {
        int height;
        std::uint32_t width;
        std::uint32_t pixelHeight;
    };
    // 306 glyphs: 20 rows of cells under a title line
    for (const Case& c : {Case{16, 16 * 42 + 10, 32 + 20 * 88 + 6}, Case{24, 16 * 58 + 10, 32 + 20 * 96 + 6}}) {
        SCOPED_TRACE(c.height);
        std::string png = tree.dir / "sheet.png";
        ASSERT_EQ(runSheet(gaiji::halfwidthFontPath(tree.gaijiDir, c.height), png), 0);
        std::string bytes = testsupport::readFileBytes(png);
        // 33 bytes are the PNG signature (8) and a complete IHDR chunk (4 + 4 + 13 + 4), so the
        // reads below stay inside the string. Width and height are big-endian at offsets 16 and
        // 20.
        ASSERT_GT(bytes.size(), 33u);
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        auto be32 = [&](size_t at) { return book::readBE32(bytes.data() + at); };
        EXPECT_EQ(bytes.substr(12, 4), "IHDR");
        EXPECT_EQ(be32(16), c.width);
        EXPECT_EQ(be32(20), c.pixelHeight);
    }
}

TEST(GaijiSheet, RefusesWhatIsNoGaijiFont) {
    gaijitest::GaijiTree tree;
    testsupport::writeFileBytes(tree.dir / "short", std::string(100, '\0'));
    EXPECT_EQ(runSheet(tree.dir / "short", tree.dir / "a.png"), 1);
    EXPECT_EQ(runSheet(tree.dir / "missing", tree.dir / "a.png"), 1);
    // Both refused runs name the same output, so one check shows that neither left a picture
    // behind.
    EXPECT_FALSE(testsupport::fileExists(tree.dir / "a.png"));
}

}  // namespace

#endif  // LEXOCONV_GAIJI_SHEET
