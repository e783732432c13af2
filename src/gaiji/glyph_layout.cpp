// The layout of the drawn gaiji glyphs in their cells; see glyph_layout.h.
// Each part is drawn alone on the canvas and measured; the placement is
// worked out from the ink.
#include "gaiji/glyph_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

namespace lexoconv::gaiji {

namespace {

// A drawing as 64 rows of 64 pixels, the leftmost pixel the row's top bit.
using InkRows = std::array<std::uint64_t, kCanvasSize>;

// Where a part is drawn to be measured: ink left of or above the corner of
// its character cell still falls on the canvas (48-pixel glyphs included).
constexpr int kProbeX = 16;
constexpr int kProbeY = 8;

constexpr char16_t kSpace = 0x0020;

// The letters of GaijiDrawTable with an accent that a face may draw as a
// dot or a flat bar at small sizes (at 16 pixels one face gives á and à the
// same dot): each with the letter and the spacing accent it is then drawn
// from. The accents are those of ASCII and Latin-1 where they exist, which
// every Japanese face has.
struct AccentedLetter {
    char16_t character;
    char16_t letter;
    char16_t accent;
};
constexpr char16_t kAcute = 0x00B4;
constexpr char16_t kGrave = 0x0060;
constexpr char16_t kCircumflex = 0x005E;
constexpr char16_t kCaron = 0x02C7;
constexpr char16_t kBreve = 0x02D8;
constexpr char16_t kTilde = 0x02DC;
constexpr char16_t kDotlessI = 0x0131;
constexpr AccentedLetter kAccentedLetters[] = {
    {0x00C1, u'A', kAcute},     {0x00C9, u'E', kAcute},     {0x00CD, u'I', kAcute},     {0x00D3, u'O', kAcute},
    {0x00DA, u'U', kAcute},     {0x00DD, u'Y', kAcute},     {0x0106, u'C', kAcute},     {0x0139, u'L', kAcute},
    {0x0154, u'R', kAcute},     {0x015A, u'S', kAcute},     {0x0179, u'Z', kAcute},     {0x1E82, u'W', kAcute},
    {0x00E1, u'a', kAcute},     {0x00E9, u'e', kAcute},     {0x00ED, kDotlessI, kAcute}, {0x00F3, u'o', kAcute},
    {0x00FA, u'u', kAcute},     {0x00FD, u'y', kAcute},     {0x0144, u'n', kAcute},     {0x0155, u'r', kAcute},
    {0x01FD, 0x00E6, kAcute},   {0x00C0, u'A', kGrave},     {0x00C8, u'E', kGrave},     {0x00CC, u'I', kGrave},
    {0x00D2, u'O', kGrave},     {0x00D9, u'U', kGrave},     {0x00E0, u'a', kGrave},     {0x00E8, u'e', kGrave},
    {0x00EC, kDotlessI, kGrave}, {0x00F2, u'o', kGrave},    {0x00F9, u'u', kGrave},     {0x1EF3, u'y', kGrave},
    {0x00E2, u'a', kCircumflex}, {0x00EA, u'e', kCircumflex}, {0x00EE, kDotlessI, kCircumflex},
    {0x00F4, u'o', kCircumflex}, {0x00FB, u'u', kCircumflex}, {0x010C, u'C', kCaron},   {0x0159, u'r', kCaron},
    {0x0103, u'a', kBreve},     {0x0115, u'e', kBreve},     {0x014F, u'o', kBreve},      {0x00E3, u'a', kTilde},
    {0x00F1, u'n', kTilde},     {0x00F5, u'o', kTilde},     {0x00D1, u'N', kTilde},
};

// What a tilde is drawn from where the face draws its own as a bar or a step
// (at 16 and 24 pixels every tilde one face has): the wave dash, else the
// full-width tilde, one of which every Japanese face has (JIS X 0208 names
// the wave dash; Windows maps it to the full-width tilde), drawn smaller.
constexpr char16_t kWaveSources[] = {0x301C, 0xFF5E};

const AccentedLetter* findAccentedLetter(char16_t character) {
    for (const AccentedLetter& accented : kAccentedLetters) {
        if (accented.character == character) return &accented;
    }
    return nullptr;
}

// The ink of a drawing, inclusive, from the corner of the character cell.
struct InkBox {
    bool empty = true;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return empty ? 0 : right - left + 1; }
    int height() const { return empty ? 0 : bottom - top + 1; }
};

InkBox inkBox(const InkRows& rows) {
    InkBox box;
    for (int r = 0; r < kCanvasSize; ++r) {
        std::uint64_t row = rows[static_cast<std::size_t>(r)];
        if (row == 0) continue;
        int left = std::countl_zero(row) - kProbeX;
        int right = kCanvasSize - 1 - std::countr_zero(row) - kProbeX;
        if (box.empty) box = {false, left, r - kProbeY, right, r - kProbeY};
        box.left = std::min(box.left, left);
        box.right = std::max(box.right, right);
        box.bottom = r - kProbeY;
    }
    return box;
}

// A part as drawn at its size, and its ink.
struct Part {
    InkRows rows{};
    InkBox box;
};

// The canvas, the size it has selected and the parts drawn on it for one
// glyph: a size is selected only when it changes, and a part is drawn once,
// since the layout goes back and forth between a few sizes and the search for
// a smaller mark meets the same ones again.
struct SizedCanvas {
    GlyphCanvas& canvas;
    PartSize selected;
    std::map<std::tuple<int, int, char16_t>, Part> drawn;  // by em height, width and unit
};

void use(SizedCanvas& sized, PartSize size) {
    if (size == sized.selected) return;
    selectCanvasHeight(sized.canvas, size.height, size.width);
    sized.selected = size;
}

// A space draws nothing in any face, and is not drawn.
const Part& drawPart(SizedCanvas& sized, PartSize size, char16_t unit) {
    static const Part kBlank{};
    if (unit == kSpace) return kBlank;
    auto [known, fresh] = sized.drawn.try_emplace({size.height, size.width, unit});
    Part& part = known->second;
    if (!fresh) return part;
    use(sized, size);
    GlyphCanvas& canvas = sized.canvas;
    clearCanvas(canvas);
    drawCodeUnit(canvas, kProbeX, kProbeY, unit);
    CanvasBits bits{};
    readCanvas(canvas, bits);
    for (std::size_t r = 0; r < part.rows.size(); ++r) {
        for (std::size_t b = 0; b < kCanvasRowBytes; ++b) {
            part.rows[r] = part.rows[r] << 8 | bits[r * kCanvasRowBytes + b];
        }
    }
    part.box = inkBox(part.rows);
    return part;
}

// The drawing moved dx pixels right and dy down; what leaves the canvas is lost.
InkRows shifted(const InkRows& rows, int dx, int dy) {
    InkRows moved{};
    for (int r = 0; r < kCanvasSize; ++r) {
        int from = r - dy;
        if (from < 0 || from >= kCanvasSize || dx >= kCanvasSize || dx <= -kCanvasSize) continue;
        std::uint64_t row = rows[static_cast<std::size_t>(from)];
        moved[static_cast<std::size_t>(r)] = dx >= 0 ? row >> dx : row << -dx;
    }
    return moved;
}

// Adds the ink of a part drawn at the probe's corner to bits as drawn with
// the corner of its character cell at (x, y).
void addInk(CanvasBits& bits, const InkRows& rows, int x, int y) {
    InkRows moved = shifted(rows, x - kProbeX, y - kProbeY);
    for (std::size_t r = 0; r < moved.size(); ++r) {
        for (std::size_t b = 0; b < kCanvasRowBytes; ++b) {
            bits[r * kCanvasRowBytes + b] |= static_cast<std::uint8_t>(moved[r] >> (56 - 8 * b));
        }
    }
}

// Whether a mark stands too close to its base to read apart from it, in the
// plain and the bold form. What keeps clear in the bold form keeps clear in
// the plain one (the bold of both together inks no pixel that the bold of one
// of them alone does not), so the bold forms are measured; too close are:
//   - ink that touches, side by side or corner to corner;
//   - ink a single pixel apart in a row they share: at small sizes the two
//     read as one stroke (the ʹ beside the top of the 4);
//   - a stroke of the mark that ends a single blank row above a stem of the
//     base, in its column or the next: the two read as one stroke with a
//     break in it, the mark as a serif (the ʹ over the stem of B, H or b).
//     A stem runs down from its top for a quarter of the cell's height or
//     more; a stroke of the mark is a column of ink longer than the mark is
//     wide (a dot, an accent or a wave has none). This holds for a mark
//     above its base (above).
bool tooClose(const InkRows& base, const InkRows& mark, int height, bool above) {
    auto bold = emboldenedRow;
    auto spread = [](std::uint64_t row) { return row | row << 1 | row >> 1; };
    auto at = [](const InkRows& rows, int r) {
        return r >= 0 && r < kCanvasSize ? rows[static_cast<std::size_t>(r)] : std::uint64_t{0};
    };
    const int stemRows = std::max(2, height / 4);
    const int strokeRows = inkBox(mark).width() + 1;
    for (int r = 0; r < kCanvasSize; ++r) {
        std::uint64_t markRow = bold(at(mark, r));
        if (markRow == 0) continue;
        std::uint64_t near = spread(bold(at(base, r - 1))) | spread(bold(at(base, r + 1)));
        std::uint64_t beside = spread(spread(bold(at(base, r))));
        if ((markRow & (near | beside)) != 0) return true;
        if (!above) continue;
        std::uint64_t strokeEnds = at(mark, r) & ~at(mark, r + 1);
        for (int s = r - 1; s > r - strokeRows; --s) strokeEnds &= at(mark, s);
        std::uint64_t stemTops = at(base, r + 2) & ~at(base, r + 1);
        for (int s = r + 3; s < r + 2 + stemRows; ++s) stemTops &= at(base, s);
        if ((spread(strokeEnds) & stemTops) != 0) return true;
    }
    return false;
}

// Half of v, rounded down also for a negative v.
int floorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Whether a drawing reads as a tilde in its plain and its bold form: at
// least about twice as wide as high, and its middle (halfway between the top
// and the bottom ink of a column) both rising and falling from one column to
// the next. A bar, a step or a slope, what faces make of a tilde at small
// sizes, does not.
bool hasWave(const InkRows& rows) {
    auto wavy = [](const InkRows& drawing) {
        InkBox box = inkBox(drawing);
        if (box.empty || 2 * box.height() > box.width() + 1) return false;
        bool rises = false, falls = false;
        int before = -1;  // twice the middle of the column before
        for (int column = box.left; column <= box.right; ++column) {
            std::uint64_t bit = std::uint64_t{1} << (kCanvasSize - 1 - kProbeX - column);
            int top = -1, bottom = -1;
            for (int r = 0; r < kCanvasSize; ++r) {
                if ((drawing[static_cast<std::size_t>(r)] & bit) == 0) continue;
                if (top < 0) top = r;
                bottom = r;
            }
            if (top < 0) continue;
            rises |= before >= 0 && top + bottom < before;
            falls |= before >= 0 && top + bottom > before;
            before = top + bottom;
        }
        return rises && falls;
    };
    InkRows bold{};
    std::transform(rows.begin(), rows.end(), bold.begin(), emboldenedRow);
    return wavy(rows) && wavy(bold);
}

// A mark as drawn at a height, and what was drawn for it: y moves it to
// where the face's own mark lies (for a tilde drawn from a wave source).
struct Mark {
    Part part;
    PartPlacement at;
    bool wave = false;  // a tilde that reads as one
};

// The mark as the face draws it, but a tilde that has no wave there: that is
// drawn from the first wave source that has one at an em no taller than the
// tilde's, the tallest, condensed until it is no wider than the face's tilde,
// with its middle on the middle of that; as the face draws it when none has.
Mark withWave(SizedCanvas& sized, Mark own) {
    if (own.at.unit != kTilde || own.part.box.empty) return own;
    own.wave = hasWave(own.part.rows);
    if (own.wave) return own;
    const int height = own.at.size.height;
    const InkBox& bar = own.part.box;
    for (char16_t source : kWaveSources) {
        for (int emHeight = height; 2 * emHeight >= height; --emHeight) {
            int width = emHeight;
            Part wave = drawPart(sized, {emHeight, width}, source);
            while (!wave.box.empty && wave.box.width() > bar.width() && 2 * width > emHeight) {
                // as much narrower as the ink is too wide, at least a pixel
                width = std::min(width - 1, width * bar.width() / wave.box.width());
                wave = drawPart(sized, {emHeight, width}, source);
            }
            if (wave.box.empty) break;  // not in the face
            if (wave.box.width() > bar.width() || !hasWave(wave.rows)) continue;
            int y = floorHalf(bar.top + bar.bottom - wave.box.top - wave.box.bottom);
            return {wave, {{emHeight, width}, source, 0, y}, true};
        }
    }
    return own;
}

// The mark unit drawn at em height `height`, by withWave.
Mark drawMark(SizedCanvas& sized, char16_t unit, int height) {
    const PartSize square{height, height};
    return withWave(sized, {drawPart(sized, square, unit), {square, unit, 0, 0}});
}

// Whether a mark reads as its kind: a tilde by its wave, any other accent by
// ink of two rows and two columns.
bool readsAsMark(const Part& part, bool tilde) {
    return tilde ? hasWave(part.rows) : part.box.width() >= 2 && part.box.height() >= 2;
}

// What a drawing inks in the canvas rows from first to before end.
Part rowsOf(const Part& drawing, int first, int end) {
    Part part;
    for (int r = std::max(first, 0); r < std::min(end, kCanvasSize); ++r) {
        part.rows[static_cast<std::size_t>(r)] = drawing.rows[static_cast<std::size_t>(r)];
    }
    part.box = inkBox(part.rows);
    return part;
}

// What a drawing inks above the top of a letter drawn alone (its accent),
// and from there down (its letter).
Part accentOf(const Part& drawing, const Part& letter) { return rowsOf(drawing, 0, letter.box.top + kProbeY); }
Part letterOf(const Part& drawing, const Part& letter) {
    return rowsOf(drawing, letter.box.top + kProbeY, kCanvasSize);
}

// Whether an accented letter is better drawn from its letter and accent,
// and why: the accent must read as its kind at the cell's size.
enum class FromParts {
    no,
    foreign,     // the own glyph is a fallback face's: wider than the cell, or
                 // what it inks under the top of the letter is larger than it
    lostAccent,  // what the own glyph inks above the letter does not read as the accent
};
FromParts drawnFromParts(const Part& own, const Part& letter, const Part& accent, bool tilde, int cellWidth) {
    if (letter.box.empty || !readsAsMark(accent, tilde)) return FromParts::no;
    InkBox under = letterOf(own, letter).box;
    if (own.box.width() > cellWidth || under.width() > letter.box.width() || under.height() > letter.box.height()) {
        return FromParts::foreign;
    }
    return readsAsMark(accentOf(own, letter), tilde) ? FromParts::no : FromParts::lostAccent;
}

// Where the table draws the second code below the corner: the ring 4h/5
// down, below the letter; every other mark over the base.
int secondRow(char16_t second, int height) { return second == kRingAbove ? 4 * height / 5 : 0; }

// Base and mark as drawn at their sizes, placed in the cell; none when they
// do not fit it together. home is the base's ink at the cell's own size,
// markHome the table's mark's. An accent (centred) goes over the middle of
// the base; any other mark keeps the middle it has at the cell's size, across
// the cell. The mark starts markAt.y below where the table draws it.
std::optional<GlyphPlacement> fitCell(const HalfwidthSize& size, const InkBox& home, const InkBox& markHome,
                                      const Part& base, const PartPlacement& baseAt, const Part& mark,
                                      const PartPlacement& markAt, bool centred) {
    const int h = size.height;
    const int w = size.widthDrawn;
    const InkBox& b = base.box;
    const InkBox& m = mark.box;
    int middle = centred ? b.left + b.right : markHome.left + markHome.right;  // twice the middle
    int markColumn = m.empty ? 0 : floorHalf(middle + 1 - m.left - m.right);

    // The mark leaves its base the way it lies from it, a row at a time.
    int markRow = markAt.y + secondRow(markAt.unit, markAt.size.height);
    int away = markAt.unit == kRingAbove ? 1 : -1;
    for (int step = 0; !m.empty && step <= h; ++step) {
        if (!tooClose(base.rows, shifted(mark.rows, markColumn, markRow), h, away < 0)) break;
        markRow += away;
    }
    int top = m.empty ? b.top : std::min(b.top, m.top + markRow);
    int bottom = m.empty ? b.bottom : std::max(b.bottom, m.bottom + markRow);

    // The base stands where it stood at full size (inside the cell), raised
    // by at most a sixteenth of the height to keep a mark below it inside;
    // nothing may stick out above.
    int stand = std::min(home.bottom, h - 1) - b.bottom;
    int dy = std::min(stand, h - 1 - bottom);
    if (stand - dy > (h + 15) / 16 || top + dy < 0) return std::nullopt;

    // Centred where the base was, or in the cell when the base was not in it.
    bool homeInCell = home.left >= 0 && home.right <= w - 1;
    int dx = floorHalf((homeInCell ? home.left + home.right : w - 1) - (b.left + b.right));
    dx = std::clamp(dx, -b.left, w - 1 - b.right);
    GlyphPlacement placement{baseAt, markAt, true};
    placement.base.x = dx;
    placement.base.y = dy;
    placement.second.x = dx + markColumn;
    placement.second.y = dy + markRow;
    return placement;
}

// Whether a mark drawn smaller than the cell still shows its shape: ink of
// two rows and two columns, or as much as it has at the cell's height, and
// the wave of a tilde that has one there.
bool keepsShape(const Mark& mark, const Mark& fullMark) {
    const InkBox& box = mark.part.box;
    const InkBox& full = fullMark.part.box;
    return !box.empty && box.width() >= std::min(2, full.width()) && box.height() >= std::min(2, full.height()) &&
           (mark.wave || !fullMark.wave);
}

}  // namespace

