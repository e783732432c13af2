// Helpers of the gaiji tests: disc fonts written in the disc's format, the
// settings of a run over a temporary tree, and a way to run a stage in a
// child process to see its output and exit code.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "book/byte_order.h"
#include "run/settings.h"
#include "gaiji/gaiji_font.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/run_binary.h"

namespace lexoconv::gaijitest {

using Glyph = std::vector<std::uint8_t>;

// A glyph no other glyph of a test font equals: row r of glyph k.
inline Glyph patternGlyph(int k, int height, int rowBytes) {
    Glyph glyph(static_cast<size_t>(height * rowBytes));
    for (size_t i = 0; i < glyph.size(); ++i) {
        glyph[i] = static_cast<std::uint8_t>((k * 37 + static_cast<int>(i) * 11 + 1) ^ (k >> 3));
    }
    return glyph;
}

// A disc font: the header then the glyphs by the placement rule.
inline std::string discFontBytes(const gaiji::GaijiFontHeader& header, const std::vector<Glyph>& glyphs) {
    std::string bytes(2048, '\0');
    std::memcpy(bytes.data(), &header, 2048);
    book::putBE16(bytes.data() + 10, header.startCode);
    book::putBE16(bytes.data() + 12, header.glyphCount);
    for (const Glyph& glyph : glyphs) {
        size_t toBoundary = 1024 - bytes.size() % 1024;
        if (toBoundary < glyph.size()) bytes.append(toBoundary, '\0');
        bytes.append(glyph.begin(), glyph.end());
    }
    return bytes;
}

// The header the tests give their disc half-width fonts: every byte set, so
// that a byte the conversion should keep is seen to be kept.
inline gaiji::GaijiFontHeader discHeader(const gaiji::HalfwidthSize& size, int count,
                                         std::uint16_t start = 0xA121) {
    gaiji::GaijiFontHeader header;
    header.firstByte = 0x5A;
    for (size_t i = 0; i < header.reserved1.size(); ++i) header.reserved1[i] = static_cast<std::uint8_t>(0x10 + i);
    for (size_t i = 0; i < header.reserved2.size(); ++i) header.reserved2[i] = static_cast<std::uint8_t>(i * 7);
    header.glyphWidth = static_cast<std::uint8_t>(8 * size.rowBytes);
    header.glyphHeight = static_cast<std::uint8_t>(size.height);
    header.startCode = start;
    header.glyphCount = static_cast<std::uint16_t>(count);
    return header;
}

inline std::vector<Glyph> patternGlyphs(const gaiji::HalfwidthSize& size, int count) {
    std::vector<Glyph> glyphs;
    for (int k = 0; k < count; ++k) glyphs.push_back(patternGlyph(k, size.height, size.rowBytes));
    return glyphs;
}

// A source tree with FONTDATA and a book directory with GAIJI, and the
// settings of a run over it.
struct GaijiTree {
    testsupport::TempDir dir;
    run::RunSettings settings;
    std::string gaijiDir = dir / "dst/VODIRI01/GAIJI";
    explicit GaijiTree(int dictionary = 1) {
        testsupport::makeDirectories(dir / "src/FONTDATA");
        testsupport::makeDirectories(dir / "dst/VODIRI01/GAIJI");
        settings.dictionary = run::findDictionary(dictionary);
        settings.sourceDir = dir / "src/";
    }
    std::string fontData(const std::string& name) const { return dir / ("src/FONTDATA/" + name); }
    std::string output(const std::string& name) const { return gaijiDir + "/" + name; }
    void writeHalfwidthSources(int count) const {
        for (const gaiji::HalfwidthSize& size : gaiji::kHalfwidthSizes) {
            char name[16];
            std::snprintf(name, sizeof name, "GAI%02dX%02d.FNT", size.widthDrawn, size.height);
            testsupport::writeFileBytes(fontData(name),
                                        discFontBytes(discHeader(size, count), patternGlyphs(size, count)));
        }
    }
};

// Glyph k of a font file with glyphs of length bytes, by the placement rule.
inline Glyph glyphAt(const std::string& file, int k, size_t length) {
    auto offset = static_cast<size_t>(gaiji::glyphOffset(k, length));
    if (offset + length > file.size()) return {};
    return Glyph(file.begin() + static_cast<long>(offset), file.begin() + static_cast<long>(offset + length));
}

using ChildResult = testsupport::RunResult;
using testsupport::runInChild;

// System text as this console shows it.
inline std::string shown(const std::string& utf8) { return testsupport::console(utf8); }

// "\r外字を変換中... N%終了" for each figure, then the closing line.
inline std::string progressLines(const std::vector<int>& figures, bool closing = true) {
    std::string text;
    for (int figure : figures) text += shown("\r外字を変換中... " + std::to_string(figure) + "%終了");
    if (closing) text += shown("\r外字を変換中... 100%終了\n");
    return text;
}

// Runs stage into a GAIJI directory that was never made: it must end the run
// at its first font, firstFont, with that font's create error after its
// first progress figure, 0, on a line of its own with the system's reason.
inline void expectCreateErrorAtFirstFont(GaijiTree& tree, const char* firstFont,
                                         const std::function<void(const GaijiTree&)>& stage) {
    tree.gaijiDir = tree.dir / "nowhere/GAIJI";
    ChildResult run = runInChild([&] { stage(tree); });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, progressLines({0}, false) + shown("\nエラー: 変換先外字ファイル '") + tree.output(firstFont) +
                              shown("' を作成できません\n  理由: そのようなファイルやフォルダはありません\n"));
}

}  // namespace lexoconv::gaijitest