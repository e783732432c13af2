// Character and markup translation: reads one character, label or gaiji
// pair of an entry's text and writes its book codes to HONMON. Builds, on
// first use, the Shift_JIS forms of its label and bracket lists and the set
// of FullWidthTable codes (the FullWidthTable must be in JIS form by then).
#include "body/markup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <string>

#include "body/link_table.h"
#include "charset/char_map.h"
#include "charset/jis.h"
#include "body/word_span.h"
#include "platform/platform.h"

namespace body {
namespace {

// ---- Codes -----------------------------------------------------------------

constexpr std::uint16_t kGetaMark = charset::kGetaMark;  // 〓, an undefined character
constexpr std::uint16_t kHeavyRule = 0x282C;       // ━, the rule of -r
constexpr std::uint16_t kEllipsis = 0x2144;        // …, gaiji-mode pair 81 4C
constexpr std::uint16_t kYenGaiji = 0xA24D;        // the byte 0xA5 in double-byte mode
constexpr std::uint16_t kBoldYenGaiji = 0xA42A;    // its bold variant
constexpr std::uint16_t kFullWidthCapitalA = 0x2341;  // Ａ, the CharMap's Æ
constexpr std::uint16_t kFullWidthCapitalO = 0x234F;  // Ｏ, the CharMap's Œ
constexpr std::uint16_t kFirstGaijiModeCode = 0xA121;
constexpr int kGaijiRowCells = 94;
constexpr int kGaijiModeCodes = 94 * 94;  // rows 0xA1 to 0xFE

// Shift_JIS of "⇒", and of "→" that the book shows inside a reference.
constexpr std::uint8_t kArrowLead = 0x81;
constexpr std::uint8_t kArrowTrail = 0xCB;
constexpr std::uint8_t kRightArrowTrail = 0xA8;
// Shift_JIS of "～", which opens an enclosed letter label.
constexpr std::uint8_t kWaveDashLead = 0x81;
constexpr std::uint8_t kWaveDashTrail = 0x60;

// The vertical bar, "(", a double-byte "代", ")", a double-byte "名", the
// vertical bar: under -e the two gaiji of "代" and "名".
constexpr std::uint8_t kPronounSequence[] = {0x7C, 0x28, 0xFE, 0x91, 0xE3, 0xFF, 0xFF,
                                             0x29, 0xFE, 0x96, 0xBC, 0xFF, 0xFF, 0x7C};
constexpr std::uint16_t kPronounCodes[] = {0xB278, 0xB277};

// Plain vowels of the bytes 0xD2 to 0xD7 (vowels with a length mark).
constexpr char kLongVowels[] = {'o', 'a', 'i', 'u', 'e', 'o'};
constexpr std::uint8_t kFirstLongVowel = 0xD2;

// ---- Label and bracket lists -------------------------------------------------

struct LabelDefinition {
    const char* label;  // UTF-8 here, compared as Shift_JIS
    std::uint16_t codes[3];
    int codeCount;
};

// PartOfSpeechLabels, searched in this order; each code a full-width gaiji.
// "接" comes before "接頭" and "接尾"; the closing mark keeps it from them.
constexpr LabelDefinition kPartOfSpeechDefinitions[] = {
    {"名", {0xB277}, 1},
    {"代", {0xB278}, 1},
    {"形", {0xB279}, 1},
    {"動", {0xB27A}, 1},
    {"副", {0xB27B}, 1},
    {"接", {0xB27C}, 1},
    {"前", {0xB27D}, 1},
    {"冠", {0xB27E}, 1},
    {"間", {0xB321}, 1},
    {"助動", {0xB322, 0xB323}, 2},
    {"接頭", {0xB324, 0xB325}, 2},
    {"接尾", {0xB324, 0xB326}, 2},
    {"単", {0xB329}, 1},
    {"複", {0xB32A}, 1},
    {"類語", {0xB32F, 0xB330}, 2},
    {"関連", {0xB331, 0xB332}, 2},
    {"用法", {0xB333, 0xB334}, 2},
    {"解説", {0xB335, 0xB336}, 2},
    {"比較", {0xB337, 0xB338}, 2},
    {"由来", {0xB339, 0xB33A}, 2},
    {"語法", {0xB33B, 0xB334}, 2},
    {"語形", {0xB33B, 0xB33C}, 2},
    {"綴り", {0xB33D, 0xB33E}, 2},
    {"読み方", {0xB33F, 0xB340, 0xB341}, 3},
    {"変換", {0xB342, 0xB343}, 2},
    {"発音", {0xB344, 0xB345}, 2},
    {"成句", {0xB346, 0xB347}, 2},
    {"文例", {0xB348, 0xB349}, 2},
    {"自", {0xB32D}, 1},
    {"他", {0xB32E}, 1},
};
constexpr int kPartOfSpeechCount = 30;
static_assert(std::size(kPartOfSpeechDefinitions) == kPartOfSpeechCount);

// EnclosedLetterLabels: a full-width letter between two wave dashes.
constexpr LabelDefinition kEnclosedLetterDefinitions[] = {
    {"～Ｕ～", {0xB327}, 1},
    {"～Ｃ～", {0xB328}, 1},
    {"～Ａ～", {0xB32B}, 1},
    {"～Ｐ～", {0xB32C}, 1},
};
constexpr int kEnclosedLetterCount = 4;
constexpr int kEnclosedLabelSize = 6;  // three Shift_JIS characters
static_assert(std::size(kEnclosedLetterDefinitions) == kEnclosedLetterCount);

constexpr const char* kOpeningBracketList = "【〔＜〈《「『（｛［";
constexpr const char* kClosingBracketList = "】〕＞〉》」』）｝］";
constexpr const char* kClosingPunctuationList = "、。，．；：";
constexpr const char* kReferenceEndList = "★《";

constexpr int kMaxLabelBytes = 6;

struct Label {
    std::uint8_t bytes[kMaxLabelBytes];
    int length;  // bytes
    const LabelDefinition* definition;
};

// Every list in the Shift_JIS form in which the source holds it.
struct MarkupTables {
    std::array<Label, kPartOfSpeechCount> partOfSpeech{};
    std::array<Label, kEnclosedLetterCount> enclosedLetters{};
    // Every character of the bracket and punctuation lists has one lead
    // byte; the kinds of its pairs are kept by trail byte.
    std::uint8_t kindLead = 0;
    std::array<std::uint8_t, 256> kindByTrail{};
    std::array<std::uint8_t, 4> referenceEnds{};  // two pairs
    std::bitset<65536> fullWidthCodes;
    // What a word span writes for a byte b: at b its code, at 256 + b the
    // code with its escape, that is 1F 10 before a letter or digit, 1F 11
    // after a blank, the blank's code after a semicolon. Four bytes each,
    // the last two of a plain code unused.
    SpanUnits spanUnits{};
};

Label makeLabel(const LabelDefinition& definition) {
    Label label{};
    std::string bytes = book::sjis(definition.label);
    if (bytes.size() > sizeof label.bytes) bytes.resize(sizeof label.bytes);
    std::memcpy(label.bytes, bytes.data(), bytes.size());
    label.length = static_cast<int>(bytes.size());
    label.definition = &definition;
    return label;
}

void addKinds(MarkupTables& tables, const char* utf8List, std::uint8_t kind) {
    std::string list = book::sjis(utf8List);
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        tables.kindLead = static_cast<std::uint8_t>(list[i]);
        tables.kindByTrail[static_cast<std::uint8_t>(list[i + 1])] |= kind;
    }
}

MarkupTables buildTables() {
    MarkupTables tables;
    for (int i = 0; i < kPartOfSpeechCount; ++i) {
        tables.partOfSpeech[i] = makeLabel(kPartOfSpeechDefinitions[i]);
    }
    for (int i = 0; i < kEnclosedLetterCount; ++i) {
        tables.enclosedLetters[i] = makeLabel(kEnclosedLetterDefinitions[i]);
    }
    addKinds(tables, kOpeningBracketList, kOpeningBracket);
    addKinds(tables, kClosingBracketList, kClosingBracket);
    addKinds(tables, kClosingPunctuationList, kClosingPunctuation);
    std::string ends = book::sjis(kReferenceEndList);
    std::memcpy(tables.referenceEnds.data(), ends.data(),
                ends.size() < tables.referenceEnds.size() ? ends.size() : tables.referenceEnds.size());
    for (int x = 0x20; x <= 0x7E; ++x) {
        tables.fullWidthCodes.set(charset::fullWidthCode(static_cast<std::uint8_t>(x)));
    }
    const std::uint16_t blank = charset::fullWidthCode(' ');
    const auto& beginRun = kEscapeTable[static_cast<std::size_t>(Escape::beginNoBreak)].bytes;
    const auto& endRun = kEscapeTable[static_cast<std::size_t>(Escape::endNoBreak)].bytes;
    for (int b = 0; b < 256; ++b) {
        std::uint16_t code = charset::fullWidthCode(static_cast<std::uint8_t>(b));
        std::uint8_t row = static_cast<std::uint8_t>(code >> 8), cell = static_cast<std::uint8_t>(code & 0xFF);
        tables.spanUnits[b] = {row, cell, row, cell};
        if (b == ' ') {
            tables.spanUnits[256 + b] = {row, cell, endRun[0], endRun[1]};
        } else if (b == ';') {
            tables.spanUnits[256 + b] = {row, cell, static_cast<std::uint8_t>(blank >> 8),
                                         static_cast<std::uint8_t>(blank & 0xFF)};
        } else {
            tables.spanUnits[256 + b] = {beginRun[0], beginRun[1], row, cell};
        }
    }
    return tables;
}

// Atomic: the body pass's workers may make the first call at once.
std::atomic<const MarkupTables*> builtTables{nullptr};

const MarkupTables& buildTablesOnce() {
    static const MarkupTables built = buildTables();
    builtTables.store(&built, std::memory_order_release);
    return built;
}

// The tables, built on the first call; later calls cost one test.
inline const MarkupTables& tables() {
    const MarkupTables* built = builtTables.load(std::memory_order_acquire);
    if (built != nullptr) [[likely]] return *built;
    return buildTablesOnce();
}

// "\n内部エラー: 未定義の文字です: %02X\n", logged for the console: the byte's
// place gets the geta mark.
void reportUndefinedCharacter(ConversionLog& log, std::uint8_t b) {
    static const std::string prefix = book::sjis("\n内部エラー: 未定義の文字です: ");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X\n", static_cast<unsigned>(b));
    log.messages += prefix;
    log.messages += digits;
}

std::uint8_t pairKind(const MarkupTables& t, std::uint8_t lead, std::uint8_t trail) {
    return lead == t.kindLead ? t.kindByTrail[trail] : 0;
}

// An opening bracket keeps the next character on its line; a character
// stays on the line of a closing bracket or punctuation after it. 0xFF at
// pair + 2 ends the run, pair + 4 is then the first single byte.
inline bool pairKeepsRun(const MarkupTables& t, const std::uint8_t* pair) {
    bool opening = (pairKind(t, pair[0], pair[1]) & kOpeningBracket) != 0;
    std::uint8_t nextKind = pairKind(t, pair[2], pair[3]);
    bool closingNext = (nextKind & kClosingBracket) != 0 ||
                       (pair[2] == 0xFF && isInList(pair[4], kClosingAfterRun));
    bool punctuationNext = (nextKind & kClosingPunctuation) != 0 ||
                           (pair[2] == 0xFF && isInList(pair[4], kPunctuationAfterRun));
    return opening || closingNext || punctuationNext;
}
bool pairKeepsRun(const std::uint8_t* pair) { return pairKeepsRun(tables(), pair); }

// Converts a Shift_JIS pair in place to its JIS code. A damaged pair (a
// trail byte out of range, a user-defined lead byte) is no JIS X 0208 code;
// written as it is it could hold an escape byte: it becomes the geta mark.
// The code is worked out in registers and stored once, so that the caller
// may write it out of registers too.
inline std::uint16_t pairToJis(std::uint8_t* pair) {
    std::uint8_t row = pair[0];
    std::uint8_t cell = pair[1];
    charset::sjisCharToJis(row, cell);
    std::uint16_t code = static_cast<std::uint16_t>((row << 8) | cell);
    if (!charset::isJisCode(code)) code = kGetaMark;
    pair[0] = static_cast<std::uint8_t>(code >> 8);
    pair[1] = static_cast<std::uint8_t>(code & 0xFF);
    return code;
}

// Whether the Shift_JIS pair is converted as a plain character: no arrow
// under -l, no wave dash of a label under -e, no -h.
bool isPlainPair(const run::RunSettings& settings, const std::uint8_t* pair) {
    if (settings.halfWidthAlnum) return false;
    if (settings.makeLinks && pair[0] == kArrowLead && pair[1] == kArrowTrail) return false;
    return !(settings.enclosedAsGaiji && pair[0] == kWaveDashLead && pair[1] == kWaveDashTrail);
}

}  // namespace

