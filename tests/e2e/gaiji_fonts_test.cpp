// End to end: lexoconv converts a sample tree with the disc's fonts, and the
// EB library reads every glyph of the book's gaiji fonts back as the font
// files hold them and as the disc's fonts (or the drawing) gave them.
#include <gtest/gtest.h>

#include "gaiji/eb_fonts.h"
#include "gaiji/gaiji_font.h"
#include "gaiji/gaiji_fixtures.h"
#include "gaiji/source_gaiji.h"
#include "sample/sample_builder.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

// One whole conversion, run by the constructor: it writes a sample source tree under dir/src,
// makes an empty dir/dest and runs lexoconv from one to the other. The members keep what the tests
// check afterwards: the exit code and output in run, the description as parsed in book, and the
// font directory in gaijiDir.
struct GaijiRun {
    testsupport::TempDir dir;
    sample::SampleBook book;
    testsupport::RunResult run;
    std::string gaijiDir;

    // Stays false on a run without faults; only the faulted branch of the constructor sets it.
    bool faultFired = false;

    // faults: as LEXOCONV_FAULT of support/fault_injection.cpp (none: run as is).
    GaijiRun(int dictionary, const std::vector<std::string>& options, const std::string& description = {},
             const std::string& faults = {}) {
        std::string error;
        book.dictionary = dictionary;
        // The description goes in front of the entry line, so text passed in must end with its own
        // newline, as "halfwidthfonts off\n" does. EXPECT is used because the ASSERT macros return
        // from the function, which a constructor does not allow; after a failure here the run
        // still goes ahead.
        EXPECT_TRUE(sample::parseDescription(description + "entry cat | n. | a small animal\n", book, error)) << error;
        sample::WrittenTree written;
        EXPECT_TRUE(sample::writeSampleTree(book, dir / "src", written, error)) << error;
        testsupport::makeDirectories(dir / "dest");
        // Options come first on the command line, then the dictionary number, the source and the
        // destination.
        std::vector<std::string> args = options;
        args.push_back(std::to_string(dictionary));
        args.push_back(dir / "src/");
        args.push_back(dir / "dest/");
        if (faults.empty()) {
            run = testsupport::runLexoconv(args);
        } else {
            const testsupport::FaultedRun faulted = testsupport::runLexoconvWithFaults(args, faults);
            run = faulted.run;
            faultFired = faulted.fired;
        }
        char name[32];
        // The number is padded to two digits: dictionary 1 gives dest/VODIRI01/GAIJI.
        std::snprintf(name, sizeof name, "dest/VODIRI%02d/GAIJI", dictionary);
        gaijiDir = dir / name;
    }
};

// A disc glyph of the sample fonts as the half-width stage writes it.
gaijitest::Glyph sampleHalfwidth(int k, const gaiji::HalfwidthSize& size, bool bold) {
    std::string glyph = sample::sampleGlyph(k, size.height, size.rowBytes, size.widthDrawn);
    gaijitest::Glyph bytes(glyph.begin(), glyph.end());
    // Emboldens the expected glyph in place with the converter's own function, so a comparison
    // shows that the font holds that function's result, not what the result should look like.
    if (bold) gaiji::emboldenSourceGlyph(bytes.data(), bytes.size(), size.rowBytes);
    return bytes;
}

TEST(GaijiFontsEndToEnd, HalfwidthFontsFromTheDiscsFontsReadBackThroughTheLibrary) {
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "with -g" : "without -g");
        GaijiRun conversion(1, bold ? std::vector<std::string>{"-g"} : std::vector<std::string>{});
        ASSERT_EQ(conversion.run.exitCode, 0) << conversion.run.output;
        // the run's last lines are the gaiji figures (Shift_JIS under LC_ALL=C)
        std::string tail;
        // The opening 0 and one step of 25 for each of the four half-width fonts. Every figure
        // starts with a carriage return, so all of them stay in the captured output.
        for (int figure : {0, 25, 50, 75, 100}) {
            tail += testsupport::sjis("\r外字を変換中... " + std::to_string(figure) + "%終了");
        }
        tail += "\n";
        const std::string& output = conversion.run.output;
        // The size is compared first because the subtraction is unsigned and would wrap round on
        // an output shorter than the tail. Anything printed after the last figure's newline fails
        // the check.
        EXPECT_TRUE(output.size() >= tail.size() && output.compare(output.size() - tail.size(), tail.size(), tail) == 0)
            << output;
        gaijitest::ReaderBook reader(conversion.dir / "dest");
        ASSERT_TRUE(reader.bound);
        // With -g the font holds the 153 plain glyphs and then their 153 bold forms, 306 in all.
        int count = bold ? 306 : 153;
        for (const gaiji::HalfwidthSize& size : gaiji::kHalfwidthSizes) {
            SCOPED_TRACE(size.height);
            std::string file = testsupport::readFileBytes(gaiji::halfwidthFontPath(conversion.gaijiDir, size.height));
            EXPECT_EQ(gaijitest::compareFont(reader, file, size.height, false, count), count);
            auto length = static_cast<size_t>(size.glyphBytes);
            // Only the first 145 glyphs are compared with the sample disc font; the other 8 of the
            // 153 are covered by compareFont alone.
            for (int k = 0; k < 145; ++k) {
                EXPECT_EQ(gaijitest::glyphAt(file, k, length), sampleHalfwidth(k, size, false)) << k;
                if (bold) {
                    // The bold form of glyph k sits 153 places after the plain one: glyph 0 at
                    // 153, glyph 144 at 297.
                    EXPECT_EQ(gaijitest::glyphAt(file, 153 + k, length), sampleHalfwidth(k, size, true)) << k;
                }
            }
        }
    }
}

