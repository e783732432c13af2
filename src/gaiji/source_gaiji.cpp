// Gaiji fonts from the disc's fonts in FONTDATA; see source_gaiji.h.
// Reads GAI08X16.FNT ... GAI24X48.FNT, GAI16X16.FNT ... GAI48X48.FNT and
// CHR16X16.fnt, CHR24X24.fnt; writes GAInnH00 and GAInnF00 in gaijiDir.
#include "gaiji/source_gaiji.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "book/block_file.h"
#include "book/reporters.h"
#include "run/progress.h"
#include "gaiji/gaiji_font.h"
#include "platform/platform.h"

namespace lexoconv::gaiji {

namespace {

// "FONTDATA/<name>" below the source directory, found whatever its case.
std::string sourceFontPath(const run::RunSettings& settings, const char* name) {
    std::string relative = std::string("FONTDATA") + platform::kSeparator + name;
    return platform::resolveSourcePath(settings.sourceDir, relative);
}

// A height the table does not list gets the rows of the table's first entry, so callers must pass
// one of the listed heights to have the accents cut at the right rows.
const AssemblyRows& assemblyRowsFor(int height) {
    for (const AssemblyRows& rows : kAssemblyRows) {
        if (rows.height == height) return rows;
    }
    return kAssemblyRows[0];
}

// Turns the symbolic start of a plan into a row number for the height that rows belongs to. A
// value the switch does not name gives row 0.
int firstRow(const AssemblyRows& rows, RowStart start) {
    switch (start) {
        case RowStart::capitalAccent: return rows.capitalAccent;
        case RowStart::smallAccent: return rows.smallAccent;
        case RowStart::markBelow: return rows.markBelow;
    }
    return 0;
}

// Opens a disc half-width font and checks that its header can number it and
// that the file holds every glyph the header counts; returns the count.
int checkedSourceFont(book::InputFile& in, GaijiFontHeader& header, const HalfwidthSize& size, bool bold) {
    if (book::fileLength(in) < kGaijiHeaderSize) book::reportCutShort(in.role, in.path);
    readGaijiHeader(header, in);
    // Read as signed, a count of 0x8000 or more turns negative and is refused below together with
    // the bad start codes.
    int count = static_cast<std::int16_t>(header.glyphCount);
    int passes = bold ? 2 : 1;
    // The output numbers its glyphs on from the source's start code, and each pass adds the eight
    // assembled glyphs. With 100 source glyphs a plain font needs 108 codes and one with a bold
    // run 216. The start code is tested first, so that codesFrom is asked only about a valid one.
    if (count < 0 || !isValidStartCode(header.startCode) ||
        passes * (count + kAssembledCount) > codesFrom(header.startCode)) {
        book::reportBadHeader(in.role, in.path);
    }
    if (glyphsHeld(book::fileLength(in), static_cast<std::size_t>(size.glyphBytes)) < count) {
        book::reportCutShort(in.role, in.path);
    }
    return count;
}

// How much of a disc full-width font the copy takes: its header and the
// glyphs it counts, to the end of the 1024-byte unit that holds the last
// one (readers read nothing beyond), at most the file. A file too short for
// its header or for the glyphs it counts is cut short.
std::int64_t fullwidthExtent(book::InputFile& in, int height) {
    if (book::fileLength(in) < kGaijiHeaderSize) book::reportCutShort(in.role, in.path);
    GaijiFontHeader header;
    readGaijiHeader(header, in);
    // A row fills whole bytes: at height 30 it takes 4 bytes, which makes 120 bytes a glyph.
    const auto length = static_cast<std::size_t>(height * ((height + 7) / 8));
    const std::int64_t count = header.glyphCount;
    // Without glyphs there is no last one, and the offset below would be asked for glyph -1.
    if (count == 0) return kGaijiHeaderSize;
    const std::int64_t lastEnd = glyphOffset(count - 1, length) + static_cast<std::int64_t>(length);
    if (book::fileLength(in) < lastEnd) book::reportCutShort(in.role, in.path);
    // Rounds up to a whole unit: an end at 3000 gives 3072, and an end at 3072 stays there.
    const std::int64_t unitEnd = (lastEnd + kGaijiUnitSize - 1) / kGaijiUnitSize * kGaijiUnitSize;
    // The file may stop after its last glyph without filling the unit, so the extent must not ask
    // for more than is there.
    return std::min(book::fileLength(in), unitEnd);
}

// One pass over the source glyphs (bold or not), then the eight assembled
// glyphs built from this pass's saved glyphs.
void writeHalfwidthPass(book::InputFile& in, book::OutputFile& out, const GaijiFontHeader& header, int count,
                        const HalfwidthSize& size, bool bold) {
    auto length = static_cast<std::size_t>(size.glyphBytes);
    // Starts all zero in each pass: a code the source font lacks leaves its slot blank, and the
    // glyphs assembled from it take blank rows.
    SavedGlyphs saved{};
    std::array<std::uint8_t, kMaxHalfwidthGlyphBytes> glyph{};
    // The bold pass reads the same glyphs again after the plain pass has moved the file position
    // past them.
    book::inputSeek(in, kGaijiHeaderSize);
    for (int k = 0; k < count; ++k) {
        readGlyph(glyph.data(), length, in);
        // Emboldening comes before the copy into saved, so the assembled glyphs of the bold pass
        // are made from bold parts and are not emboldened again.
        if (bold) emboldenSourceGlyph(glyph.data(), length, size.rowBytes);
        writeGlyph(glyph.data(), length, out);
        // In the bold pass too, glyphs are looked up by their plain codes, since k counts from the
        // source's start code and not from the place in the output.
        int index = savedGlyphIndex(glyphCode(header.startCode, k));
        if (index >= 0) std::memcpy(saved[static_cast<std::size_t>(index)].data(), glyph.data(), length);
    }
    for (int which = 0; which < kAssembledCount; ++which) {
        assembleGlyph(saved, which, size.height, size.rowBytes, glyph.data());
        writeGlyph(glyph.data(), length, out);
    }
}

}  // namespace

// The result is also the glyph's slot in SavedGlyphs; -1 means that no assembled glyph needs this
// code.
int savedGlyphIndex(std::uint16_t code) {
    for (std::size_t i = 0; i < kSavedCodes.size(); ++i) {
        if (kSavedCodes[i] == code) return static_cast<int>(i);
    }
    return -1;
}

// Copies the base whole, then overwrites a band of its rows with the donor's. The rows are
// replaced, not merged, so the base's own ink in that band is lost. Both codes of a plan must be
// in kSavedCodes, because the -1 for an unknown code would be used as an index here. The output
// must hold height * rowBytes bytes.
void assembleGlyph(const SavedGlyphs& saved, int which, int height, int rowBytes, std::uint8_t* out) {
    const AssembledGlyph& plan = kAssembledGlyphs[static_cast<std::size_t>(which)];
    const AssemblyRows& rows = assemblyRowsFor(height);
    auto d = static_cast<std::size_t>(rowBytes);
    const std::uint8_t* base = saved[static_cast<std::size_t>(savedGlyphIndex(plan.base))].data();
    const std::uint8_t* donor = saved[static_cast<std::size_t>(savedGlyphIndex(plan.donor))].data();
    std::memcpy(out, base, static_cast<std::size_t>(height) * d);
    auto to = static_cast<std::size_t>(firstRow(rows, plan.baseRows));
    auto from = static_cast<std::size_t>(firstRow(rows, plan.donorRows));
    std::memcpy(out + to * d, donor + from * d, static_cast<std::size_t>(rows.rowsMoved) * d);
}

// Each inked pixel also inks the one to its left, so a gap of one pixel is filled: 00000101
// becomes 00001111. This differs from the bold of the drawn fonts, which spreads to the right and
// keeps such gaps.
void emboldenSourceGlyph(std::uint8_t* glyph, std::size_t length, int rowBytes) {
    auto d = static_cast<std::size_t>(rowBytes);
    for (std::size_t j = 0; j < length; ++j) {
        // Carries the byte's first pixel into the last bit of the byte before it, in the same row
        // only: 00 80 becomes 01 80. It must come before the next line, which can set the top bit
        // from its neighbour and would make the ink spread by two pixels.
        if (j % d > 0) glyph[j - 1] = static_cast<std::uint8_t>(glyph[j - 1] | (glyph[j] >> 7));
        glyph[j] = static_cast<std::uint8_t>(glyph[j] | (glyph[j] << 1));
    }
}

void convertHalfwidthGaiji(const run::RunSettings& settings, const std::string& gaijiDir, int start, int span) {
    run::Progress progress = run::startProgress(kGaijiProgressLabel);
    for (int s = 0; s < static_cast<int>(kHalfwidthSizes.size()); ++s) {
        const HalfwidthSize& size = kHalfwidthSizes[static_cast<std::size_t>(s)];
        // With start 50 and span 50 the four heights show 50, 62, 75 and 87.
        run::showPercent(progress, start + s * span / 4);

        char name[16];
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", size.widthDrawn, size.height);
        book::InputFile in;
        book::openInput(in, book::FileRole::sourceFont, sourceFontPath(settings, name));
        GaijiFontHeader header;
        // The source is checked before the output for this height is created.
        int count = checkedSourceFont(in, header, size, settings.boldGaiji);

        book::OutputFile out;
        book::createBookOutput(out, book::FileRole::outputFont, halfwidthFontPath(gaijiDir, size.height), settings);
        // Only the count changes; the start code and the rest of the header are taken over from
        // the source.
        GaijiFontHeader written = header;
        int passes = settings.boldGaiji ? 2 : 1;
        written.glyphCount = static_cast<std::uint16_t>(passes * (count + kAssembledCount));
        writeGaijiHeader(written, out);
        writeHalfwidthPass(in, out, header, count, size, false);
        // The bold run repeats the order of the plain one, so each bold glyph lies count +
        // kAssembledCount places after its plain form.
        if (settings.boldGaiji) writeHalfwidthPass(in, out, header, count, size, true);
        book::closeOutput(out);
        book::closeInput(in);
    }
    run::finishProgress(progress);
}

// Shows 0, 12, 25 and 37 percent and does not finish the progress line, which is left to a later
// step.
void copyFullwidthGaiji(const run::RunSettings& settings, const std::string& gaijiDir) {
    static constexpr std::array<int, 4> kHeights = {16, 24, 30, 48};
    run::Progress progress = run::startProgress(kGaijiProgressLabel);
    for (int s = 0; s < static_cast<int>(kHeights.size()); ++s) {
        int height = kHeights[static_cast<std::size_t>(s)];
        run::showPercent(progress, s * 50 / 4);
        char name[16];
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", height, height);
        book::InputFile in;
        book::openInput(in, book::FileRole::sourceFont, sourceFontPath(settings, name));
        const std::int64_t extent = fullwidthExtent(in, height);
        book::OutputFile out;
        book::createBookOutput(out, book::FileRole::outputFont, fullwidthFontPath(gaijiDir, height), settings);
        // Reading the header has moved the position, and the copy includes the header.
        book::inputSeek(in, 0);
        std::array<std::uint8_t, 2048> piece{};
        for (std::int64_t left = extent; left > 0;) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, piece.size()));
            const std::size_t got = book::readBytes(in, piece.data(), want);
            // A read that yields nothing would leave the rest unchanged and the loop without an
            // end.
            if (got == 0) break;
            book::writeBytes(out, piece.data(), got);
            left -= static_cast<std::int64_t>(got);
        }
        book::closeOutput(out);
        book::closeInput(in);
    }
}