std::uint8_t sjisPairKind(std::uint8_t lead, std::uint8_t trail) {
    return pairKind(tables(), lead, trail);
}

bool endsReference(const std::uint8_t* text) {
    const std::array<std::uint8_t, 4>& ends = tables().referenceEnds;
    return (text[0] == ends[0] && text[1] == ends[1]) || (text[0] == ends[2] && text[1] == ends[3]);
}

bool isFullWidthTableCode(std::uint16_t code) { return tables().fullWidthCodes.test(code); }

// ---- Double-byte characters -----------------------------------------------------

std::int32_t convertDoubleByteChar(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    const MarkupTables& t = tables();
    std::uint8_t* pair = c.text + p;

    bool keepsRun = pairKeepsRun(pair);
    if (keepsRun) openNoBreakRun(c);

    if (c.settings.makeLinks && pair[0] == kArrowLead && pair[1] == kArrowTrail) {
        beginReference(c.out);
        s.linkPending = true;
        openLinkSite(c.log.references, c.record.textFileOffset + p);
        pair[1] = kRightArrowTrail;
    }

    if (c.settings.enclosedAsGaiji && pair[0] == kWaveDashLead && pair[1] == kWaveDashTrail) {
        for (const Label& label : t.enclosedLetters) {
            if (std::memcmp(pair, label.bytes, kEnclosedLabelSize) == 0) {
                writeCode(c, label.definition->codes[0]);
                return kEnclosedLabelSize;
            }
        }
    }

    pairToJis(pair);
    if (c.settings.halfWidthAlnum &&
        t.fullWidthCodes.test(static_cast<std::uint16_t>((pair[0] << 8) | pair[1]))) {
        beginNarrow(c.out);
        writeCode(c, pair);
        endNarrow(c.out);
        return 2;
    }
    writeCode(c, pair);
    if (!keepsRun) closeNoBreakRun(c);
    return 2;
}