TEST(GaijiFontsEndToEnd, Dictionary36WithAndWithoutBoldAndDrawnFonts) {
    struct Case { std::vector<std::string> options; bool drawn; bool bold; };
    // Every combination of -T and -g; the two flags repeat what the options say, for the checks
    // and the trace.
    const Case cases[] = {{{}, false, false}, {{"-g"}, false, true}, {{"-T"}, true, false}, {{"-T", "-g"}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.drawn ? "-T " : "") + (c.bold ? "-g" : ""));
        GaijiRun conversion(36, c.options);
        ASSERT_EQ(conversion.run.exitCode, 0) << conversion.run.output;
        gaijitest::ReaderBook reader(conversion.dir / "dest");
        ASSERT_TRUE(reader.bound);
        int count = c.bold ? 306 : 153;
        for (const gaiji::HalfwidthSize& size : gaiji::kHalfwidthSizes) {
            int h = size.height;
            SCOPED_TRACE(h);
            // the full-width fonts are copied from the disc under every option
            std::string full = testsupport::readFileBytes(gaiji::fullwidthFontPath(conversion.gaijiDir, h));
            EXPECT_EQ(full, sample::gaijiFontBytes(h, h, conversion.book.fullWidthGlyphs));
            // The result is held against a literal 10, not the field passed in, so a change in the
            // sample's default number of full-width glyphs shows up here.
            EXPECT_EQ(gaijitest::compareFont(reader, full, h, true, conversion.book.fullWidthGlyphs), 10);
            std::string half = testsupport::readFileBytes(gaiji::halfwidthFontPath(conversion.gaijiDir, h));
            EXPECT_EQ(gaijitest::compareFont(reader, half, h, false, count), count);
            if (c.drawn) {
                // Drawn glyphs do not come from the sample disc font, so sampleHalfwidth cannot
                // predict them; the first byte is what tells a drawn font here.
                EXPECT_EQ(half[0], 1);
            } else {
                auto length = static_cast<size_t>(size.glyphBytes);
                for (int k = 0; k < 145; ++k) {
                    // Checks the plain glyphs only, under -g too; the bold half is compared with
                    // its source in the dictionary 1 test.
                    EXPECT_EQ(gaijitest::glyphAt(half, k, length), sampleHalfwidth(k, size, false)) << k;
                }
            }
        }
    }
}

