/*
 * Checks the gaiji font file layout by writing fonts to temporary files and reading them back with
 * the same module. The first tests cover the 2048-byte header, whose start code and glyph count
 * are big-endian on disc and in host order in memory. The placement tests then compare three views
 * of where glyph k lies: the writer's position, the arithmetic of glyphOffset and glyphsHeld, and
 * the reader's sequential reads. The last tests cover pure functions that number the codes and
 * name the book's fonts.
 */
#include "gaiji/gaiji_font.h"

#include <gtest/gtest.h>

#include "gaiji_fixtures.h"
#include "support/run_binary.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

TEST(GaijiFontHeader, WritesCodeAndCountBigEndianAndReadsThemBack) {
    TempDir dir;
    gaiji::GaijiFontHeader header;
    header.firstByte = 1;
    // The last bytes of both reserved fields are set, here byte 7 of the file and below byte 2047,
    // so a field of the wrong size or place shows up in the byte checks.
    header.reserved1[6] = 0x77;
    header.glyphWidth = 16;
    header.glyphHeight = 30;
    header.startCode = 0xA121;
    header.glyphCount = 306;
    header.reserved2[2033] = 0x99;
    {
        // The scope ends the output's life, after an explicit close, before the same file is read
        // back below.
        book::OutputFile out;
        book::createOutput(out, book::FileRole::outputFont, dir / "f");
        gaiji::writeGaijiHeader(header, out);
        book::closeOutput(out);
    }
    EXPECT_EQ(header.startCode, 0xA121);  // the record stays in host order
    std::string bytes = testsupport::readFileBytes(dir / "f");
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[7], 0x77);
    EXPECT_EQ(bytes[8], 16);
    EXPECT_EQ(bytes[9], 30);
    // 306 is 0x0132, so the count must appear as 01 32 after A1 21.
    EXPECT_EQ(bytes.substr(10, 4), std::string("\xA1\x21\x01\x32", 4));
    EXPECT_EQ(static_cast<unsigned char>(bytes[2047]), 0x99);

    book::InputFile in;
    book::openInput(in, book::FileRole::sourceFont, dir / "f");
    gaiji::GaijiFontHeader back;
    EXPECT_EQ(gaiji::readGaijiHeader(back, in), 2048u);
    // Comparing the whole record also covers the reserved bytes that no line here names.
    EXPECT_EQ(std::memcmp(&back, &header, sizeof header), 0);
}

TEST(GaijiFontHeader, ReadsZerosWhereAShortFileEnds) {
    TempDir dir;
    // The explicit length 11 keeps the embedded zero bytes and ends the file after the high byte
    // of the start code, at offset 10.
    testsupport::writeFileBytes(dir / "f", std::string("\x01\0\0\0\0\0\0\0\x10\x18\xA1", 11));
    book::InputFile in;
    book::openInput(in, book::FileRole::sourceFont, dir / "f");
    gaiji::GaijiFontHeader header;
    // A nonzero count beforehand shows that the read clears fields the file does not reach, rather
    // than leaving old values. The half-read start code becomes 0xA100 for the same reason.
    header.glyphCount = 0x1234;
    EXPECT_EQ(gaiji::readGaijiHeader(header, in), 11u);
    EXPECT_EQ(header.startCode, 0xA100);
    EXPECT_EQ(header.glyphCount, 0);
    EXPECT_EQ(header.glyphHeight, 0x18);
}