// The source has no header that is read here, so the glyph count comes from the file's length and
// a header is built for the output. The first kChrSkippedGlyphs glyphs are left out.
void convertChrGaiji(const run::RunSettings& settings, const std::string& gaijiDir, bool halfwidthFollows) {
    static constexpr std::array<int, 2> kHeights = {16, 24};
    const int span = halfwidthFollows ? 50 : 100;
    run::Progress progress = run::startProgress(kGaijiProgressLabel);
    for (int s = 0; s < static_cast<int>(kHeights.size()); ++s) {
        int height = kHeights[static_cast<std::size_t>(s)];
        run::showPercent(progress, s * span / 2);
        std::int64_t glyphBytes = height * height / 8;
        // As many whole glyphs as fit a unit: at 16 pixels 32 glyphs of 32 bytes fill all 1024
        // bytes, at 24 pixels 14 glyphs of 72 bytes take 1008.
        std::int64_t unitBytes = kGaijiUnitSize / glyphBytes * glyphBytes;

        char name[16];
        std::snprintf(name, sizeof name, "CHR%dX%d.fnt", height, height);
        book::InputFile in;
        book::openInput(in, book::FileRole::sourceFont, sourceFontPath(settings, name));
        std::int64_t glyphs = book::fileLength(in) / glyphBytes;
        if (glyphs < kChrSkippedGlyphs) book::reportCutShort(in.role, in.path);
        // The header's count has 16 bits.
        if (glyphs - kChrSkippedGlyphs > 0xFFFF) book::reportBadSize(in.role, in.path);

        book::OutputFile out;
        book::createBookOutput(out, book::FileRole::outputFont, fullwidthFontPath(gaijiDir, height), settings);
        GaijiFontHeader header;
        header.glyphWidth = static_cast<std::uint8_t>(height);
        header.glyphHeight = static_cast<std::uint8_t>(height);
        header.startCode = kFirstGaijiCode;
        header.glyphCount = static_cast<std::uint16_t>(glyphs - kChrSkippedGlyphs);
        writeGaijiHeader(header, out);

        book::inputSeek(in, kChrSkippedGlyphs * glyphBytes);
        for (;;) {
            // Cleared on every turn, so the bytes after the last whole glyph, 16 of them at 24
            // pixels, and whatever a short last read leaves are written as zeros.
            std::array<std::uint8_t, kGaijiUnitSize> unit{};
            if (book::readBytes(in, unit.data(), static_cast<std::size_t>(unitBytes)) == 0) break;
            book::writeBytes(out, unit.data(), unit.size());
        }
        book::closeOutput(out);
        book::closeInput(in);
    }
    if (!halfwidthFollows) run::finishProgress(progress);
}

// True only when all the heights have their font. The contents are not looked at;
// checkedSourceFont does that during the conversion.
bool hasHalfwidthSourceFonts(const run::RunSettings& settings) {
    for (const HalfwidthSize& size : kHalfwidthSizes) {
        char name[16];
        std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", size.widthDrawn, size.height);
        // Only a font that is not there is absent: one that cannot be opened
        // for any other reason is that font's error.
        const std::string path = sourceFontPath(settings, name);
        platform::FileHandle file;
        if (!platform::openFile(file, path, platform::OpenMode::read)) {
            if (platform::lastError().failure == platform::Failure::noSuchFile) return false;
            book::reportOpenError(book::FileRole::sourceFont, path);
        }
        platform::closeFile(file);
    }
    return true;
}

}  // namespace lexoconv::gaiji
