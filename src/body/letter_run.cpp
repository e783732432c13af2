// The letter run of the entry converter: from an ASCII letter or digit in
// single-byte text, the words, blanks, punctuation, other characters,
// newlines, decorations and plain double-byte runs that follow, converted in
// one go, 16 bytes at a time where the text allows (word_span.h). Which
// bytes it takes is derived from the source's control bytes
// (source/source_markup.h). It writes what convertSingleByte and the
// converter's main loop would write for the same bytes, byte by byte; the
// tests and the entry fuzz target hold it to that.
#include "body/letter_run.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "body/markup.h"
#include "body/word_span.h"
#include "book/byte_order.h"
#include "charset/jis.h"
#include "source/source_markup.h"

namespace lexoconv::body {

namespace {

// What a word span writes for a byte b: at b its code, at 256 + b the code
// with its escape, that is 1F 10 before a letter or digit, 1F 11 after a
// blank, the blank's code after a semicolon. Four bytes each, the last two
// of a plain code unused.
constexpr SpanUnits makeSpanUnits() {
    SpanUnits units{};
    const std::uint16_t blank = charset::fullWidthCode(' ');
    const auto& beginRun = kEscapeTable[static_cast<std::size_t>(Escape::beginNoBreak)].bytes;
    const auto& endRun = kEscapeTable[static_cast<std::size_t>(Escape::endNoBreak)].bytes;
    for (int b = 0; b < 256; ++b) {
        std::uint16_t code = charset::fullWidthCode(static_cast<std::uint8_t>(b));
        std::uint8_t row = static_cast<std::uint8_t>(code >> 8), cell = static_cast<std::uint8_t>(code & 0xFF);
        units[b] = {row, cell, row, cell};
        if (b == ' ') {
            units[256 + b] = {row, cell, endRun[0], endRun[1]};
        } else if (b == ';') {
            units[256 + b] = {row, cell, static_cast<std::uint8_t>(blank >> 8),
                              static_cast<std::uint8_t>(blank & 0xFF)};
        } else {
            units[256 + b] = {beginRun[0], beginRun[1], row, cell};
        }
    }
    return units;
}

constexpr SpanUnits kSpanUnits = makeSpanUnits();

// What the run does with a byte that no span took. The kinds are bits,
// tested with masks: a chain of equality tests would become a table jump,
// which dictionary text's mix of bytes predicts badly.
enum RunClass : std::uint8_t {
    kRunEnds = 0,  // a control byte of the main loop's own: back to it
    kRunSpan = 1,  // letters, digits, blank . , : ; (a semicolon left for the next span)
    kRunNewline = 2,
    kRunDecoration = 4,  // with its source::decorationIndex from bit kDecorationShift
    kRunDoubleByte = 8,  // kEnterDoubleByte
    kRunCharacter = 16,  // a byte that the main loop hands to convertSingleByte
};
constexpr int kDecorationShift = 5;
static_assert(source::kDecorationCount <= 1 << (8 - kDecorationShift));

// From the source's control bytes: the newline, the decorations and the
// entry into double-byte text are the run's own cases; every other control
// byte is the main loop's, every character is convertSingleByte's.
constexpr std::array<std::uint8_t, 256> makeRunClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        const source::Control control = source::controlOf(static_cast<std::uint8_t>(b));
        std::uint8_t kind = kRunEnds;
        if (kSpanKinds[static_cast<std::size_t>(b)] != 0) {
            kind = kRunSpan;
        } else if (control == source::Control::none) {
            kind = kRunCharacter;
        } else if (control == source::Control::newline) {
            kind = kRunNewline;
        } else if (source::isDecoration(control)) {
            kind = static_cast<std::uint8_t>(kRunDecoration | source::decorationIndex(control) << kDecorationShift);
        } else if (control == source::Control::enterDoubleByte) {
            kind = kRunDoubleByte;
        }
        classes[static_cast<std::size_t>(b)] = kind;
    }
    return classes;
}
constexpr std::array<std::uint8_t, 256> kRunClasses = makeRunClasses();

// What a decoration of the run writes and leaves open, by the decoration
// and by what was open before it (bit 0 bold, bit 1 italic): the same as the
// main loop's cases of the decorations, taken from a table so that the open
// decorations cost no branches.
struct DecorationStep {
    std::array<std::uint8_t, 6> bytes;
    std::uint8_t length;
    std::uint8_t open;  // bit 0 bold, bit 1 italic
};
constexpr std::uint8_t kBoldOpen = 1;
constexpr std::uint8_t kItalicOpen = 2;

