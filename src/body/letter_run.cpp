// The letter run of the entry converter: from an ASCII letter or digit in
// single-byte text, the words, blanks, punctuation, newlines, decorations
// and plain double-byte runs that follow, converted in one go, 16 bytes at a
// time where the text allows (word_span.h). It writes what convertSingleByte
// and the converter's main loop would write for the same bytes, byte by
// byte; the tests and the entry fuzz target hold it to that.
#include "body/letter_run.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "body/markup.h"
#include "body/word_span.h"
#include "charset/char_map.h"
#include "charset/jis.h"

namespace body {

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

// What the text run of convertLetterRun does with a byte that no span took.
// The kinds are bits, tested with masks: a chain of equality tests would
// become a table jump, which dictionary text's mix of bytes predicts badly.
enum RunClass : std::uint8_t {
    kRunEnds = 0,  // anything else: back to the main loop
    kRunSpan = 1,  // letters, digits, blank . , : ; (a semicolon left for the next span)
    kRunNewline = 2,
    kRunDecoration = 4,  // 0xDC, 0xDD, 0xD8, 0xDE, 0xDF
    kRunDoubleByte = 8,  // 0xFE
    kRunCharacter = 16,  // a byte that the main loop hands to convertSingleByte
};

constexpr std::array<std::uint8_t, 256> makeRunClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (int b = 0; b < 256; ++b) {
        if (kSpanKinds[static_cast<std::size_t>(b)] != 0) classes[static_cast<std::size_t>(b)] = kRunSpan;
    }
    classes['\n'] = kRunNewline;
    classes[0xDC] = kRunDecoration;
    classes[0xDD] = kRunDecoration;
    classes[0xD8] = kRunDecoration;
    classes[0xDE] = kRunDecoration;
    classes[0xDF] = kRunDecoration;
    classes[0xFE] = kRunDoubleByte;
    // The main loop's control bytes, label marks and tag, whose cases in
    // convertControlOrCharacter come before convertSingleByte, stay its own;
    // every other byte is a character of convertSingleByte.
    for (int b = 0; b < 256; ++b) {
        bool ownCase = b == 0x10 || b == 0xC7 || b == 0xC8 || b == 0xCB || (b >= 0xD2 && b <= 0xDF) || b >= 0xFB ||
                       b == '-' || b == '|' || b == '<';
        if (classes[static_cast<std::size_t>(b)] == kRunEnds && !ownCase) {
            classes[static_cast<std::size_t>(b)] = kRunCharacter;
        }
    }
    return classes;
}
constexpr std::array<std::uint8_t, 256> kRunClasses = makeRunClasses();

// What a decoration byte of the run writes and leaves open, by the byte and
// by what was open before it (bit 0 bold, bit 1 italic): the same as the
// main loop's cases of 0xDC, 0xDD, 0xD8, 0xDE and 0xDF, taken from a table
// so that the open decorations cost no branches.
struct DecorationStep {
    std::array<std::uint8_t, 6> bytes;
    std::uint8_t length;
    std::uint8_t open;  // bit 0 bold, bit 1 italic
};
constexpr std::uint8_t kBoldOpen = 1;
constexpr std::uint8_t kItalicOpen = 2;
constexpr std::uint8_t kFirstDecoration = 0xD8;

constexpr DecorationStep makeDecorationStep(std::uint8_t b, std::uint8_t open, bool bolds) {
    DecorationStep step{};
    step.open = open;
    auto put = [&step](Escape escape) {
        const EscapeSequence& sequence = kEscapeTable[static_cast<std::size_t>(escape)];
        for (int i = 0; i < sequence.length; ++i) step.bytes[step.length++] = sequence.bytes[i];
    };
    if (b == 0xDC || b == 0xDD) {
        if ((open & kItalicOpen) != 0) put(Escape::endDecoration);
        step.open &= ~kItalicOpen;
        if (bolds) {
            put(Escape::beginBold);
            step.open |= kBoldOpen;
        }
    } else if (b == 0xD8) {
        put(Escape::endDecoration);
        step.open &= ~kBoldOpen;
    } else if (b == 0xDE) {
        if ((open & kBoldOpen) != 0) put(Escape::endDecoration);
        put(Escape::beginItalic);
        step.open = kItalicOpen;
    } else if (b == 0xDF) {
        if (open != 0) put(Escape::endDecoration);
        step.open = 0;
    }
    return step;
}