// ---- Gaiji pairs ----------------------------------------------------------------

std::int32_t convertGaijiPair(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    std::uint8_t* pair = c.text + p;
    bool bold = c.settings.boldGaiji && s.boldOpen;
    // A damaged pair, its cell byte outside 0x21-0x7E (a zero at the end of
    // the text among them), is no gaiji code: the geta mark takes its place.
    const bool damaged = pair[1] < 0x21 || pair[1] > 0x7E;
    switch (pair[0]) {
    case 0xA1:
    case 0xA2:  // a narrow gaiji; never closes a run
        openNoBreakRun(c);
        if (damaged) {
            writeCode(c, kGetaMark);
            return 2;
        }
        if (bold) charset::boldGaijiCode(pair);
        beginNarrow(c.out);
        writeCode(c, pair);
        endNarrow(c.out);
        return 2;
    case 0xA5:  // a byte of its own
        beginNarrow(c.out);
        writeCode(c, bold ? kBoldYenGaiji : kYenGaiji);
        endNarrow(c.out);
        return 1;
    default:  // 0xB2, 0xB3: a full-width gaiji, no bold variant
        if (damaged) {
            writeCode(c, kGetaMark);
        } else {
            writeCode(c, pair);
        }
        return 2;
    }
}

std::uint16_t gaijiModeCode(std::uint8_t b1, std::uint8_t b2) {
    if (b1 == 0x81 && b2 == 0x4C) return kEllipsis;
    // 189 trail places per lead byte from 0x889F; the 64 bytes 0xA0 to 0xDF
    // are no lead bytes and take no places.
    int k = (b1 - 0x88) * 189 + (b2 - 0x9F);
    if (b1 >= 0xE0) k -= 64 * 189;
    // A pair before 0x889F or beyond the last gaiji row has no glyph.
    if (k < 0 || k >= kGaijiModeCodes) return kGetaMark;
    return static_cast<std::uint16_t>(kFirstGaijiModeCode + 256 * (k / kGaijiRowCells) +
                                      k % kGaijiRowCells);
}