constexpr DecorationStep makeDecorationStep(source::Control decoration, std::uint8_t open, bool bolds) {
    DecorationStep step{};
    step.open = open;
    auto put = [&step](Escape escape) {
        const EscapeSequence& sequence = kEscapeTable[static_cast<std::size_t>(escape)];
        for (int i = 0; i < sequence.length; ++i) step.bytes[step.length++] = sequence.bytes[i];
    };
    switch (decoration) {
    case source::Control::beginBold:
        if ((open & kItalicOpen) != 0) put(Escape::endDecoration);
        step.open &= ~kItalicOpen;
        if (bolds) {
            put(Escape::beginBold);
            step.open |= kBoldOpen;
        }
        break;
    case source::Control::endBold:
        put(Escape::endDecoration);
        step.open &= ~kBoldOpen;
        break;
    case source::Control::beginItalic:
        if ((open & kBoldOpen) != 0) put(Escape::endDecoration);
        put(Escape::beginItalic);
        step.open = kItalicOpen;
        break;
    default:  // endDecoration
        if (open != 0) put(Escape::endDecoration);
        step.open = 0;
        break;
    }
    return step;
}

// By the decoration (source::decorationIndex) and what was open.
using DecorationSteps = std::array<std::array<DecorationStep, 4>, source::kDecorationCount>;
constexpr DecorationSteps makeDecorationSteps(bool bolds) {
    constexpr source::Control kDecorations[] = {source::Control::endBold, source::Control::beginBold,
                                                source::Control::beginItalic, source::Control::endDecoration};
    DecorationSteps steps{};
    for (source::Control decoration : kDecorations) {
        for (int open = 0; open < 4; ++open) {
            steps[static_cast<std::size_t>(source::decorationIndex(decoration))][static_cast<std::size_t>(open)] =
                makeDecorationStep(decoration, static_cast<std::uint8_t>(open), bolds);
        }
    }
    return steps;
}
// By whether bold is written at all.
constexpr DecorationSteps kDecorationSteps[2] = {makeDecorationSteps(false), makeDecorationSteps(true)};

constexpr std::size_t escapeLength(Escape escape) { return kEscapeTable[static_cast<std::size_t>(escape)].length; }

// The most that the run writes for a newline: end no-break, end narrow, the
// newline, the indent with its level, begin narrow. No other step writes
// more (a decoration stores 6 bytes, an empty double-byte run 6).
constexpr std::size_t kNewlineRoom = escapeLength(Escape::endNoBreak) + escapeLength(Escape::endNarrow) +
                                     escapeLength(Escape::newline) + escapeLength(Escape::setIndent) + 2 +
                                     escapeLength(Escape::beginNarrow);

// Room for the most that one round of the run writes between two looks at
// the buffer: a span, which stores four bytes for each of its bytes
// whatever it keeps of them, and the step after it.
constexpr std::size_t kRunStepRoom = 4 * kSpanSize + kNewlineRoom;

// The run's bytes are gathered in the buffer and committed together, so
// that the file's count is not updated per code.
template <Escape escape>
inline std::uint8_t* putEscape(std::uint8_t* at) {
    constexpr EscapeSequence sequence = kEscapeTable[static_cast<std::size_t>(escape)];
    std::memcpy(at, sequence.bytes.data(), sequence.length);
    return at + sequence.length;
}

// Writes the first n (1 to kSpanSize) bytes of the span at text, which the
// masks classify, and returns the end of what it wrote. open is the state
// of the no-break run before the span, and after it on return. The rules
// are convertSingleByte's for these bytes: a letter or digit opens a run, a
// blank closes it, . , : ; leave it as it is, and ; adds a blank when none
// follows (the byte after a semicolon must lie in the masks).
inline std::uint8_t* writeSpan(std::uint8_t* at, const std::uint8_t* text, const SpanMasks& masks, int n, bool& open,
                               bool marksRuns) {
    const unsigned letters = masks.letters;
    const unsigned punctuation = masks.punctuation;
    const unsigned openIn = open ? 1u : 0u;
    // A run is open after a byte when the last byte up to it that is no
    // punctuation is a letter. The carry of the sum runs up through each
    // stretch of punctuation after a letter (or after the span's start,
    // while a run is open), and leaves exactly that stretch changed.
    const unsigned carried = punctuation + (letters << 1) + openIn;
    const unsigned openAfter = letters | ((carried ^ punctuation) & punctuation);
    const unsigned openBefore = (openAfter << 1) | openIn;
    unsigned escapes = masks.semicolons & ~(masks.blanks >> 1);
    if (marksRuns) escapes |= (letters & ~openBefore) | (masks.blanks & openBefore);
    open = ((openAfter >> (n - 1)) & 1) != 0;
    escapes &= (1u << n) - 1;
    return storeSpan(at, text, escapes, n, kSpanUnits);
}

