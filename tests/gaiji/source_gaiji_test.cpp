/*
 * Checks the gaiji fonts made from the disc's own fonts: half-width ones that gain assembled and
 * bold glyphs, full-width ones that are copied, and ones cut from the headerless CHR files. The
 * stage tests build a tree of source fonts, run a stage in a child, and compare exit code, output
 * or font bytes with expectations worked out here by separate code. The expected half-width glyphs
 * rest on a per-pixel bold, which is itself checked against a table of rows. The last tests cover
 * the choice of fonts by dictionary and the handling of damaged sources.
 */
#include "gaiji/source_gaiji.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "book/byte_order.h"
#include "gaiji/gaiji_stage.h"
#include "gaiji_fixtures.h"
#include "sample/sample_builder.h"
#include "support/run_binary.h"

using namespace lexoconv;

using gaijitest::Glyph;
using gaijitest::GaijiTree;

namespace {

// The source bold by pixels: a pixel is ink when it or its right neighbour is.
Glyph boldLeftByPixels(const Glyph& glyph, int rowBytes) {
    // The result goes to a second buffer, so an added pixel cannot thicken its own neighbour in
    // turn. A pixel at x == width counts as blank, which keeps the end of a row from taking ink
    // from the start of the next.
    Glyph bold(glyph.size());
    int width = rowBytes * 8;
    auto ink = [&](size_t row, int x) {
        return x < width && (glyph[row * static_cast<size_t>(rowBytes) + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8)));
    };
    for (size_t row = 0; row < glyph.size() / static_cast<size_t>(rowBytes); ++row) {
        for (int x = 0; x < width; ++x) {
            if (ink(row, x) || ink(row, x + 1)) {
                bold[row * static_cast<size_t>(rowBytes) + static_cast<size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return bold;
}

// A set pixel also sets the one before it, across the bytes of the same row: 0x00 0x80 becomes
// 0x01 0x80. At the left edge the ink has nowhere to go, so 0x80 stays 0x80.
TEST(SourceBold, ThickensEachRowToTheLeft) {
    struct Case {
        Glyph row;
        int rowBytes;
        Glyph bold;
    };
    const Case cases[] = {
        {{0x18}, 1, {0x38}},
        {{0x80}, 1, {0x80}},
        {{0x01}, 1, {0x03}},
        {{0x00, 0x80}, 2, {0x01, 0x80}},
        {{0x80, 0x00}, 2, {0x80, 0x00}},
        {{0x00, 0x00, 0x80}, 3, {0x00, 0x01, 0x80}},
        {{0x00, 0x80, 0x80}, 3, {0x01, 0x81, 0x80}},
        // two rows of one byte: nothing passes between rows
        {{0x80, 0x01}, 1, {0x80, 0x03}},
    };
    for (const Case& c : cases) {
        Glyph glyph = c.row;
        gaiji::emboldenSourceGlyph(glyph.data(), glyph.size(), c.rowBytes);
        EXPECT_EQ(glyph, c.bold);
        // Agreement on these rows is what lets boldLeftByPixels stand as the reference for whole
        // fonts below.
        EXPECT_EQ(glyph, boldLeftByPixels(c.row, c.rowBytes));
    }
}

// Glyph k of a pass as the disc font gives it; assembled glyphs follow the
// source glyphs; a code the source does not hold is blank.
Glyph expectedPassGlyph(int k, int count, const gaiji::HalfwidthSize& size, bool bold, std::uint16_t start = 0xA121) {
    // Looking glyphs up by code and not by index lets the same plans serve fonts with another
    // start code or count. A code past the last source glyph falls through to a blank glyph.
    auto sourceGlyph = [&](std::uint16_t code) {
        for (int j = 0; j < count; ++j) {
            if (gaiji::glyphCode(start, j) == code) {
                Glyph g = gaijitest::patternGlyph(j, size.height, size.rowBytes);
                return bold ? boldLeftByPixels(g, size.rowBytes) : g;
            }
        }
        return Glyph(static_cast<size_t>(size.glyphBytes), 0);
    };
    if (k < count) {
        Glyph g = gaijitest::patternGlyph(k, size.height, size.rowBytes);
        return bold ? boldLeftByPixels(g, size.rowBytes) : g;
    }
    // base code, its first replaced row (A or B), donor code, its first row
    struct Plan {
        std::uint16_t base;
        char baseRow;
        std::uint16_t donor;
        char donorRow;
    };
    // The assembled glyphs take the codes after the last source glyph, in this order. With 145
    // glyphs from 0xA121 they are 0xA254 to 0xA25B: 0xA221 is glyph 94, and 145 - 94 + 0x21 =
    // 0x54.
    const Plan plans[8] = {{0xA151, 'A', 0xA235, 'B'}, {0xA15C, 'A', 0xA235, 'B'}, {0xA162, 'A', 0xA235, 'B'},
                           {0xA233, 'B', 0xA23B, 'B'}, {0xA235, 'B', 0xA23B, 'B'}, {0xA231, 'B', 0xA12E, 'D'},
                           {0xA235, 'B', 0xA237, 'B'}, {0xA223, 'A', 0xA242, 'A'}};
    // k must stay below count + 8, where the plans end.
    const Plan& plan = plans[k - count];
    int a = 0, b = 0, r = 0, d = 0;
    // a, b and d are the first rows, counted from 0, for the letters A, B and D, and r is the
    // number of rows moved. At each height d + r equals the height, so the D rows are the bottom
    // ones: rows 13 to 15 at height 16.
    switch (size.height) {
        case 16: a = 0, b = 1, r = 3, d = 13; break;
        case 24: a = 1, b = 4, r = 3, d = 21; break;
        case 30: a = 1, b = 1, r = 5, d = 25; break;
        case 48: a = 2, b = 8, r = 6, d = 42; break;
    }
    auto rowOf = [&](char which) { return which == 'A' ? a : which == 'B' ? b : d; };
    // In a bold pass both glyphs are already bold when the rows move. As the bold stays within a
    // row, moving whole rows before or after it gives the same glyph.
    Glyph result = sourceGlyph(plan.base);
    Glyph donor = sourceGlyph(plan.donor);
    auto rb = static_cast<size_t>(size.rowBytes);
    // Base and donor rows may differ. For base 0xA231 at height 16, rows 13 to 15 of 0xA12E land
    // in rows 1 to 3, and the other rows stay those of the base.
    for (int i = 0; i < r; ++i) {
        for (size_t byte = 0; byte < rb; ++byte) {
            result[static_cast<size_t>(rowOf(plan.baseRow) + i) * rb + byte] =
                donor[static_cast<size_t>(rowOf(plan.donorRow) + i) * rb + byte];
        }
    }
    return result;
}

TEST(HalfwidthFromDisc, WritesEveryGlyphAssembledAndBoldWithTheSourceHeader) {
    struct Case {
        bool bold;
        std::array<std::int64_t, 4> lengths;
        std::uint16_t count;
    };
    // 145 source glyphs and 8 assembled ones make 153, and bold doubles that. At height 48 a
    // 1024-byte unit holds 7 glyphs of 144 bytes, so 306 glyphs end at 2048 + 43 * 1024 + 5 * 144
    // = 46800.
    const Case cases[] = {{false, {4496, 9504, 11260, 24416}, 153}, {true, {6944, 16960, 20476, 46800}, 306}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bold ? "with -g" : "without -g");
        GaijiTree tree;
        tree.settings.boldGaiji = c.bold;
        tree.writeHalfwidthSources(145);
        gaijitest::ChildResult run = gaijitest::runInChild([&] { gaiji::convertHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // One call writes both passes, so the figures over a span of 100 are the same with and
        // without bold.
        EXPECT_EQ(run.output, gaijitest::progressLines({0, 25, 50, 75}));
        for (size_t s = 0; s < 4; ++s) {
            const gaiji::HalfwidthSize& size = gaiji::kHalfwidthSizes[s];
            SCOPED_TRACE(size.height);
            char name[16];
            std::snprintf(name, sizeof name, "GAI%02dH00", size.height);
            std::string file = testsupport::readFileBytes(tree.output(name));
            EXPECT_EQ(static_cast<std::int64_t>(file.size()), c.lengths[s]);
            std::string source = gaijitest::discFontBytes(gaijitest::discHeader(size, 145), {});
            // The disc's header is carried over as it is, except for the count at byte 12, which
            // rises to cover the added glyphs.
            std::string expectedHeader = source.substr(0, 2048);
            book::putBE16(expectedHeader.data() + 12, static_cast<std::uint16_t>(c.count));
            EXPECT_EQ(file.substr(0, 2048), expectedHeader);
            auto length = static_cast<size_t>(size.glyphBytes);
            for (int k = 0; k < c.count; ++k) {
                // The second pass repeats the first in bold, assembled glyphs included: glyph 298
                // is the bold form of glyph 145, the first assembled one.
                bool boldPass = k >= 153;
                ASSERT_EQ(gaijitest::glyphAt(file, k, length), expectedPassGlyph(k % 153, 145, size, boldPass))
                    << "glyph " << k;
            }
        }
    }
}

TEST(HalfwidthFromDisc, AssembledGlyphKeepsEveryRowButTheMovedOnes) {
    // 0xA25A is 0xA235 with rows B..B+R-1 of 0xA237; 0xA258, built before it
    // from 0xA235 too, must not reach it.
    GaijiTree tree;
    tree.writeHalfwidthSources(145);
    ASSERT_EQ(gaijitest::runInChild([&] { gaiji::convertHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); }).exitCode, 0);
    std::string file = testsupport::readFileBytes(tree.output("GAI48H00"));
    const gaiji::HalfwidthSize& size = gaiji::kHalfwidthSizes[3];
    // The index follows from the code: 94 + 0x35 - 0x21 = 114. The rows moved at height 48 are 8
    // to 13, three bytes each.
    Glyph u = gaijitest::patternGlyph(114, 48, 3);        // 0xA235
    Glyph circumflex = gaijitest::patternGlyph(116, 48, 3);  // 0xA237
    Glyph assembled = gaijitest::glyphAt(file, 151, static_cast<size_t>(size.glyphBytes));  // 0xA25A
    ASSERT_EQ(assembled.size(), 144u);
    for (size_t row = 0; row < 48; ++row) {
        bool moved = row >= 8 && row < 14;
        for (size_t byte = 0; byte < 3; ++byte) {
            EXPECT_EQ(assembled[row * 3 + byte], moved ? circumflex[row * 3 + byte] : u[row * 3 + byte])
                << "row " << row;
        }
    }
}

TEST(HalfwidthFromDisc, FontWithoutSomeSavedGlyphsAssemblesFromBlanks) {
    // 100 glyphs end at 0xA226: 0xA231 ... 0xA242 are not in the font.
    GaijiTree tree;
    tree.writeHalfwidthSources(100);
    gaijitest::ChildResult run = gaijitest::runInChild([&] { gaiji::convertHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string file = testsupport::readFileBytes(tree.output("GAI16H00"));
    EXPECT_EQ(file.substr(12, 2), std::string("\x00\x6C", 2));  // 108
    // Glyphs of 16 bytes fill a 1024-byte unit exactly, so the place of a glyph 108 is also the
    // end of the file: 2048 + 1024 + 44 * 16 = 3776.
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), gaiji::glyphOffset(108, 16));
    // Where base and donor are both missing, as for 0xA233 with 0xA23B, the glyph is blank. 0xA231
    // is missing too, but its donor 0xA12E is there and still leaves its rows in the blank glyph.
    for (int k = 0; k < 108; ++k) {
        EXPECT_EQ(gaijitest::glyphAt(file, k, 16), expectedPassGlyph(k, 100, gaiji::kHalfwidthSizes[0], false)) << k;
    }
    // Ä: 0xA151 with three blank rows from the missing ü
    Glyph a = gaijitest::glyphAt(file, 100, 16);
    EXPECT_EQ(Glyph(a.begin(), a.begin() + 3), Glyph(3, 0));
}

TEST(HalfwidthFromDisc, NumbersGlyphsFromAStartCodeThatIsNotTheFirstCell) {
    // Starting at 0xA122, glyph 12 is 0xA12E, the donor of å's ring.
    GaijiTree tree;
    for (const gaiji::HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        char name[16];
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", size.widthDrawn, size.height);
        testsupport::writeFileBytes(tree.fontData(name), gaijitest::discFontBytes(gaijitest::discHeader(size, 145, 0xA122),
                                                                                 gaijitest::patternGlyphs(size, 145)));
    }
    ASSERT_EQ(gaijitest::runInChild([&] { gaiji::convertHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); }).exitCode, 0);
    std::string file = testsupport::readFileBytes(tree.output("GAI30H00"));
    // The start code is taken over, and the count grows from 145 to 153, which is 0x99.
    EXPECT_EQ(file.substr(10, 4), std::string("\xA1\x22\x00\x99", 4));
    // Source glyphs are compared by index, so the start code matters to the assembled ones alone:
    // 0xA235 is glyph 113 here and not 114.
    for (int k = 145; k < 153; ++k) {
        EXPECT_EQ(gaijitest::glyphAt(file, k, 60), expectedPassGlyph(k, 145, gaiji::kHalfwidthSizes[2], false, 0xA122))
            << k;
    }
}

// The disc font's path as the messages show it.
std::string sourcePath(const GaijiTree& tree, const std::string& name) { return tree.fontData(name); }

TEST(HalfwidthFromDisc, EndsTheRunOnAMissingTruncatedOrMalformedFont) {
    struct Case {
        const char* what;
        std::function<void(const GaijiTree&)> damage;
        std::string tail;
    };
    const gaiji::HalfwidthSize& size16 = gaiji::kHalfwidthSizes[0];
    auto write16 = [](const GaijiTree& tree, const std::string& bytes) {
        testsupport::writeFileBytes(tree.fontData("GAI08X16.FNT"), bytes);
    };
    // The count 0x8000 is negative as a signed 16-bit number. That file holds no glyphs, yet the
    // header message is expected and not the one for a file cut short, so the count has to be
    // judged before the length.
    const Case cases[] = {
        {"missing", [](const GaijiTree& tree) { std::remove(tree.fontData("GAI08X16.FNT").c_str()); }, "' を開けません\n  理由: そのようなファイルやフォルダはありません\n"},
        {"shorter than its header", [&](const GaijiTree& tree) { write16(tree, std::string(2000, '\0')); },
         "' が途中で切れています\n"},
        {"fewer glyphs than counted",
         [&](const GaijiTree& tree) {
             write16(tree, gaijitest::discFontBytes(gaijitest::discHeader(size16, 145), gaijitest::patternGlyphs(size16, 144)));
         },
         "' が途中で切れています\n"},
        {"negative count",
         [&](const GaijiTree& tree) { write16(tree, gaijitest::discFontBytes(gaijitest::discHeader(size16, 0x8000), {})); },
         "' のヘッダが正しくありません\n"},
        {"start code outside the gaiji rows",
         [&](const GaijiTree& tree) {
             // The file does hold its one glyph, which leaves the start code as the cause.
             write16(tree, gaijitest::discFontBytes(gaijitest::discHeader(size16, 1, 0x2121), gaijitest::patternGlyphs(size16, 1)));
         },
         "' のヘッダが正しくありません\n"},
        {"more glyphs than gaiji codes",
         [&](const GaijiTree& tree) {
             // From 0xFE7A the row has five codes left, 0x7A to 0x7E, too few for ten glyphs
             // although the file holds them all.
             write16(tree, gaijitest::discFontBytes(gaijitest::discHeader(size16, 10, 0xFE7A), gaijitest::patternGlyphs(size16, 10)));
         },
         "' のヘッダが正しくありません\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GaijiTree tree;
        tree.writeHalfwidthSources(145);
        // The damage is done to a complete set of good fonts, so the message can come from this
        // font alone. It is the first one converted, which is why the figure 0 and no other stands
        // before the error.
        c.damage(tree);
        gaijitest::ChildResult run = gaijitest::runInChild([&] { gaiji::convertHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, gaijitest::progressLines({0}, false) + gaijitest::shown("\nエラー: 変換元外字ファイル '") +
                                  sourcePath(tree, "GAI08X16.FNT") + gaijitest::shown(c.tail));
    }
}

// The copy takes the disc font's header and the glyphs it counts, byte for
// byte, to the end of the 1024-byte unit of the last glyph (what lies there
// stays; what lies beyond, which no reader reads, does not); a font shorter
// than that is cut short, and its output never begins.
TEST(FullwidthCopy, TakesTheHeaderAndTheGlyphsItCounts) {
    struct Case {
        const char* name;
        int height;
        std::string font;
        std::size_t copied;  // 0: the run ends, cut short
    };
    const std::string sixteen = sample::gaijiFontBytes(16, 16, 100);          // 32-byte glyphs, 32 a unit
    const std::string fortyEight = sample::gaijiFontBytes(48, 48, 20);        // 288-byte glyphs, 3 a unit
    const std::string noGlyphs = sample::gaijiFontBytes(24, 24, 0);
    // 20 glyphs of 288 bytes at 3 a unit reach into the seventh unit, so the padding runs to 2048
    // + 7 * 1024 = 9216. The 0x5A bytes must come through the copy, the 0x77 bytes that follow in
    // the next case must not.
    const std::string padded = fortyEight + std::string(1024 - fortyEight.size() % 1024, '\x5A');
    const Case cases[] = {
        {"a font that ends after its last glyph", 16, sixteen, sixteen.size()},
        {"the rest of the last unit kept", 48, padded, padded.size()},
        {"bytes beyond the last unit left out", 48, padded + std::string(100000, '\x77'), padded.size()},
        {"a count of 0: the header", 24, noGlyphs + std::string(5000, '\x77'), 2048},
        {"fewer glyphs than counted", 16, sixteen.substr(0, sixteen.size() - 1), 0},
        {"shorter than a header", 30, std::string(2047, '\0'), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GaijiTree tree(36);
        // The other heights get small good fonts, so the result depends on the font under test.
        for (int height : {16, 24, 30, 48}) {
            char name[16];
            std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", height, height);
            testsupport::writeFileBytes(tree.fontData(name),
                                        height == c.height ? c.font : sample::gaijiFontBytes(height, height, 3));
        }
        char name[16];
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", c.height, c.height);
        char out[16];
        std::snprintf(out, sizeof out, "GAI%02dF00", c.height);
        gaijitest::ChildResult run =
            gaijitest::runInChild([&] { gaiji::copyFullwidthGaiji(tree.settings, tree.gaijiDir); });
        if (c.copied == 0) {
            EXPECT_EQ(run.exitCode, 1);
            // The message is searched for within the output, since the figures shown before it
            // depend on which height fails.
            EXPECT_NE(run.output.find(gaijitest::shown("エラー: 変換元外字ファイル '") + tree.fontData(name) +
                                      gaijitest::shown("' が途中で切れています\n")),
                      std::string::npos)
                << run.output;
            EXPECT_FALSE(testsupport::fileExists(tree.output(out)));
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // The four full-width fonts take the first half of the run for dictionary 36, in steps of
        // 12.5 cut to whole numbers. The half-width fonts go on from 50.
        EXPECT_EQ(run.output, gaijitest::progressLines({0, 12, 25, 37}, false));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both fonts in full.
        EXPECT_TRUE(testsupport::readFileBytes(tree.output(out)) == c.font.substr(0, c.copied));
    }
}

// Glyph data without a header. Each glyph starts at 7 times its number plus 1 and counts up, cut
// to 8 bits. The pattern repeats every 256 glyphs, but 1418 is no multiple of 256, so dropping too
// little shows: glyph 0 begins with 1 and glyph 1418 with 199. The extra bytes begin one more,
// incomplete glyph.
std::string chrFont(int glyphs, size_t glyphBytes, size_t extra = 0) {
    std::string bytes(static_cast<size_t>(glyphs) * glyphBytes + extra, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i / glyphBytes * 7 + i % glyphBytes + 1);
    return bytes;
}

TEST(ChrFonts, DropTheFirstGlyphsAndFillWholeUnits) {
    struct Case {
        int glyphs16;
        int glyphs24;
        std::int64_t length16;
        std::int64_t length24;
    };
    // The first 1418 glyphs are dropped. A unit takes 32 glyphs of 32 bytes or 14 of 72, so 15
    // glyphs left at height 24 need a second unit, and the file is filled up to 2048 + 2 * 1024 =
    // 4096.
    const Case cases[] = {
        {1418 + 32, 1418 + 14, 3072, 3072},  // one full unit each
        {1418 + 33, 1418 + 15, 4096, 4096},  // a second unit with one glyph
        {1418, 1418, 2048, 2048},            // no glyph: the header alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.glyphs16);
        GaijiTree tree(24);
        testsupport::writeFileBytes(tree.fontData("CHR16X16.fnt"), chrFont(c.glyphs16, 32));
        testsupport::writeFileBytes(tree.fontData("CHR24X24.fnt"), chrFont(c.glyphs24, 72));
        gaijitest::ChildResult run = gaijitest::runInChild([&] { gaiji::convertChrGaiji(tree.settings, tree.gaijiDir, false); });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, gaijitest::progressLines({0, 50}));
        struct Font {
            const char* name;
            int height;
            int glyphs;
            std::int64_t length;
        };
        for (const Font& font : {Font{"GAI16F00", 16, c.glyphs16, c.length16}, Font{"GAI24F00", 24, c.glyphs24, c.length24}}) {
            SCOPED_TRACE(font.name);
            std::string out = testsupport::readFileBytes(tree.output(font.name));
            ASSERT_EQ(static_cast<std::int64_t>(out.size()), font.length);
            int count = font.glyphs - 1418;
            // The CHR files bring no header, so this one is built from zeros. Width and height are
            // the same number, and the count is what remains after the drop.
            std::string header(2048, '\0');
            header[8] = header[9] = static_cast<char>(font.height);
            book::putBE16(header.data() + 10, 0xA121);
            book::putBE16(header.data() + 12, static_cast<std::uint16_t>(count));
            EXPECT_EQ(out.substr(0, 2048), header);
            auto g = static_cast<size_t>(font.height * font.height / 8);
            std::string source = chrFont(font.glyphs, g);
            size_t perUnit = 1024 / g;
            for (int j = 0; j < count; ++j) {
                // At height 24, glyph 14 opens the second unit at 3072, past the 16 bytes that 14
                // glyphs of 72 leave over in the first.
                size_t at = 2048 + static_cast<size_t>(j) / perUnit * 1024 + static_cast<size_t>(j) % perUnit * g;
                EXPECT_EQ(out.substr(at, g), source.substr((1418 + static_cast<size_t>(j)) * g, g)) << j;
            }
            // everything after the last glyph is zero
            size_t end = count == 0 ? 2048
                                    : 2048 + static_cast<size_t>(count - 1) / perUnit * 1024 +
                                          static_cast<size_t>(count - 1) % perUnit * g + g;
            // With 15 glyphs at height 24 the data ends at 3072 + 72 = 3144, and 952 zero bytes
            // follow. A count of 0 is handled apart because count - 1 would wrap when cast to
            // size_t.
            EXPECT_EQ(out.substr(end), std::string(out.size() - end, '\0'));
        }
    }
}

// Every stage that makes fonts from the disc's ends the run at its first
// font when the font cannot be created.
TEST(DiscFonts, EndTheRunWhenAnOutputCannotBeCreated) {
    struct Case {
        int dictionary;
        const char* firstFont;
        std::function<void(const GaijiTree&)> writeSources;
        std::function<void(const GaijiTree&)> stage;
    };
    const Case cases[] = {
        {1, "GAI16H00", [](const GaijiTree& tree) { tree.writeHalfwidthSources(145); },
         [](const GaijiTree& tree) { gaiji::convertHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); }},
        {36, "GAI16F00",
         [](const GaijiTree& tree) {
             // The source for the first height is enough, as the run has to end at the first
             // output, before the other three sources are missed.
             testsupport::writeFileBytes(tree.fontData("GAI16X16.FNT"), sample::gaijiFontBytes(16, 16, 3));
         },
         [](const GaijiTree& tree) { gaiji::copyFullwidthGaiji(tree.settings, tree.gaijiDir); }},
        {24, "GAI16F00",
         [](const GaijiTree& tree) { testsupport::writeFileBytes(tree.fontData("CHR16X16.fnt"), chrFont(1500, 32)); },
         [](const GaijiTree& tree) { gaiji::convertChrGaiji(tree.settings, tree.gaijiDir, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstFont);
        GaijiTree tree(c.dictionary);
        c.writeSources(tree);
        gaijitest::expectCreateErrorAtFirstFont(tree, c.firstFont, c.stage);
    }
}

TEST(ChrFonts, EndTheRunOnAFontTooShortToBeTheDiscs) {
    GaijiTree tree(24);
    // One byte short of 1418 glyphs: 1417 * 32 + 31 = 45375 of 45376 bytes. A font of exactly 1418
    // is accepted and gives a header alone.
    testsupport::writeFileBytes(tree.fontData("CHR16X16.fnt"), chrFont(1417, 32, 31));
    testsupport::writeFileBytes(tree.fontData("CHR24X24.fnt"), chrFont(1500, 72));
    gaijitest::ChildResult run = gaijitest::runInChild([&] { gaiji::convertChrGaiji(tree.settings, tree.gaijiDir, false); });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, gaijitest::progressLines({0}, false) + gaijitest::shown("\nエラー: 変換元外字ファイル '") +
                              tree.fontData("CHR16X16.fnt") + gaijitest::shown("' が途中で切れています\n"));
}

// Dictionary 24 gets half-width fonts only when the disc's four half-width
// fonts are there; its figures then run as those of 36 and 37.
TEST(GaijiStage, ShowsTheFiguresOfEachDictionaryGroup) {
    const std::vector<std::string> half = {"GAI16H00", "GAI24H00", "GAI30H00", "GAI48H00"};
    struct Case {
        int dictionary;
        int halfwidthSources;  // how many of the four the disc holds
        std::vector<int> figures;
        std::vector<std::string> fonts;
        std::vector<std::string> absent;
    };
    // Where a dictionary gets both kinds of font, each kind takes half of the run: for 24 the two
    // full-width fonts show 0 and 25, the four half-width ones 50, 62, 75 and 87. A single kind
    // shares the whole run. Three half-width sources count the same as none.
    const Case cases[] = {
        {1, 4, {0, 25, 50, 75}, half, {"GAI16F00"}},
        {36,
         4,
         {0, 12, 25, 37, 50, 62, 75, 87},
         {"GAI16F00", "GAI24F00", "GAI30F00", "GAI48F00", "GAI16H00", "GAI24H00", "GAI30H00", "GAI48H00"},
         {}},
        {37, 4, {0, 12, 25, 37, 50, 62, 75, 87}, {"GAI16F00", "GAI48F00", "GAI16H00", "GAI48H00"}, {}},
        {24, 4, {0, 25, 50, 62, 75, 87}, {"GAI16F00", "GAI24F00", "GAI16H00", "GAI48H00"}, {"GAI30F00"}},
        {24, 0, {0, 50}, {"GAI16F00", "GAI24F00"}, half},
        {24, 3, {0, 50}, {"GAI16F00", "GAI24F00"}, half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dictionary) + " with " + std::to_string(c.halfwidthSources));
        GaijiTree tree(c.dictionary);
        tree.writeHalfwidthSources(145);
        // Sources are removed so that the largest ones stay: with 3 to keep, s is 3 and index 0,
        // the 16-high font, goes; with 0 to keep, all four go.
        for (int s = c.halfwidthSources; s < 4; ++s) {
            const gaiji::HalfwidthSize& size = gaiji::kHalfwidthSizes[static_cast<std::size_t>(3 - s)];
            char name[16];
            std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", size.widthDrawn, size.height);
            std::filesystem::remove(tree.fontData(name));
        }
        EXPECT_EQ(gaiji::hasHalfwidthSourceFonts(tree.settings), c.halfwidthSources == 4);
        // Full-width and CHR sources are written for every dictionary, so an absent font comes
        // from the choice made and not from a missing source: 24 gets no GAI30F00 although
        // GAI30X30.FNT is there.
        for (int h : {16, 24, 30, 48}) {
            char name[16];
            std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", h, h);
            testsupport::writeFileBytes(tree.fontData(name), sample::gaijiFontBytes(h, h, 10));
        }
        testsupport::writeFileBytes(tree.fontData("CHR16X16.fnt"), chrFont(1420, 32));
        testsupport::writeFileBytes(tree.fontData("CHR24X24.fnt"), chrFont(1420, 72));
        gaijitest::ChildResult run = gaijitest::runInChild([&] { gaiji::makeGaijiFonts(tree.settings, gaiji::bookGaijiFonts(tree.settings), tree.gaijiDir); });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, gaijitest::progressLines(c.figures));
        for (const std::string& font : c.fonts) EXPECT_TRUE(testsupport::fileExists(tree.output(font))) << font;
        for (const std::string& font : c.absent) EXPECT_FALSE(testsupport::fileExists(tree.output(font))) << font;
    }
}

TEST(AssemblyRows, StayInsideTheGlyph) {
    for (const gaiji::AssemblyRows& rows : gaiji::kAssemblyRows) {
        for (int first : {rows.capitalAccent, rows.smallAccent, rows.markBelow}) {
            // The rows touched run from first to first + rowsMoved - 1, counted from 0, so the sum
            // may equal the height. A larger sum would reach past the end of the glyph.
            EXPECT_LE(first + rows.rowsMoved, rows.height);
        }
    }
}

}  // namespace

namespace {

// Damaged disc fonts at computed places: every run either converts (and the
// output is as long as its count says) or ends with one of the stage's own
// messages and exit 1 — never a crash or a glyph from outside the file.
TEST(HalfwidthFromDisc, SurvivesDamagedHeadersAndCutOffFiles) {
    const gaiji::HalfwidthSize& size = gaiji::kHalfwidthSizes[1];  // 48-byte glyphs, gaps at unit ends
    std::string good = gaijitest::discFontBytes(gaijitest::discHeader(size, 145), gaijitest::patternGlyphs(size, 145));
    std::vector<std::string> fonts;
    // Bytes 8 to 13 hold the width, the height, the start code and the count, the last two in two
    // bytes each. One byte is changed at a time, which gives 48 fonts.
    for (size_t offset : {8u, 9u, 10u, 11u, 12u, 13u}) {
        for (int value : {0x00, 0x01, 0x21, 0x7F, 0x80, 0xA1, 0xFE, 0xFF}) {
            std::string damaged = good;
            damaged[offset] = static_cast<char>(value);
            fonts.push_back(damaged);
        }
    }
    // These lengths lie at and around the end of the header, 2048, and the end of the first unit,
    // 3072. The last one lacks a single byte of the final glyph.
    for (size_t length : {size_t{0}, size_t{1}, size_t{2047}, size_t{2048}, size_t{2049}, size_t{3071}, size_t{3072},
                          good.size() - 1}) {
        fonts.push_back(good.substr(0, length));
    }
    const std::vector<std::string> tails = {"' が途中で切れています\n", "' のヘッダが正しくありません\n"};
    for (size_t i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(i);
        GaijiTree tree;
        tree.settings.boldGaiji = i % 2 == 1;
        tree.writeHalfwidthSources(145);
        testsupport::writeFileBytes(tree.fontData("GAI12X24.FNT"), fonts[i]);
        gaijitest::ChildResult run = gaijitest::runInChild([&] { gaiji::convertHalfwidthGaiji(tree.settings, tree.gaijiDir, 0, 100); });
        if (run.exitCode == 0) {
            std::string out = testsupport::readFileBytes(tree.output("GAI24H00"));
            ASSERT_GE(out.size(), 2048u);
            // The count is read from the output, since a changed count byte may still leave a font
            // that converts.
            int count = book::readBE16(out.data() + 12);
            // The end is reckoned from the last glyph and not from the place of the next one, as
            // units of 48-byte glyphs end in a gap: 21 glyphs end at 3056, while glyph 21 would
            // start at 3072.
            EXPECT_EQ(static_cast<std::int64_t>(out.size()), gaiji::glyphOffset(count - 1, 48) + 48);
            continue;
        }
        ASSERT_EQ(run.exitCode, 1) << run.output;
        bool known = false;
        for (const std::string& tail : tails) {
            std::string message = gaijitest::shown("エラー: 変換元外字ファイル '") + tree.fontData("GAI12X24.FNT") +
                                  gaijitest::shown(tail);
            // The message must close the output. Figures come before it, as the damaged font is
            // the second to be converted. The size test comes first because the subtraction would
            // wrap on a shorter output.
            known = known || (run.output.size() >= message.size() &&
                              run.output.compare(run.output.size() - message.size(), message.size(), message) == 0);
        }
        EXPECT_TRUE(known) << run.output;
    }
}

}  // namespace
