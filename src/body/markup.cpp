// Character and markup translation: reads one character, label or gaiji
// pair of an entry's text and writes its book codes to HONMON. Builds, on
// first use, the Shift_JIS forms of its label and bracket lists and the set
// of FullWidthTable codes.
#include "body/markup.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <string>

#include "body/link_table.h"
#include "charset/char_map.h"
#include "charset/jis.h"

namespace lexoconv::body {
namespace {

// ---- Codes -----------------------------------------------------------------

constexpr std::uint16_t kGetaMark = charset::kGetaMark;  // 〓, an undefined character
constexpr std::uint16_t kHeavyRule = 0x282C;       // ━, the rule of -r
constexpr std::uint16_t kEllipsis = 0x2144;        // …, gaiji-mode pair 81 4C
constexpr std::uint16_t kMiddleDotGaiji = 0xA24D;  // source::kMiddleDotByte in double-byte mode
constexpr std::uint16_t kBoldMiddleDotGaiji = 0xA42A;  // its bold variant
constexpr std::uint16_t kFullWidthCapitalA = 0x2341;  // Ａ, the CharMap's Æ
constexpr std::uint16_t kFullWidthCapitalO = 0x234F;  // Ｏ, the CharMap's Œ
constexpr std::uint16_t kFirstGaijiModeCode = 0xA121;
constexpr int kGaijiRowCells = 94;
constexpr int kGaijiModeCodes = 94 * 94;  // rows 0xA1 to 0xFE

// Shift_JIS trail byte of "→", which the book shows for the arrow of a
// reference.
constexpr std::uint8_t kRightArrowTrail = 0xA8;

// The vertical bar, "(", a double-byte "代", ")", a double-byte "名", the
// vertical bar: under -e the labels "代" and "名" (rows 1 and 0 of
// PartOfSpeechLabels).
constexpr std::uint8_t kPronounSequence[] = {
    '|', '(', source::kEnterDoubleByte, 0x91, 0xE3, source::kLeaveRun, source::kLeaveRun,
    ')', source::kEnterDoubleByte, 0x96, 0xBC, source::kLeaveRun, source::kLeaveRun, '|'};
constexpr int kPronounLabelRows[] = {1, 0};

}  // namespace

// ---- Label and bracket lists -------------------------------------------------

// PartOfSpeechLabels, searched in this order; each code a full-width gaiji.
// "接" comes before "接頭" and "接尾"; the closing mark keeps it from them.
const LabelDefinition kPartOfSpeechDefinitions[] = {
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
static_assert(std::size(kPartOfSpeechDefinitions) == kPartOfSpeechCount);

// EnclosedLetterLabels: a full-width letter between two wave dashes.
const LabelDefinition kEnclosedLetterDefinitions[] = {
    {"～Ｕ～", {0xB327}, 1},
    {"～Ｃ～", {0xB328}, 1},
    {"～Ａ～", {0xB32B}, 1},
    {"～Ｐ～", {0xB32C}, 1},
};
static_assert(std::size(kEnclosedLetterDefinitions) == kEnclosedLetterCount);

namespace {

constexpr int kEnclosedLabelSize = 6;  // three Shift_JIS characters

constexpr const char* kOpeningBracketList = "【〔＜〈《「『（｛［";
constexpr const char* kClosingBracketList = "】〕＞〉》」』）｝］";
constexpr const char* kClosingPunctuationList = "、。，．；：";
constexpr const char* kReferenceEndList = "★《";

constexpr int kMaxLabelBytes = 6;

struct Label {
    std::uint8_t bytes[kMaxLabelBytes];
    int length;  // bytes
    const LabelDefinition* definition;
    // The label as text in its frame, JIS codes: 〔, its characters (of an
    // enclosed letter the letter alone), 〕.
    std::uint16_t framed[kMaxLabelBytes / 2 + 2];
    int framedCount;
};

// Every list in the Shift_JIS form in which the source holds it.
struct MarkupTables {
    std::array<Label, kPartOfSpeechCount> partOfSpeech{};
    std::array<Label, kEnclosedLetterCount> enclosedLetters{};
    PairKinds kinds;
    std::array<std::uint8_t, 4> referenceEnds{};  // two pairs
    std::bitset<65536> fullWidthCodes;
};

// The label of definition; its framed text holds the characters from byte
// `from` to `to` of the label's Shift_JIS form.
Label makeLabel(const LabelDefinition& definition, std::size_t from, std::size_t to) {
    Label label{};
    std::string bytes = book::sjis(definition.label);
    if (bytes.size() > sizeof label.bytes) bytes.resize(sizeof label.bytes);
    std::memcpy(label.bytes, bytes.data(), bytes.size());
    label.length = static_cast<int>(bytes.size());
    label.definition = &definition;
    const std::string framed = book::sjis(kLabelOpening) + bytes.substr(from, to - from) + book::sjis(kLabelClosing);
    for (std::size_t i = 0; i + 1 < framed.size() && label.framedCount < static_cast<int>(std::size(label.framed));
         i += 2) {
        std::uint8_t pair[2] = {static_cast<std::uint8_t>(framed[i]), static_cast<std::uint8_t>(framed[i + 1])};
        label.framed[label.framedCount++] = pairToJis(pair);
    }
    return label;
}

void addKinds(MarkupTables& tables, const char* utf8List, std::uint8_t kind) {
    std::string list = book::sjis(utf8List);
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        tables.kinds.lead = static_cast<std::uint8_t>(list[i]);
        tables.kinds.byTrail[static_cast<std::uint8_t>(list[i + 1])] |= kind;
    }
}

MarkupTables buildTables() {
    MarkupTables tables;
    for (int i = 0; i < kPartOfSpeechCount; ++i) {
        tables.partOfSpeech[i] = makeLabel(kPartOfSpeechDefinitions[i], 0, kMaxLabelBytes);
    }
    for (int i = 0; i < kEnclosedLetterCount; ++i) {
        tables.enclosedLetters[i] = makeLabel(kEnclosedLetterDefinitions[i], 2, 4);  // between the wave dashes
    }
    addKinds(tables, kOpeningBracketList, kOpeningBracket);
    addKinds(tables, kClosingBracketList, kClosingBracket);
    addKinds(tables, kClosingPunctuationList, kClosingPunctuation);
    std::string ends = book::sjis(kReferenceEndList);
    std::memcpy(tables.referenceEnds.data(), ends.data(),
                ends.size() < tables.referenceEnds.size() ? ends.size() : tables.referenceEnds.size());
    for (int x = charset::kFirstPrintable; x <= charset::kLastPrintable; ++x) {
        tables.fullWidthCodes.set(charset::fullWidthCode(static_cast<std::uint8_t>(x)));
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
void reportUndefinedCharacter(ConversionLog& log, std::uint8_t b) { log.messages += book::undefinedCharacterMessage(b); }

// A label's glyphs, or in a book whose full-width gaiji are its character
// font (no code is free for a label's glyph) the label as text in its
// frame: 〔名〕, 〔助動〕, 〔Ｕ〕.
void writeLabel(EntryConversion& c, const Label& label) {
    if (run::hasCharacterFont(c.settings)) {
        for (int i = 0; i < label.framedCount; ++i) writeCode(c, label.framed[i]);
        return;
    }
    for (int i = 0; i < label.definition->codeCount; ++i) writeCode(c, label.definition->codes[i]);
}

}  // namespace

const PairKinds& pairKinds() { return tables().kinds; }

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

    bool keepsRun = pairKeepsRun(t.kinds, pair);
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
                writeLabel(c, label);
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
    switch (source::gaijiLeadOf(pair[0])) {
    case source::GaijiLead::narrow:  // never closes a run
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
    case source::GaijiLead::middleDot:  // a byte of its own
        beginNarrow(c.out);
        writeCode(c, bold ? kBoldMiddleDotGaiji : kMiddleDotGaiji);
        endNarrow(c.out);
        return 1;
    default:  // a full-width gaiji, no bold variant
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
    if (b == ')' && c.text[p + 1] == source::kEndRaised) return 1;  // the parenthesis of a raised run

    if (b >= charset::kFirstPrintable && b <= charset::kLastPrintable) {
        writeFullWidth(c, b);
        if (b == ';' && c.text[p + 1] != ' ') writeFullWidth(c, ' ');
    } else {
        std::uint16_t code = charset::charMapCode(b);
        if (code == 0) {
            if (source::isSilentByte(b)) return 1;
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

std::int32_t convertLongVowel(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    s.skipLeadingPunctuation = false;
    if (s.suppressed || s.droppingRomaji) return 1;
    std::uint8_t vowel = static_cast<std::uint8_t>(source::longVowelOf(c.text[p]));
    writeFullWidth(c, vowel);
    if (c.settings.macronToTwoVowels) writeFullWidth(c, vowel);
    return 1;
}

// ---- Labels ----------------------------------------------------------------------

std::int32_t convertLabel(EntryConversion& c, std::int32_t p) {
    ConverterState& s = c.state;
    const std::uint8_t* at = c.text + p;
    std::uint8_t mark = at[0];

    // mark, kEnterDoubleByte, the label, FF FF, the same mark.
    if (at[1] == source::kEnterDoubleByte) {
        for (const Label& label : tables().partOfSpeech) {
            const std::uint8_t* after = at + 2 + label.length;
            if (std::memcmp(at + 2, label.bytes, label.length) != 0 || after[0] != source::kLeaveRun ||
                after[1] != source::kLeaveRun || after[2] != mark) {
                continue;
            }
            endNarrow(c.out);
            if (!s.noBreakOpen) beginNoBreak(c);
            if (c.settings.ruleBeforePartOfSpeech && s.atLineStart) writeCode(c, kHeavyRule);
            s.atLineStart = false;
            writeLabel(c, label);
            if (!s.noBreakOpen) endNoBreak(c);
            beginNarrow(c.out);
            return label.length + 5;
        }
    }

    if (std::memcmp(at, kPronounSequence, sizeof kPronounSequence) == 0) {
        endNarrow(c.out);
        for (int row : kPronounLabelRows) writeLabel(c, tables().partOfSpeech[row]);
        beginNarrow(c.out);
        return sizeof kPronounSequence;
    }
    return convertSingleByte(c, p);
}

}  // namespace lexoconv::body