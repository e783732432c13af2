// The layout of the drawn gaiji in their cells, on the faces this machine
// has: what fits is drawn as the face draws it, what is wider than the cell
// is scaled into it, a mark keeps clear of its base in the plain and the
// bold form, a tilde is a wave, the bold keeps the strokes apart, and no two
// characters come out as the same glyph.
#include "gaiji/glyph_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <set>

#include "gaiji/rendered_gaiji.h"

using namespace lexoconv;

namespace {

using gaiji::CanvasBits;
using gaiji::GaijiDrawEntry;
using gaiji::GlyphPlacement;
using gaiji::HalfwidthSize;
using gaiji::kCanvasRowBytes;
using gaiji::kCanvasSize;
using gaiji::PartPlacement;

// Where the tests put the corner of the cell, so that no ink a part has
// left of or above the cell is clipped away.
constexpr int kCornerX = 16;
constexpr int kCornerY = 8;

bool inkAt(const CanvasBits& bits, int x, int y) {
    if (x < 0 || y < 0 || x >= kCanvasSize || y >= kCanvasSize) return false;
    return (bits[static_cast<size_t>(y * kCanvasRowBytes + x / 8)] & (0x80 >> (x % 8))) != 0;
}

// The ink of a drawing, from the corner of the cell; empty when it has none.
struct Box {
    bool empty = true;
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box boxOf(const CanvasBits& bits) {
    Box box;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            if (!inkAt(bits, x, y)) continue;
            int cx = x - kCornerX;
            int cy = y - kCornerY;
            if (box.empty) box = {false, cx, cy, cx, cy};
            box.left = std::min(box.left, cx);
            box.right = std::max(box.right, cx);
            box.top = std::min(box.top, cy);
            box.bottom = std::max(box.bottom, cy);
        }
    }
    return box;
}

bool inCell(const Box& box, const HalfwidthSize& size) {
    return box.empty || (box.left >= 0 && box.top >= 0 && box.right < size.widthDrawn && box.bottom < size.height);
}

// Whether any pixel of b lies on or beside (corner to corner too) one of a.
bool touch(const CanvasBits& a, const CanvasBits& b) {
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            if (!inkAt(b, x, y)) continue;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    if (inkAt(a, x + dx, y + dy)) return true;
                }
            }
        }
    }
    return false;
}

CanvasBits bold(CanvasBits bits) {
    gaiji::emboldenRenderedGlyph(bits.data(), bits.size(), kCanvasRowBytes);
    return bits;
}

// Whether a mark reads apart from its base as the layout keeps them, in the
// plain and the bold form: they do not touch, no row holds both a single
// pixel apart, and (for a mark above) no stroke of the mark, a column of ink
// longer than the mark is wide, ends a single blank row above a stem of the
// base in its column or the next, a column of ink from the stem's top down
// through a quarter of the cell's height.
bool readApart(const CanvasBits& base, const CanvasBits& mark, int height, bool above) {
    CanvasBits boldBase = bold(base);
    CanvasBits boldMark = bold(mark);
    if (touch(boldBase, boldMark)) return false;
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            if (inkAt(boldMark, x, y) && (inkAt(boldBase, x - 2, y) || inkAt(boldBase, x + 2, y))) return false;
        }
    }
    if (!above) return true;
    const int strokeRows = boxOf(mark).width() + 1;
    const int stemRows = std::max(2, height / 4);
    auto runs = [](const CanvasBits& bits, int x, int from, int rows) {
        for (int y = from; y < from + rows; ++y) {
            if (!inkAt(bits, x, y)) return false;
        }
        return true;
    };
    for (int y = 0; y < kCanvasSize; ++y) {
        for (int x = 0; x < kCanvasSize; ++x) {
            if (inkAt(mark, x, y + 1) || !runs(mark, x, y - strokeRows + 1, strokeRows)) continue;
            for (int stem = x - 1; stem <= x + 1; ++stem) {
                if (!inkAt(base, stem, y + 1) && runs(base, stem, y + 2, stemRows)) return false;
            }
        }
    }
    return true;
}