// -T on a system without FreeType or fontconfig (their loading made to
// fail): one line names the library and the package to install, exit 1, and
// the volume stays without the book.
TEST(GaijiFontsEndToEnd, DrawingWithoutItsLibrariesNamesWhatToInstall) {
    struct Case { std::string hidden; std::string library; std::string package; };
    const Case cases[] = {{"libfreetype", "libfreetype.so.6", "libfreetype6"},
                          {"libfontconfig", "libfontconfig.so.1", "libfontconfig1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidden);
        // The first case gives the rule "load:libfreetype:*:EIO".
        GaijiRun conversion(36, {"-T"}, {}, "load:" + c.hidden + ":*:EIO");
        // Shows that the planned load failure really happened, so that exit code 1 is not credited
        // to it by mistake.
        EXPECT_TRUE(conversion.faultFired);
        EXPECT_EQ(conversion.run.exitCode, 1);
        // The newlines at both ends make the search match only a message that stands on a line of
        // its own.
        const std::string line = testsupport::sjis("\nエラー: -T で外字を描くライブラリ '" + c.library +
                                                   "' を読み込めません (パッケージ " + c.package + " を入れてください)\n");
        EXPECT_NE(conversion.run.output.find(line), std::string::npos) << conversion.run.output;
        EXPECT_FALSE(testsupport::fileExists(conversion.dir / "dest/CATALOGS"));
        EXPECT_FALSE(testsupport::fileExists(conversion.dir / "dest/VODIRI36"));
    }
}

// Dictionary 24 gets its two CHR fonts, and the four half-width fonts (from
// the disc, or drawn under -T) named in its catalog entry when the disc's
// half-width fonts are there; without them the book is as it always was.
TEST(GaijiFontsEndToEnd, Dictionary24WithAndWithoutTheDiscsHalfwidthFonts) {
    struct Case {
        bool halfwidthSources;
        std::vector<std::string> options;
        std::vector<int> figures;
    };
    // The figures fit equal shares per font, cut to whole numbers. With sources, two full-width
    // fonts take 25 each and four half-width ones 12.5 each, so 62.5 shows as 62 and 87.5 as 87.
    // Without them, two fonts take 50 each.
    const Case cases[] = {
        {true, {}, {0, 25, 50, 62, 75, 87, 100}},
        {true, {"-T"}, {0, 25, 50, 62, 75, 87, 100}},
        {false, {}, {0, 50, 100}},
        {false, {"-T"}, {0, 50, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.halfwidthSources ? "with" : "without") + " half-width sources" +
                     (c.options.empty() ? "" : ", -T"));
        GaijiRun conversion(24, c.options, c.halfwidthSources ? "" : "halfwidthfonts off\n");
        ASSERT_EQ(conversion.run.exitCode, 0) << conversion.run.output;
        std::string tail;
        for (int figure : c.figures) tail += testsupport::sjis("\r外字を変換中... " + std::to_string(figure) + "%終了");
        tail += "\n";
        const std::string& output = conversion.run.output;
        EXPECT_TRUE(output.size() >= tail.size() && output.compare(output.size() - tail.size(), tail.size(), tail) == 0)
            << output;
        // The entry of a fresh catalog: two full-width names, and the four
        // half-width names or zeros.
        std::string entry = testsupport::readFileBytes(conversion.dir / "dest/CATALOGS").substr(16, 164);
        // Offsets count within the 164-byte entry, and each name takes 8 bytes. Two of the four
        // full-width places are used, so 16 zero bytes follow; they are built by count because a
        // literal would end at its first zero.
        EXPECT_EQ(entry.substr(100, 32), std::string("GAI16F00GAI24F00") + std::string(16, '\0'));
        EXPECT_EQ(entry.substr(132, 32),
                  c.halfwidthSources ? std::string("GAI16H00GAI24H00GAI30H00GAI48H00") : std::string(32, '\0'));

        gaijitest::ReaderBook reader(conversion.dir / "dest");
        ASSERT_TRUE(reader.bound);
        for (int h : {16, 24}) {
            SCOPED_TRACE(h);
            std::string file = testsupport::readFileBytes(gaiji::fullwidthFontPath(conversion.gaijiDir, h));
            EXPECT_EQ(gaijitest::compareFont(reader, file, h, true, 32), 32);
            // One bit per dot: 16 by 16 makes 32 bytes, 24 by 24 makes 72.
            auto g = static_cast<size_t>(h * h / 8);
            for (int j = 0; j < 32; ++j) {
                std::string glyph = sample::sampleGlyph(j, h, h / 8, h);
                EXPECT_EQ(gaijitest::glyphAt(file, j, g), gaijitest::Glyph(glyph.begin(), glyph.end())) << j;
            }
        }
        for (const gaiji::HalfwidthSize& size : gaiji::kHalfwidthSizes) {
            SCOPED_TRACE(size.height);
            std::string path = gaiji::halfwidthFontPath(conversion.gaijiDir, size.height);
            // Checks absence as well as presence, and stops the test before a missing file would
            // be read.
            ASSERT_EQ(testsupport::fileExists(path), c.halfwidthSources);
            if (!c.halfwidthSources) {
                // The library must also report no half-width font for the book, in keeping with
                // the zeros in the catalog entry.
                EXPECT_EQ(eb_have_narrow_font(&reader.book), 0);
                continue;
            }
            std::string half = testsupport::readFileBytes(path);
            EXPECT_EQ(gaijitest::compareFont(reader, half, size.height, false, 153), 153);
            if (c.options.empty()) {
                // Looks at a single glyph, index 0x2E - 0x21 = 13, to show that the font came from
                // the disc; compareFont has already been through all 153.
                EXPECT_EQ(gaijitest::glyphAt(half, 0x2E - 0x21, static_cast<size_t>(size.glyphBytes)),
                          sampleHalfwidth(0x2E - 0x21, size, false));
            } else {
                EXPECT_EQ(half[0], 1);  // drawn
            }
        }
    }
}

}  // namespace