// What one letter run reads, fixed for the run.
struct RunInput {
    const std::uint8_t* text;
    std::int32_t end;  // the heading end or the text end, which the main loop must see
    bool linkPending;  // only letters and digits then, which never end the reference
    bool marksRuns;    // the no-break sequences are written (no -w)
    bool indents;      // no -i
    const DecorationSteps* decorationSteps;
    const PairKinds* kinds;
};

// Where the run's bytes go and what it changes of the converter's state,
// held here rather than in c.state, so that they stay in registers across
// the stores into the buffer (apart from RunInput: one record of both ran
// slower); the state gets them back (handBack) before anyone else reads it.
// start is the first uncommitted byte of the output buffer, at the next
// free one.
struct RunOutput {
    std::uint8_t* start;
    std::uint8_t* at;
    std::uint8_t* bufferEnd;
    bool open;  // a no-break run
    std::uint8_t decorations;  // what is open: kBoldOpen, kItalicOpen
    bool atLineStart;
};

RunInput runInput(const EntryConversion& c, std::int32_t p) {
    const run::RunSettings& settings = c.settings;
    const bool bolds = !(settings.ignoreAllBold || (settings.ignoreBodyBold && !c.state.inHeading));
    return RunInput{c.text,
                    p < c.headingLength && c.headingLength < c.length ? c.headingLength : c.length,
                    c.state.linkPending,
                    !settings.noWordWrap,
                    !settings.noIndent,
                    &kDecorationSteps[bolds ? 1 : 0],
                    &pairKinds()};
}

RunOutput runOutput(EntryConversion& c) {
    std::uint8_t* start = book::reserveOutput(c.out, kRunStepRoom);
    const ConverterState& s = c.state;
    const auto decorations = static_cast<std::uint8_t>((s.boldOpen ? kBoldOpen : 0) | (s.italicOpen ? kItalicOpen : 0));
    return RunOutput{start, start, c.out.buffer.get() + book::kOutputBufferSize, s.noBreakOpen, decorations,
                     s.atLineStart};
}

// Commits the run's bytes and gives the state what the run changed of it.
inline void handBack(EntryConversion& c, const RunOutput& o) {
    book::commitOutput(c.out, static_cast<std::size_t>(o.at - o.start));
    c.state.noBreakOpen = o.open;
    c.state.boldOpen = (o.decorations & kBoldOpen) != 0;
    c.state.italicOpen = (o.decorations & kItalicOpen) != 0;
    c.state.atLineStart = o.atLineStart;
}

// Room for one round of the run in the buffer; the bytes so far committed
// first when there is too little (seldom: the hint keeps the run's common
// path straight, which measured a few percent).
inline void makeRoom(EntryConversion& c, RunOutput& o) {
    if (static_cast<std::size_t>(o.bufferEnd - o.at) < kRunStepRoom) [[unlikely]] {
        book::commitOutput(c.out, static_cast<std::size_t>(o.at - o.start));
        o.at = o.start = book::reserveOutput(c.out, kRunStepRoom);
    }
}

inline void closeRun(const RunInput& in, RunOutput& o) {
    if (o.open) {
        if (in.marksRuns) o.at = putEscape<Escape::endNoBreak>(o.at);
        o.open = false;
    }
}

// The span from q: up to kSpanSize bytes (the text is readable that far
// past its end), cut at the run's end; returns how many it took. A
// semicolon in its last place is left to the next span, which holds the
// byte after it.
inline int takeSpan(const RunInput& in, RunOutput& o, std::int32_t q) {
    const SpanMasks masks = classifySpan(in.text + q);
    unsigned taken = in.linkPending ? masks.letters : masks.letters | masks.blanks | masks.punctuation;
    taken &= ~(masks.semicolons & (1u << (kSpanSize - 1)));
    const int n = std::min<std::int32_t>(std::countr_one(taken), in.end - q);
    if (n > 0) {
        o.at = writeSpan(o.at, in.text + q, masks, n, o.open, in.marksRuns);
        o.atLineStart = false;
    }
    return n;
}