class GlyphLayout : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gaiji::openCanvas(canvas)) << "no font face installed"; }

    // One part alone, as its placement says, the cell's corner at kCorner.
    CanvasBits drawn(const PartPlacement& part, const HalfwidthSize& size) {
        gaiji::selectCanvasHeight(canvas, part.size.height, part.size.width);
        gaiji::clearCanvas(canvas);
        gaiji::drawCodeUnit(canvas, kCornerX + part.x, kCornerY + part.y, part.unit);
        CanvasBits bits{};
        gaiji::readCanvas(canvas, bits);
        gaiji::selectCanvasHeight(canvas, size.height);
        return bits;
    }
    CanvasBits drawnAlone(char16_t unit, int y = 0) {
        gaiji::clearCanvas(canvas);
        gaiji::drawCodeUnit(canvas, kCornerX, kCornerY + y, unit);
        CanvasBits bits{};
        gaiji::readCanvas(canvas, bits);
        return bits;
    }
    std::vector<std::uint8_t> rendered(const GaijiDrawEntry& entry, const HalfwidthSize& size) {
        std::vector<std::uint8_t> glyph(static_cast<size_t>(size.glyphBytes), 0xEE);
        gaiji::renderGlyph(canvas, entry, size, glyph.data());
        return glyph;
    }
    // The glyph as the bits show it with the cell's corner at kCorner.
    static std::vector<std::uint8_t> cut(const CanvasBits& bits, const HalfwidthSize& size) {
        std::vector<std::uint8_t> glyph(static_cast<size_t>(size.glyphBytes), 0);
        for (int y = 0; y < size.height; ++y) {
            for (int x = 0; x < 8 * size.rowBytes; ++x) {
                if (inkAt(bits, kCornerX + x, kCornerY + y)) {
                    glyph[static_cast<size_t>(y * size.rowBytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
        }
        return glyph;
    }

    gaiji::GlyphCanvas canvas;
};

bool isMarker(char16_t second) { return second == gaiji::kMarkerRightHalf || second == gaiji::kMarkerMiddle; }

int ringRow(const GaijiDrawEntry& entry, int height) { return entry.second == gaiji::kRingAbove ? 4 * height / 5 : 0; }

TEST_F(GlyphLayout, DrawsWhatFitsTheCellAsTheFaceDrawsItAtTheCorner) {
    // The base inside the cell and the mark clear of it, in the bold form as
    // well: both drawn where the table says, unless the letter is one whose
    // accent the face lost and is drawn from its parts, or one drawn by hand.
    for (const HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        int kept = 0;
        for (const GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
            if (isMarker(entry.second)) continue;
            CanvasBits base = drawnAlone(entry.base);
            CanvasBits mark = drawnAlone(entry.second, ringRow(entry, size.height));
            if (!inCell(boxOf(base), size) || !inCell(boxOf(mark), size) ||
                !readApart(base, mark, size.height, entry.second != gaiji::kRingAbove)) {
                continue;
            }
            if (gaiji::findHandDrawnGlyph(entry.base, size.height) != nullptr) continue;
            GlyphPlacement place = gaiji::placeGlyph(canvas, entry, size);
            // an accented letter drawn from its parts, a tilde from a wave
            if (place.base.unit != entry.base || place.second.unit != entry.second) continue;
            SCOPED_TRACE(testing::Message() << "height " << size.height << ", U+" << std::hex << int(entry.base));
            const gaiji::PartSize cellSize{size.height, size.height};
            EXPECT_EQ(place.base.size, cellSize);
            EXPECT_EQ(place.second.size, cellSize);
            EXPECT_EQ(std::pair(place.base.x, place.base.y), std::pair(0, 0));
            EXPECT_EQ(std::pair(place.second.x, place.second.y), std::pair(0, ringRow(entry, size.height)));
            CanvasBits both = base;
            for (size_t i = 0; i < both.size(); ++i) both[i] |= mark[i];
            EXPECT_EQ(rendered(entry, size), cut(both, size));
            ++kept;
        }
        EXPECT_GE(kept, 55) << "height " << size.height;  // a third of the table and more
    }
}

TEST_F(GlyphLayout, BringsAGlyphThatDoesNotFitTheCellIntoIt) {
    // Wider than the cell, or beside, above or below it where the face puts
    // it: among them, with the faces of the build packages, Ѳ, Ẃ and ▫ at 16
    // pixels, which the cell cut to "Є", "V́" and "⊏".
    std::set<std::pair<int, char16_t>> outside;
    for (const HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        for (const GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
            if (isMarker(entry.second)) continue;
            Box own = boxOf(drawnAlone(entry.base));
            if (inCell(own, size)) continue;
            outside.insert({size.height, entry.base});
            SCOPED_TRACE(testing::Message() << "height " << size.height << ", U+" << std::hex << int(entry.base));
            GlyphPlacement place = gaiji::placeGlyph(canvas, entry, size);
            CanvasBits all = drawn(place.base, size);
            if (place.drawSecond) {
                CanvasBits mark = drawn(place.second, size);
                for (size_t i = 0; i < all.size(); ++i) all[i] |= mark[i];
            }
            // wholly inside, scaled rather than shrunk to a speck
            Box box = boxOf(all);
            EXPECT_TRUE(inCell(box, size));
            EXPECT_GE(box.height(), std::min(own.height(), size.height) * 3 / 4);
            EXPECT_GE(box.width(), std::min(own.width(), size.widthDrawn) * 3 / 4);
            EXPECT_EQ(rendered(entry, size), cut(all, size));
        }
    }
    for (char16_t unit : {u'\u0472', u'\u1E82', u'\u25AB'}) {
        EXPECT_TRUE(outside.count({16, unit})) << "U+" << std::hex << int(unit) << " is drawn inside the cell anyway";
    }
}

TEST_F(GlyphLayout, KeepsEveryMarkClearOfItsBaseInThePlainAndTheBoldForm) {
    // Among them the dot over 1 and 3, the grave over C G P Q S T and the ʹ
    // over B D F H M P, which touched their letters, and then stood a single
    // row over the stems of B D F H M P b, and beside the top of the 4. The
    // ring reaches below the m, every other mark higher than its base;
    // nothing is cut by the cell.
    for (const HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        for (const GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
            if (isMarker(entry.second)) continue;
            GlyphPlacement place = gaiji::placeGlyph(canvas, entry, size);
            CanvasBits base = drawn(place.base, size);
            CanvasBits mark = drawn(place.second, size);
            Box markBox = boxOf(mark);
            if (markBox.empty) continue;
            SCOPED_TRACE(testing::Message() << "height " << size.height << ", U+" << std::hex << int(entry.base)
                                            << " U+" << int(place.second.unit));
            Box baseBox = boxOf(base);
            EXPECT_TRUE(readApart(base, mark, size.height, entry.second != gaiji::kRingAbove));
            EXPECT_TRUE(inCell(baseBox, size));
            EXPECT_TRUE(inCell(markBox, size));
            if (entry.second == gaiji::kRingAbove) {
                EXPECT_GT(markBox.bottom, baseBox.bottom);
            } else {
                EXPECT_LT(markBox.top, baseBox.top);
            }
        }
    }
}

// The fewest blank pixels between any pixel of a and one of b in a row or
// a column they share (64 where they share none), and corner to corner.
struct Gap {
    int straight = kCanvasSize;
    int diagonal = kCanvasSize;
};
Gap gapBetween(const CanvasBits& a, const CanvasBits& b) {
    Gap gap;
    for (int ya = 0; ya < kCanvasSize; ++ya) {
        for (int xa = 0; xa < kCanvasSize; ++xa) {
            if (!inkAt(a, xa, ya)) continue;
            for (int yb = 0; yb < kCanvasSize; ++yb) {
                for (int xb = 0; xb < kCanvasSize; ++xb) {
                    if (!inkAt(b, xb, yb)) continue;
                    int apart = std::max(std::abs(xa - xb), std::abs(ya - yb)) - 1;
                    int& kept = xa == xb || ya == yb ? gap.straight : gap.diagonal;
                    kept = std::min(kept, apart);
                }
            }
        }
    }
    return gap;
}

TEST_F(GlyphLayout, LeavesAVisibleGapBetweenTheMarkAndItsLetterAt16Pixels) {
    // The ʹ stood a single blank row over the stems of B D F H M P b, where
    // it read as a serif, and a single pixel beside the top of the 4 in the
    // bold form, where it read as part of the digit. In the plain and the
    // bold form: two blank pixels between mark and letter in a row or column,
    // one corner to corner.
    const HalfwidthSize& size = gaiji::kHalfwidthSizes[0];
    gaiji::selectCanvasHeight(canvas, size.height);
    const std::uint16_t codes[] = {0xA150, 0xA152, 0xA154, 0xA156, 0xA158, 0xA15B, 0xA15D, 0xA169};
    for (std::uint16_t code : codes) {
        int k = ((code >> 8) - 0xA1) * 94 + (code & 0xFF) - 0x21;
        const GaijiDrawEntry& entry = gaiji::kGaijiDrawTable[static_cast<size_t>(k)];
        ASSERT_EQ(entry.second, 0x0374) << std::hex << code;
        GlyphPlacement place = gaiji::placeGlyph(canvas, entry, size);
        CanvasBits base = drawn(place.base, size);
        CanvasBits mark = drawn(place.second, size);
        ASSERT_FALSE(boxOf(mark).empty) << std::hex << code;
        for (bool emboldened : {false, true}) {
            Gap gap = emboldened ? gapBetween(bold(base), bold(mark)) : gapBetween(base, mark);
            EXPECT_GE(gap.straight, 2) << std::hex << code << (emboldened ? " bold" : "");
            EXPECT_GE(gap.diagonal, 1) << std::hex << code << (emboldened ? " bold" : "");
        }
    }
}

// A glyph's row as bits, the first pixel the top one.
std::uint32_t rowBits(const std::vector<std::uint8_t>& glyph, const HalfwidthSize& size, int row) {
    std::uint32_t bits = 0;
    for (int b = 0; b < size.rowBytes; ++b) {
        bits |= std::uint32_t{glyph[static_cast<size_t>(row * size.rowBytes + b)]} << (24 - 8 * b);
    }
    return bits;
}

// Whether the columns of the ink from the glyph's top down to its first
// blank row, the mark over a letter, have middles (between their top and
// bottom ink) that both rise and fall from one column to the next.
bool topMarkRisesAndFalls(const std::vector<std::uint8_t>& glyph, const HalfwidthSize& size) {
    int top = 0;
    while (top < size.height && rowBits(glyph, size, top) == 0) ++top;
    int end = top;
    while (end < size.height && rowBits(glyph, size, end) != 0) ++end;
    if (end == size.height) return false;  // no blank row below it: no mark
    bool rises = false, falls = false;
    int before = -1;
    for (int x = 0; x < 8 * size.rowBytes; ++x) {
        std::uint32_t bit = std::uint32_t{1} << (31 - x);
        int first = -1, last = -1;
        for (int y = top; y < end; ++y) {
            if ((rowBits(glyph, size, y) & bit) == 0) continue;
            if (first < 0) first = y;
            last = y;
        }
        if (first < 0) continue;
        if (before >= 0 && first + last < before) rises = true;
        if (before >= 0 && first + last > before) falls = true;
        before = first + last;
    }
    return rises && falls;
}

// The rows of a glyph's lowest band of ink, the letter under its marks.
int letterRows(const std::vector<std::uint8_t>& glyph, const HalfwidthSize& size) {
    int bottom = size.height - 1;
    while (bottom >= 0 && rowBits(glyph, size, bottom) == 0) --bottom;
    int top = bottom;
    while (top > 0 && rowBits(glyph, size, top - 1) != 0) --top;
    return bottom - top + 1;
}

TEST_F(GlyphLayout, DrawsALetterAsTallUnderEveryMark) {
    // The face has no dotless i, ĕ or ŏ: the fallback face's ı stands a row
    // taller at 16 pixels than the face's own i under its dots, so that í ì
    // î stood above ï, and its e and o are larger than the face's. The small
    // vowels stand as tall under each of their marks.
    const std::vector<std::vector<char16_t>> families = {
        {0x00ED, 0x00EC, 0x00EE, 0x00EF},
        {0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x0103, 0x0101},
        {0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x0115, 0x0113},
        {0x00F3, 0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x014F, 0x014D},
        {0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x016B},
    };
    for (const HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        for (const std::vector<char16_t>& family : families) {
            std::map<int, std::set<char16_t>> byRows;
            for (const GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
                if (entry.second != u' ' || std::find(family.begin(), family.end(), entry.base) == family.end()) continue;
                byRows[letterRows(rendered(entry, size), size)].insert(entry.base);
            }
            EXPECT_EQ(byRows.size(), 1u) << "height " << size.height << ", the family of U+" << std::hex
                                         << int(family.front()) << " in " << byRows.size() << " heights";
        }
    }
}

TEST_F(GlyphLayout, DrawsEveryTildeAsAWaveInThePlainAndTheBoldForm) {
    // At 16 and 24 pixels the face draws every tilde it has as a flat bar,
    // and the tilde of ã, ñ and õ as a step, which read as a macron and a
    // grave. The mark over ɔ̃ ɛ̃ ɑ̃ œ̃ ã ñ õ Ñ rises and falls.
    const std::set<char16_t> tildeLetters = {0x00E3, 0x00F1, 0x00F5, 0x00D1};
    for (const HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        int tildes = 0;
        for (const GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
            if (entry.second != 0x02DC && !tildeLetters.count(entry.base)) continue;
            ++tildes;
            std::vector<std::uint8_t> glyph = rendered(entry, size);
            EXPECT_TRUE(topMarkRisesAndFalls(glyph, size))
                << "height " << size.height << ", U+" << std::hex << int(entry.base);
            gaiji::emboldenRenderedGlyph(glyph.data(), glyph.size(), size.rowBytes);
            EXPECT_TRUE(topMarkRisesAndFalls(glyph, size))
                << "height " << size.height << " bold, U+" << std::hex << int(entry.base);
        }
        EXPECT_EQ(tildes, 8);
    }
}

// The number of runs of ink in a row of a glyph.
int strokesIn(const std::vector<std::uint8_t>& glyph, const HalfwidthSize& size, int row) {
    std::uint32_t bits = rowBits(glyph, size, row);
    return std::popcount(bits & ~(bits >> 1));  // the first pixel of each run
}

TEST_F(GlyphLayout, BoldKeepsTheGapsOfThePlainFormBetweenStrokes) {
    // Seven columns hold the three stems of m̥ and ɯ or the four of Ẃ and M
    // only with the pixel between each two, which a bold that thickens every
    // stroke fills, closing the letter into a block. Every row of the bold
    // form has as many strokes as the plain one, and holds it; the bold is
    // still bolder but where every stroke ends at the cell's right edge.
    for (const HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        int unchanged = 0;
        for (const GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
            std::vector<std::uint8_t> plain = rendered(entry, size);
            std::vector<std::uint8_t> bold = plain;
            gaiji::emboldenRenderedGlyph(bold.data(), bold.size(), size.rowBytes);
            SCOPED_TRACE(testing::Message() << "height " << size.height << ", U+" << std::hex << int(entry.base)
                                            << " U+" << int(entry.second));
            for (int row = 0; row < size.height; ++row) {
                EXPECT_EQ(strokesIn(bold, size, row), strokesIn(plain, size, row)) << "row " << std::dec << row;
                EXPECT_EQ(rowBits(bold, size, row) & rowBits(plain, size, row), rowBits(plain, size, row));
            }
            if (entry.base != u' ' && bold == plain) ++unchanged;
        }
        EXPECT_LE(unchanged, 2) << "height " << size.height;  // the filled square ▪ may fill its cell
    }
}

TEST_F(GlyphLayout, DrawsNoTwoCharactersAsTheSameGlyph) {
    // At 16 pixels the face alone gives á and à, í and ì, û and ū the same
    // glyph; an entry may share its glyph only with one of the same character.
    for (const HalfwidthSize& size : gaiji::kHalfwidthSizes) {
        gaiji::selectCanvasHeight(canvas, size.height);
        for (bool emboldened : {false, true}) {
            std::map<std::vector<std::uint8_t>, const GaijiDrawEntry*> seen;
            for (const GaijiDrawEntry& entry : gaiji::kGaijiDrawTable) {
                std::vector<std::uint8_t> glyph = rendered(entry, size);
                if (emboldened) gaiji::emboldenRenderedGlyph(glyph.data(), glyph.size(), size.rowBytes);
                auto [other, fresh] = seen.try_emplace(glyph, &entry);
                if (fresh) continue;
                EXPECT_TRUE(other->second->base == entry.base && other->second->second == entry.second)
                    << "height " << size.height << (emboldened ? " bold" : "") << ": U+" << std::hex
                    << int(entry.base) << " U+" << int(entry.second) << " drawn as U+" << int(other->second->base)
                    << " U+" << int(other->second->second);
            }
        }
    }
}

// The pieces of ink of a glyph (pixels that touch, corner to corner too, are
// one piece), and its bars: the bands of rows wider than its narrowest inked
// row (the crossbars of a dagger), and the most rows one of them has.
struct Pieces {
    int pieces = 0;
    int bars = 0;
    int tallestBar = 0;
};
Pieces piecesOf(const std::vector<std::uint8_t>& glyph, const HalfwidthSize& size) {
    const int w = 8 * size.rowBytes;
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < size.height && (rowBits(glyph, size, y) >> (31 - x) & 1) != 0;
    };
    Pieces found;
    std::set<std::pair<int, int>> seen;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!ink(x, y) || !seen.insert({x, y}).second) continue;
            ++found.pieces;
            std::vector<std::pair<int, int>> todo = {{x, y}};
            while (!todo.empty()) {
                auto [px, py] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        std::pair<int, int> next{px + dx, py + dy};
                        if (ink(next.first, next.second) && seen.insert(next).second) todo.push_back(next);
                    }
                }
            }
        }
    }
    auto widthOf = [&](int y) {
        std::uint32_t row = rowBits(glyph, size, y);
        return row == 0 ? 0 : 32 - std::countr_zero(row) - std::countl_zero(row);
    };
    int narrowest = w;
    for (int y = 0; y < size.height; ++y) {
        if (widthOf(y) > 0) narrowest = std::min(narrowest, widthOf(y));
    }
    for (int y = 0, band = 0; y <= size.height; ++y) {
        if (y < size.height && widthOf(y) > narrowest) {
            if (band++ == 0) ++found.bars;
            found.tallestBar = std::max(found.tallestBar, band);
        } else {
            band = 0;
        }
    }
    return found;
}