// Offsets of glyph k for each glyph length: a glyph never crosses a multiple
// of 1024, and the gap before a unit boundary is zero-filled.
TEST(GlyphPlacement, WritesAndReadsAroundUnitBoundaries) {
    struct Case {
        size_t length;
        int count;
        std::int64_t fileLength;
    };
    // The lengths follow from whole glyphs per 1024-byte unit. For 48 bytes a unit holds 21, so
    // 153 glyphs fill 7 units and put 6 in the next: 2048 + 7 * 1024 + 6 * 48 = 9504. The 32-byte
    // case fills a unit exactly before starting another; the 72-byte case ends 16 bytes short of a
    // boundary, and no fill follows the last glyph.
    const Case cases[] = {{16, 153, 4496}, {48, 153, 9504}, {60, 153, 11260}, {144, 153, 24416},
                          {16, 306, 6944}, {48, 306, 16960}, {60, 306, 20476}, {144, 306, 46800},
                          {32, 33, 2048 + 1024 + 32}, {72, 14, 2048 + 1008}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "L=" << c.length << " n=" << c.count);
        TempDir dir;
        {
            book::OutputFile out;
            book::createOutput(out, book::FileRole::outputFont, dir / "f");
            gaiji::GaijiFontHeader header;
            gaiji::writeGaijiHeader(header, out);
            for (int k = 0; k < c.count; ++k) {
                // The fill value wraps at 256, so glyph 255 is all zeros, but neighbouring glyphs
                // still differ and a shift by one is noticed.
                gaijitest::Glyph glyph(c.length, static_cast<std::uint8_t>(k + 1));
                gaiji::writeGlyph(glyph.data(), c.length, out);
                std::int64_t end = book::outputTell(out);
                // The position is taken after the write because any zero fill goes in before the
                // glyph; the end less the length is the true start.
                EXPECT_EQ(end - static_cast<std::int64_t>(c.length), gaiji::glyphOffset(k, c.length));
                // no glyph straddles a unit boundary
                EXPECT_EQ((end - 1) / 1024, (end - static_cast<std::int64_t>(c.length)) / 1024);
            }
            book::closeOutput(out);
        }
        std::string file = testsupport::readFileBytes(dir / "f");
        ASSERT_EQ(static_cast<std::int64_t>(file.size()), c.fileLength);
        EXPECT_EQ(gaiji::glyphsHeld(c.fileLength, c.length), c.count);
        // every byte outside the glyphs is zero
        std::vector<bool> glyphByte(file.size(), false);
        for (int k = 0; k < c.count; ++k) {
            for (size_t i = 0; i < c.length; ++i) glyphByte[static_cast<size_t>(gaiji::glyphOffset(k, c.length)) + i] = true;
        }
        // The scan starts after the header, which has its own tests.
        for (size_t i = 2048; i < file.size(); ++i) {
            if (!glyphByte[i]) {
                ASSERT_EQ(file[i], 0) << "offset " << i;
            }
        }
        book::InputFile in;
        book::openInput(in, book::FileRole::sourceFont, dir / "f");
        // Only the first glyph needs a seek; readGlyph must then skip the gaps itself.
        book::inputSeek(in, 2048);
        for (int k = 0; k < c.count; ++k) {
            // 0xEE is neither the gap's zero nor, for these glyphs, left over from the previous
            // read, as the buffer is made anew each time.
            gaijitest::Glyph glyph(c.length, 0xEE);
            ASSERT_EQ(gaiji::readGlyph(glyph.data(), c.length, in), c.length);
            ASSERT_EQ(glyph, gaijitest::Glyph(c.length, static_cast<std::uint8_t>(k + 1))) << "glyph " << k;
        }
        // past the end a glyph reads as blank
        gaijitest::Glyph glyph(c.length, 0xEE);
        EXPECT_EQ(gaiji::readGlyph(glyph.data(), c.length, in), 0u);
        EXPECT_EQ(glyph, gaijitest::Glyph(c.length, 0));
    }
}

TEST(GlyphPlacement, CountsOnlyWholeGlyphsHeld) {
    EXPECT_EQ(gaiji::glyphsHeld(0, 16), 0);
    EXPECT_EQ(gaiji::glyphsHeld(2048, 16), 0);
    EXPECT_EQ(gaiji::glyphsHeld(2048 + 47, 48), 0);
    EXPECT_EQ(gaiji::glyphsHeld(2048 + 48, 48), 1);
    EXPECT_EQ(gaiji::glyphsHeld(2048 + 1023, 48), 21);  // the zero fill is no glyph
    // Dividing 1071 bytes by 48 would give 22, but the 22nd glyph starts at the new unit and has
    // only 47 of its bytes.
    EXPECT_EQ(gaiji::glyphsHeld(2048 + 1024 + 47, 48), 21);
    EXPECT_EQ(gaiji::glyphsHeld(2048 + 1024 + 48, 48), 22);
}

// The low byte runs from 0x21 to 0x7E, then the high byte goes up by one. Glyph 152 is 94 + 58, so
// it lies in the second row at 0x21 + 58 = 0x5B.
TEST(GaijiCodes, NumberNinetyFourCellsPerRow) {
    EXPECT_EQ(gaiji::glyphCode(0xA121, 0), 0xA121);
    EXPECT_EQ(gaiji::glyphCode(0xA121, 93), 0xA17E);
    EXPECT_EQ(gaiji::glyphCode(0xA121, 94), 0xA221);
    EXPECT_EQ(gaiji::glyphCode(0xA121, 152), 0xA25B);
    // a start that is not the first cell of its row keeps counting cells
    EXPECT_EQ(gaiji::glyphCode(0xA122, 0), 0xA122);
    EXPECT_EQ(gaiji::glyphCode(0xA122, 92), 0xA17E);
    EXPECT_EQ(gaiji::glyphCode(0xA122, 93), 0xA221);
    EXPECT_EQ(gaiji::glyphCode(0xB07E, 1), 0xB121);

    EXPECT_TRUE(gaiji::isValidStartCode(0xA121));
    EXPECT_TRUE(gaiji::isValidStartCode(0xFE7E));
    // The bad codes step just outside the low byte range 0x21 to 0x7E or the high byte range 0xA1
    // to 0xFE.
    for (std::uint16_t bad : {0x0000, 0xA120, 0xA17F, 0xA0FF, 0x2121, 0xFF21}) {
        EXPECT_FALSE(gaiji::isValidStartCode(bad)) << std::hex << bad;
    }
    // Counts the codes from the start to 0xFE7E inclusive, hence 1 for the last code itself.
    EXPECT_EQ(gaiji::codesFrom(0xA121), 94 * 94);
    EXPECT_EQ(gaiji::codesFrom(0xFE7E), 1);
}

TEST(GaijiCodes, NameTheBookFonts) {
    EXPECT_EQ(gaiji::halfwidthFontPath("/b/GAIJI", 16), "/b/GAIJI/GAI16H00");
    EXPECT_EQ(gaiji::fullwidthFontPath("/b/GAIJI", 48), "/b/GAIJI/GAI48F00");
}

}  // namespace