// ---- Single-byte characters -------------------------------------------------------

std::int32_t convertSingleByte(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    std::uint8_t b = c.text[p];

    if (s.skipLeadingPunctuation && isInList(b, kLeadingPunctuation)) return 1;
    s.skipLeadingPunctuation = false;

    // The run is opened before the character may be dropped.
    if (isInList(b, kOpensNoBreak)) openNoBreakRun(c);

    if (s.droppingGerman || (s.droppingRomaji && b != ',' && b != '|') || s.suppressed) return 1;
    if (b == ')' && c.text[p + 1] == 0xC8) return 1;  // the parenthesis of a raised run

    if (b >= 0x20 && b <= 0x7E) {
        writeFullWidth(c, b);
        if (b == ';' && c.text[p + 1] != ' ') writeFullWidth(c, ' ');
    } else {
        std::uint16_t code = charset::charMapCode(b);
        if (code == 0) {
            if (b == 0x00 || b == 0x07 || b == 0xF0) return 1;
            writeCode(c, kGetaMark);
            reportUndefinedCharacter(c.log, b);
        } else if (charset::isNarrowGaijiCode(code)) {
            writeCode(c, c.settings.boldGaiji && s.boldOpen ? charset::boldGaijiCode(code) : code);
        } else {
            // A JIS code with no FullWidthTable form is shown full-width.
            bool outsideNarrow = !isFullWidthTableCode(code);
            if (outsideNarrow) endNarrow(c.out);
            writeCode(c, code);
            if (code == kFullWidthCapitalA || code == kFullWidthCapitalO) writeFullWidth(c, 'E');
            if (outsideNarrow) beginNarrow(c.out);
        }
    }

    // A word stays on one line up to its blank; a compound may break after
    // its hyphen.
    if (b == ' ' || (b == '-' && previousByte(c, p) != ' ')) closeNoBreakRun(c);
    s.atLineStart = false;
    return 1;
}

