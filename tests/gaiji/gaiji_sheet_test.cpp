// The sheet tool draws a font file as a PNG grid of 16 glyphs a row.
#ifdef LEXOCONV_GAIJI_SHEET

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "book/byte_order.h"
#include "gaiji/rendered_gaiji.h"
#include "gaiji_fixtures.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

// Runs the sheet tool as a separate process through the shell and judges it by exit code, output
// file and standard output. The drawing and refusal tests go through runSheet, which quotes both
// paths so that spaces don't split them and drops standard error; the usage test opens its own
// pipe because it needs the printed text. A shell that doesn't exit normally gives -1, which no
// test expects.
int runSheet(const std::string& font, const std::string& png) {
    std::string command = std::string("'") + LEXOCONV_GAIJI_SHEET + "' '" + font + "' '" + png + "' 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GaijiSheet, DrawsEveryGlyphOfAFontAsAGrid) {
    gaijitest::GaijiTree tree;
    tree.settings.boldGaiji = true;
    // Bold doubles the 153 glyphs of a plain run to 306, so 19 rows fill and the last 2 glyphs
    // need a twentieth.
    ASSERT_EQ(gaijitest::runInChild([&] { gaiji::renderHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); }).exitCode, 0);
    struct Case {
        int height;
        std::uint32_t width;
        std::uint32_t pixelHeight;
    };
    // 306 glyphs: 20 rows of cells under a title line
    for (const Case& c : {Case{16, 16 * 42 + 10, 32 + 20 * 88 + 6}, Case{24, 16 * 58 + 10, 32 + 20 * 96 + 6}}) {
        SCOPED_TRACE(c.height);
        // Both cases write the same path; a sheet left over from height 16 would be 682 wide and
        // fail the 938 of height 24.
        std::string png = tree.dir / "sheet.png";
        ASSERT_EQ(runSheet(gaiji::halfwidthFontPath(tree.gaijiDir, c.height), png), 0);
        std::string bytes = testsupport::readFileBytes(png);
        // The PNG signature (8 bytes) and the whole IHDR chunk (25) take 33 bytes, so the fixed
        // offsets read below stay in range.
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
    // Shorter than the 2048-byte header of a font.
    testsupport::writeFileBytes(tree.dir / "short", std::string(100, '\0'));
    EXPECT_EQ(runSheet(tree.dir / "short", tree.dir / "a.png"), 1);
    EXPECT_EQ(runSheet(tree.dir / "missing", tree.dir / "a.png"), 1);
    EXPECT_FALSE(testsupport::fileExists(tree.dir / "a.png"));
}

// --help and -h: the usage on standard output, exit 0; a wrong number of
// arguments: the usage on standard error alone, exit 2.
TEST(GaijiSheet, AnswersHelpAndRefusesAWrongNumberOfArguments) {
    struct Case {
        std::string arguments;
        int exitCode;
        bool usageOnStdout;
    };
    const Case cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"", 2, false}, {"a", 2, false}, {"a b c", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Left unquoted so that the shell splits "a b c" into three arguments.
        std::string command = std::string("'") + LEXOCONV_GAIJI_SHEET + "' " + c.arguments + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char chunk[256];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
        int status = pclose(pipe);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode);
        EXPECT_EQ(output.rfind("usage: lexoconv-gaiji-sheet FONTFILE OUT.png\n", 0) == 0, c.usageOnStdout) << output;
        // The prefix test alone would let other text through.
        if (!c.usageOnStdout) {
            EXPECT_EQ(output, "");
        }
    }
}

}  // namespace

#endif  // LEXOCONV_GAIJI_SHEET