GlyphPlacement placeGlyph(GlyphCanvas& canvas, const GaijiDrawEntry& entry, const HalfwidthSize& size,
                          CanvasBits* drawing) {
    const int h = size.height;
    const int w = size.widthDrawn;
    const PartSize cellSize{h, h};
    SizedCanvas sized{canvas, cellSize, {}};
    Part own = drawPart(sized, cellSize, entry.base);
    auto done = [&](const GlyphPlacement& placement, const Part& base, const Part& mark) {
        use(sized, cellSize);
        if (drawing != nullptr) {
            drawing->fill(0);
            addInk(*drawing, base.rows, placement.base.x, placement.base.y);
            if (placement.drawSecond) addInk(*drawing, mark.rows, placement.second.x, placement.second.y);
        }
        return placement;
    };
    if (entry.second == kMarkerRightHalf || entry.second == kMarkerMiddle) {
        int x = entry.second == kMarkerRightHalf ? -w : -w / 2;
        return done({{cellSize, entry.base, x, 0}, {cellSize, entry.second, 0, 0}, false}, own, Part{});
    }
    GlyphPlacement plain{{cellSize, entry.base, 0, 0}, {cellSize, entry.second, 0, secondRow(entry.second, h)}, true};
    Part ownMark = drawPart(sized, cellSize, entry.second);
    if (own.box.empty) return done(plain, own, ownMark);

    // What is drawn at the cell's size, and where the base stood.
    Part base = own;
    char16_t baseUnit = entry.base;
    char16_t markUnit = entry.second;
    InkBox home = own.box;
    int tallest = h;  // the most rows of ink the base may have
    // The mark at each height from h down to h / 2 (by h - height), drawn
    // when first asked for.
    std::array<std::optional<Mark>, kCanvasSize / 2 + 1> marks;
    bool fromParts = false;
    const AccentedLetter* accented = entry.second == kSpace ? findAccentedLetter(entry.base) : nullptr;
    if (accented != nullptr) {
        Part letter = drawPart(sized, cellSize, accented->letter);
        Mark accent = drawMark(sized, accented->accent, h);
        FromParts why = drawnFromParts(own, letter, accent.part, accented->accent == kTilde, w);
        fromParts = why != FromParts::no;
        if (fromParts) {
            base = letter;
            baseUnit = accented->letter;
            markUnit = accented->accent;
            marks[0] = accent;
            if (why == FromParts::foreign) {
                home = letter.box;  // where the face's letter stands
            } else {
                // where the own glyph's letter stood under its accent, and no
                // taller (a fallback face's ı stands taller than the face's i)
                home = letterOf(own, letter).box;
                tallest = home.height();
            }
        }
    }
    if (!fromParts) marks[0] = withWave(sized, {ownMark, {cellSize, entry.second, 0, 0}});
    auto markAt = [&](int height) -> const Mark& {
        std::optional<Mark>& mark = marks[static_cast<std::size_t>(h - height)];
        if (!mark) mark = drawMark(sized, markUnit, height);
        return *mark;
    };

    // The tallest base that fits, with the largest mark that keeps its shape.
    // A base drawn lower keeps the cell's em width, so that its strokes stay
    // as far apart; one too wide is condensed. Below half the cell's height
    // or width a glyph is no longer worth drawing smaller.
    for (int height = h; 2 * height >= h; --height) {
        int width = h;
        while (2 * width >= h) {
            if (height != h || width != h) base = drawPart(sized, {height, width}, baseUnit);
            if (base.box.width() > w) {
                // as much narrower as the ink is too wide, at least a pixel
                width = std::min(width - 1, width * w / base.box.width());
                continue;
            }
            if (base.box.height() > tallest) break;
            PartPlacement baseAt{{height, width}, baseUnit, 0, 0};
            for (int markHeight = h; 2 * markHeight >= h; --markHeight) {
                const Mark& mark = markAt(markHeight);
                if (markHeight != h && !keepsShape(mark, markAt(h))) continue;
                std::optional<GlyphPlacement> found =
                    fitCell(size, home, ownMark.box, base, baseAt, mark.part, mark.at, fromParts);
                if (found) return done(*found, base, mark.part);
                if (mark.part.box.empty) break;  // no mark: nothing smaller to try
            }
            break;
        }
    }
    return done(plain, own, ownMark);
}

}  // namespace lexoconv::gaiji