// kEnterDoubleByte at q and the run's Shift_JIS characters after it, up to
// its end FF x: as enterDoubleByte and convertDoubleByteChar do for them.
// True with q after the double-byte run's end; false with q at anything
// else in it (a gaiji, a newline, an arrow...), which is the main loop's in
// double-byte mode.
inline bool takeDoubleByteRun(EntryConversion& c, const RunInput& in, RunOutput& o, std::int32_t& q) {
    if (o.open && !doubleByteKeepsRun(*in.kinds, in.text, q)) closeRun(in, o);
    o.at = putEscape<Escape::endNarrow>(o.at);
    c.state.mode = SourceMode::doubleByte;
    for (++q; q < in.end; q += 2) {
        const std::uint8_t lead = in.text[q];
        if (lead == source::kLeaveRun) {
            o.at = putEscape<Escape::beginNarrow>(o.at);
            c.state.mode = SourceMode::singleByte;
            q += 2;
            return true;
        }
        std::uint8_t* pair = c.text + q;
        if (!charset::isSjisLeadByte(lead) || !isPlainPair(c.settings, pair)) break;
        makeRoom(c, o);
        const bool keepsRun = pairKeepsRun(*in.kinds, pair);
        if (keepsRun && !o.open) {
            if (in.marksRuns) o.at = putEscape<Escape::beginNoBreak>(o.at);
            o.open = true;
        }
        // Converted in registers: the bytes go to the buffer from there,
        // and back into the text, which later looks may read.
        const std::uint16_t code = pairToJis(pair);
        o.at[0] = static_cast<std::uint8_t>(code >> 8);
        o.at[1] = static_cast<std::uint8_t>(code & 0xFF);
        o.at += 2;
        if (!keepsRun) closeRun(in, o);
    }
    return false;
}

// A character at q that no span takes: convertSingleByte's, on the state
// the run hands it. A byte it drops leaves the line start as it is.
inline void takeCharacter(EntryConversion& c, RunOutput& o, std::int32_t q) {
    handBack(c, o);
    convertSingleByte(c, q);  // one byte
    o.open = c.state.noBreakOpen;
    o.atLineStart = c.state.atLineStart;
    o.at = o.start = book::reserveOutput(c.out, kRunStepRoom);
}

// The newline at q, as breakLine writes it in single-byte mode; decorations
// stay open across it.
inline void takeNewline(const EntryConversion& c, const RunInput& in, RunOutput& o, std::int32_t q) {
    closeRun(in, o);
    o.at = putEscape<Escape::endNarrow>(o.at);
    o.at = putEscape<Escape::newline>(o.at);
    if (q < c.length - 1) {
        if (in.indents) {
            o.at = putEscape<Escape::setIndent>(o.at);
            book::putBE16(o.at, kBodyIndent);
            o.at += 2;
        }
        o.at = putEscape<Escape::beginNarrow>(o.at);
    }
    o.atLineStart = true;
}

inline void takeDecoration(const RunInput& in, RunOutput& o, std::uint8_t kind) {
    const DecorationStep& step = (*in.decorationSteps)[kind >> kDecorationShift][o.decorations];
    std::memcpy(o.at, step.bytes.data(), step.bytes.size());
    o.at += step.length;
    o.decorations = step.open;
}

}  // namespace

std::int32_t convertLetterRun(EntryConversion& c, std::int32_t p) {
    // In double-byte mode a letter that is no lead byte is one character: the
    // bytes after it are the main loop's again.
    if (c.state.mode != SourceMode::singleByte || c.state.droppingGerman || c.state.droppingRomaji ||
        c.state.suppressed) {
        return convertSingleByte(c, p);
    }
    c.state.skipLeadingPunctuation = false;
    const RunInput in = runInput(c, p);
    RunOutput o = runOutput(c);
    // Past the first word the run takes the bytes that single-byte mode gives
    // the same meaning in the main loop when no reference is pending and
    // nothing is dropped (kRunClasses); while a reference is pending, letters
    // and digits only.
    std::int32_t q = p;
    for (;;) {
        makeRoom(c, o);
        const int n = takeSpan(in, o, q);
        if (n > 0) {
            q += n;
            if (q >= in.end) break;
            if (n == kSpanSize) continue;
        }
        const std::uint8_t b = in.text[q];
        const std::uint8_t kind = kRunClasses[b];
        if (kind == kRunEnds || in.linkPending) break;  // the main loop's, or the end of a reference
        if ((kind & kRunSpan) != 0) continue;
        if ((kind & kRunDoubleByte) != 0) {
            if (!takeDoubleByteRun(c, in, o, q)) break;  // q may also have passed end: the main loop's test
        } else if ((kind & kRunCharacter) != 0) {
            takeCharacter(c, o, q++);
        } else if ((kind & kRunNewline) != 0) {
            takeNewline(c, in, o, q++);
        } else {
            takeDecoration(in, o, kind);
            ++q;
        }
        if (q >= in.end) break;
    }
    handBack(c, o);
    return q - p;
}

}  // namespace lexoconv::body