TEST_F(GlyphLayout, DrawsTheDaggersAndTheAsterismAsTheirPartsAt16Pixels) {
    // The face's † was a club on a stick (knobs and a crossbar in one blot
    // six rows high), its ‡ had blots for crossbars and its ⁂ was two
    // smudges. In the plain and the bold form: a stem with one or two
    // crossbars of a row or two, three stars.
    struct Case {
        int k;
        int pieces;
        int crossbars;  // -1: not a dagger
    };
    const Case cases[] = {{130, 1, 1}, {131, 1, 2}, {132, 3, -1}};
    const HalfwidthSize& size = gaiji::kHalfwidthSizes[0];
    gaiji::selectCanvasHeight(canvas, size.height);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> glyph = rendered(gaiji::kGaijiDrawTable[static_cast<size_t>(c.k)], size);
        for (bool emboldened : {false, true}) {
            SCOPED_TRACE(testing::Message() << "entry " << c.k << (emboldened ? " bold" : ""));
            if (emboldened) gaiji::emboldenRenderedGlyph(glyph.data(), glyph.size(), size.rowBytes);
            Pieces found = piecesOf(glyph, size);
            EXPECT_EQ(found.pieces, c.pieces);
            if (c.crossbars < 0) continue;
            EXPECT_EQ(found.bars, c.crossbars);
            EXPECT_LE(found.tallestBar, 2);
        }
    }
}

}  // namespace