// By bolds (whether bold is written at all), the byte from 0xD8 and what
// was open.
using DecorationSteps = std::array<std::array<std::array<DecorationStep, 4>, 8>, 2>;
constexpr DecorationSteps makeDecorationSteps() {
    DecorationSteps steps{};
    for (int bolds = 0; bolds < 2; ++bolds) {
        for (int b = 0; b < 8; ++b) {
            for (int open = 0; open < 4; ++open) {
                steps[bolds][b][open] = makeDecorationStep(static_cast<std::uint8_t>(kFirstDecoration + b),
                                                           static_cast<std::uint8_t>(open), bolds != 0);
            }
        }
    }
    return steps;
}
constexpr DecorationSteps kDecorationSteps = makeDecorationSteps();

// Room for the most that one step of the run writes: a span stores four
// bytes for each of its bytes, whatever it keeps of them.
constexpr std::size_t kRunStepRoom = 4 * kSpanSize;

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
                               bool marksRuns, const SpanUnits& units) {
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
    return storeSpan(at, text, escapes, n, units);
}

}  // namespace

std::int32_t convertLetterRun(EntryConversion& c, std::int32_t p) {
    // In double-byte mode a letter that is no lead byte is one character: the
    // bytes after it are the main loop's again.
    if (c.state.mode != SourceMode::singleByte || c.state.droppingGerman || c.state.droppingRomaji ||
        c.state.suppressed) {
        return convertSingleByte(c, p);
    }
    // What the run changes of the state, and the text pointer, are held in
    // locals, so that they stay in registers across the stores into the
    // buffer; the state gets them back where others read it.
    ConverterState& state = c.state;
    state.skipLeadingPunctuation = false;
    bool open = state.noBreakOpen;
    bool bold = state.boldOpen;
    bool italic = state.italicOpen;
    bool atLineStart = state.atLineStart;
    const bool linkPending = state.linkPending;
    const std::uint8_t* const text = c.text;
    const SpanUnits& units = kSpanUnits;
    const PairKinds& kinds = pairKinds();
    const run::RunSettings& settings = c.settings;
    const bool marksRuns = !settings.noWordWrap;
    const bool indents = !settings.noIndent;
    const bool bolds = !(settings.ignoreAllBold || (settings.ignoreBodyBold && !state.inHeading));
    const auto& decorationSteps = kDecorationSteps[bolds ? 1 : 0];

    // at is the next free byte of the buffer, start the first uncommitted one.
    std::uint8_t* start = book::reserveOutput(c.out, kRunStepRoom);
    std::uint8_t* at = start;
    std::uint8_t* const bufferEnd = c.out.buffer.get() + book::kOutputBufferSize;

    // The run stops before the heading end, which the main loop must see.
    // Past the first word it takes the bytes that single-byte mode gives
    // the same meaning in the main loop when no reference is pending and
    // nothing is dropped: words, blanks, . , : ; newlines and decorations.
    // While a reference is pending it takes letters and digits only, which
    // never end it.
    const std::int32_t end = p < c.headingLength && c.headingLength < c.length ? c.headingLength : c.length;
    std::int32_t q = p;
    for (;;) {
        if (static_cast<std::size_t>(bufferEnd - at) < kRunStepRoom) {
            book::commitOutput(c.out, static_cast<std::size_t>(at - start));
            at = start = book::reserveOutput(c.out, kRunStepRoom);
        }
        // The span from q: up to kSpanSize bytes (the text is readable that
        // far past its end), cut at the run's end. A semicolon in its last
        // place is left to the next span, which holds the byte after it.
        const SpanMasks masks = classifySpan(text + q);
        unsigned taken = linkPending ? masks.letters : masks.letters | masks.blanks | masks.punctuation;
        taken &= ~(masks.semicolons & (1u << (kSpanSize - 1)));
        const int n = std::min<std::int32_t>(std::countr_one(taken), end - q);
        if (n > 0) {
            at = writeSpan(at, text + q, masks, n, open, marksRuns, units);
            atLineStart = false;
            q += n;
            if (q >= end) break;
            if (n == kSpanSize) continue;
        }
        std::uint8_t b = text[q];
        std::uint8_t kind = kRunClasses[b];
        if (kind == kRunEnds || linkPending) {  // the main loop's, or the end of a reference
            break;
        } else if ((kind & kRunSpan) != 0) {
            continue;
        } else if ((kind & kRunDoubleByte) != 0) {
            // 0xFE: a run survives into a closing bracket, after an opening
            // ASCII bracket and into a gaiji.
            const std::uint8_t* next = text + q + 1;
            if (open) {
                bool keepsRun = (sjisPairKind(kinds, next[0], next[1]) & kClosingBracket) != 0 ||
                                isInList(q > 0 ? text[q - 1] : 0, kOpeningBefore) || next[0] == 0xA1 ||
                                next[0] == 0xA2 || next[0] == 0;
                if (!keepsRun) {
                    if (marksRuns) at = putEscape<Escape::endNoBreak>(at);
                    open = false;
                }
            }
            at = putEscape<Escape::endNarrow>(at);
            state.mode = SourceMode::doubleByte;
            ++q;
            // The run's Shift_JIS characters, up to its end FF x; anything
            // else in it (gaiji, a newline, a pending reference) is the main
            // loop's, which goes on in double-byte mode.
            bool runEnded = false;
            while (q < end) {
                std::uint8_t lead = text[q];
                if (lead == 0xFF) {
                    at = putEscape<Escape::beginNarrow>(at);
                    state.mode = SourceMode::singleByte;
                    q += 2;
                    runEnded = true;
                    break;
                }
                std::uint8_t* pair = c.text + q;
                if (!charset::isSjisLeadByte(lead) || !isPlainPair(c.settings, pair)) break;
                // As convertDoubleByteChar does for a character that is no
                // arrow, label or letter of -h.
                if (static_cast<std::size_t>(bufferEnd - at) < kRunStepRoom) {
                    book::commitOutput(c.out, static_cast<std::size_t>(at - start));
                    at = start = book::reserveOutput(c.out, kRunStepRoom);
                }
                bool keepsRun = pairKeepsRun(kinds, pair);
                if (keepsRun && !open) {
                    if (marksRuns) at = putEscape<Escape::beginNoBreak>(at);
                    open = true;
                }
                // Converted in registers: the bytes go to the buffer from
                // there, and back into the text, which later looks may read.
                std::uint16_t code = pairToJis(pair);
                at[0] = static_cast<std::uint8_t>(code >> 8);
                at[1] = static_cast<std::uint8_t>(code & 0xFF);
                at += 2;
                if (!keepsRun && open) {
                    if (marksRuns) at = putEscape<Escape::endNoBreak>(at);
                    open = false;
                }
                q += 2;
            }
            if (!runEnded) break;  // q may also have passed end: the main loop's test
        } else if ((kind & kRunCharacter) != 0) {
            book::commitOutput(c.out, static_cast<std::size_t>(at - start));
            state.noBreakOpen = open;
            state.boldOpen = bold;
            state.italicOpen = italic;
            state.atLineStart = atLineStart;  // a byte it drops leaves it as it is
            convertSingleByte(c, q);  // one byte
            open = state.noBreakOpen;
            atLineStart = state.atLineStart;
            at = start = book::reserveOutput(c.out, kRunStepRoom);
            ++q;
        } else if ((kind & kRunNewline) != 0) {  // decorations stay open across it
            if (open) {
                if (marksRuns) at = putEscape<Escape::endNoBreak>(at);
                open = false;
            }
            at = putEscape<Escape::endNarrow>(at);
            at = putEscape<Escape::newline>(at);
            if (q < c.length - 1) {
                if (indents) {
                    at = putEscape<Escape::setIndent>(at);
                    *at++ = static_cast<std::uint8_t>(kBodyIndent >> 8);
                    *at++ = static_cast<std::uint8_t>(kBodyIndent & 0xFF);
                }
                at = putEscape<Escape::beginNarrow>(at);
            }
            atLineStart = true;
            ++q;
        } else {  // a decoration
            const unsigned open = (bold ? kBoldOpen : 0) | (italic ? kItalicOpen : 0);
            const DecorationStep& step = decorationSteps[b - kFirstDecoration][open];
            std::memcpy(at, step.bytes.data(), step.bytes.size());
            at += step.length;
            bold = (step.open & kBoldOpen) != 0;
            italic = (step.open & kItalicOpen) != 0;
            ++q;
        }
        if (q >= end) break;
    }
    book::commitOutput(c.out, static_cast<std::size_t>(at - start));
    state.noBreakOpen = open;
    state.boldOpen = bold;
    state.italicOpen = italic;
    state.atLineStart = atLineStart;
    return q - p;
}

}  // namespace body