namespace {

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
                               bool marksRuns, const MarkupTables& t) {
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
    return storeSpan(at, text, escapes, n, t.spanUnits);
}

}  // namespace

std::int32_t convertLetterRun(EntryConversion& c, std::int32_t p) {
    if (c.state.droppingGerman || c.state.droppingRomaji || c.state.suppressed) return convertSingleByte(c, p);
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
    const MarkupTables& t = tables();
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
            at = writeSpan(at, text + q, masks, n, open, marksRuns, t);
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
                bool keepsRun = (sjisPairKind(next[0], next[1]) & kClosingBracket) != 0 ||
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
                bool keepsRun = pairKeepsRun(t, pair);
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

std::int32_t convertLongVowel(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    s.skipLeadingPunctuation = false;
    if (s.suppressed || s.droppingRomaji) return 1;
    std::uint8_t vowel = static_cast<std::uint8_t>(kLongVowels[c.text[p] - kFirstLongVowel]);
    writeFullWidth(c, vowel);
    if (c.settings.macronToTwoVowels) writeFullWidth(c, vowel);
    return 1;
}

// ---- Labels ----------------------------------------------------------------------

std::int32_t convertLabel(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    const std::uint8_t* at = c.text + p;
    std::uint8_t mark = at[0];

    // mark, 0xFE, the label, FF FF, the same mark.
    if (at[1] == 0xFE) {
        for (const Label& label : tables().partOfSpeech) {
            const std::uint8_t* after = at + 2 + label.length;
            if (std::memcmp(at + 2, label.bytes, label.length) != 0 || after[0] != 0xFF ||
                after[1] != 0xFF || after[2] != mark) {
                continue;
            }
            endNarrow(c.out);
            if (!s.noBreakOpen) beginNoBreak(c);
            if (c.settings.ruleBeforePartOfSpeech && s.atLineStart) writeCode(c, kHeavyRule);
            s.atLineStart = false;
            for (int i = 0; i < label.definition->codeCount; ++i) {
                writeCode(c, label.definition->codes[i]);
            }
            if (!s.noBreakOpen) endNoBreak(c);
            beginNarrow(c.out);
            return label.length + 5;
        }
    }

    if (std::memcmp(at, kPronounSequence, sizeof kPronounSequence) == 0) {
        endNarrow(c.out);
        writeCode(c, kPronounCodes[0]);
        writeCode(c, kPronounCodes[1]);
        beginNarrow(c.out);
        return sizeof kPronounSequence;
    }
    return convertSingleByte(c, p);
}

}  // namespace body
