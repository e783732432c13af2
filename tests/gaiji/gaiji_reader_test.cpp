// The EB library, the reader of the books we write, reads back every glyph
// of the fonts the gaiji stages make: each bitmap it returns for a code is
// the glyph the font file holds for that code by the placement rule. The
// book around the fonts is the least the library binds: a catalog naming the
// fonts and a HONMON with an index table.
#include <gtest/gtest.h>

#include "gaiji/gaiji_stage.h"
#include "gaiji/rendered_gaiji.h"
#include "gaiji/eb_fonts.h"
#include "gaiji_fixtures.h"
#include "support/run_binary.h"

using namespace lexoconv;

using gaijitest::GaijiTree;
using gaijitest::Glyph;

namespace {

// CATALOGS with one book VODIRI01 whose fonts are named in the slots of the
// heights given (full-width names at 100, half-width names at 132).
void writeBook(const GaijiTree& tree, const std::vector<int>& fullHeights, const std::vector<int>& halfHeights) {
    std::string catalog(2048, '\0');
    catalog[1] = 1;  // one book
    catalog[3] = 1;
    std::string entry(164, '\0');
    entry[0] = 0x30;
    entry[2] = 0x23, entry[3] = 0x41;  // title "Ａ"
    entry.replace(82, 8, "VODIRI01");
    entry[95] = 1;  // index table in block 1
    auto name = [](int height, char kind) {
        char text[16];
        std::snprintf(text, sizeof text, "GAI%02d%c00", height, kind);
        return std::string(text);
    };
    const int slots[4] = {16, 24, 30, 48};
    for (size_t slot = 0; slot < 4; ++slot) {
        for (int h : fullHeights) {
            if (h == slots[slot]) entry.replace(100 + slot * 8, 8, name(h, 'F'));
        }
        for (int h : halfHeights) {
            if (h == slots[slot]) entry.replace(132 + slot * 8, 8, name(h, 'H'));
        }
    }
    catalog.replace(16, 164, entry);
    testsupport::writeFileBytes(tree.dir / "dst/CATALOGS", catalog);

    // block 1: the index table, naming one block of body text in block 2
    std::string honmon(2 * 2048, '\0');
    honmon[1] = 1;
    honmon[2] = 0x30;
    honmon[16] = 0x00;
    honmon[16 + 5] = 2;  // first block
    honmon[16 + 9] = 1;  // block count
    honmon[16 + 10] = 1;
    honmon.replace(2048, 4, "\x1F\x02\x1F\x03");
    testsupport::makeDirectories(tree.dir / "dst/VODIRI01/DATA");
    testsupport::writeFileBytes(tree.dir / "dst/VODIRI01/DATA/HONMON", honmon);
}

TEST(GaijiReader, ReadsTheHalfwidthFontsFromTheDiscsFontsAndTheCopiedFullwidthOnes) {
    GaijiTree tree(36);
    tree.settings.boldGaiji = true;
    tree.writeHalfwidthSources(145);
    for (int h : {16, 24, 30, 48}) {
        char name[16];
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", h, h);
        gaiji::HalfwidthSize full{h, h, (h + 7) / 8, h * ((h + 7) / 8)};
        testsupport::writeFileBytes(tree.fontData(name), gaijitest::discFontBytes(gaijitest::discHeader(full, 100),
                                                                                  gaijitest::patternGlyphs(full, 100)));
    }
    ASSERT_EQ(gaijitest::runInChild([&] { gaiji::makeGaijiFonts(tree.settings, gaiji::bookGaijiFonts(tree.settings), tree.gaijiDir); }).exitCode, 0);
    writeBook(tree, {16, 24, 30, 48}, {16, 24, 30, 48});
    gaijitest::ReaderBook reader(tree.dir / "dst");
    ASSERT_TRUE(reader.bound);
    for (int h : {16, 24, 30, 48}) {
        EXPECT_EQ(gaijitest::compareFont(reader, testsupport::readFileBytes(gaiji::halfwidthFontPath(tree.gaijiDir, h)),
                              h, false, 306),
                  306);
        EXPECT_EQ(gaijitest::compareFont(reader, testsupport::readFileBytes(gaiji::fullwidthFontPath(tree.gaijiDir, h)),
                              h, true, 100),
                  100);
    }
}

TEST(GaijiReader, ReadsTheDrawnFonts) {
    GaijiTree tree;
    tree.settings.gaijiFromTrueType = true;
    ASSERT_EQ(gaijitest::runInChild([&] { gaiji::makeGaijiFonts(tree.settings, gaiji::bookGaijiFonts(tree.settings), tree.gaijiDir); }).exitCode, 0);
    writeBook(tree, {}, {16, 24, 30, 48});
    gaijitest::ReaderBook reader(tree.dir / "dst");
    ASSERT_TRUE(reader.bound);
    for (int h : {16, 24, 30, 48}) {
        gaijitest::compareFont(reader, testsupport::readFileBytes(gaiji::halfwidthFontPath(tree.gaijiDir, h)), h, false,
                    153);
    }
}

TEST(GaijiReader, ReadsTheFullwidthFontsFromTheChrFonts) {
    GaijiTree tree(24);
    for (int h : {16, 24}) {
        auto g = static_cast<size_t>(h * h / 8);
        std::string bytes((1418 + 40) * g, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i / g * 5 + i % g);
        char name[16];
        std::snprintf(name, sizeof name, "CHR%dX%d.fnt", h, h);
        testsupport::writeFileBytes(tree.fontData(name), bytes);
    }
    ASSERT_EQ(gaijitest::runInChild([&] { gaiji::makeGaijiFonts(tree.settings, gaiji::bookGaijiFonts(tree.settings), tree.gaijiDir); }).exitCode, 0);
    writeBook(tree, {16, 24}, {});
    gaijitest::ReaderBook reader(tree.dir / "dst");
    ASSERT_TRUE(reader.bound);
    for (int h : {16, 24}) {
        std::string file = testsupport::readFileBytes(gaiji::fullwidthFontPath(tree.gaijiDir, h));
        gaijitest::compareFont(reader, file, h, true, 40);
        // and glyph j is the cell 1418 + j of the CHR font
        auto g = static_cast<size_t>(h * h / 8);
        Glyph first = gaijitest::glyphAt(file, 0, g);
        ASSERT_EQ(first.size(), g);
        EXPECT_EQ(first[1], static_cast<std::uint8_t>(1418 * 5 + 1));
    }
}

}  // namespace
