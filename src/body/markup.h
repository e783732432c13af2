// Character and markup translation of the entry converter: Shift_JIS
// characters, gaiji pairs, the pairs of gaiji mode, single-byte characters,
// vowels with a length mark, part-of-speech labels and enclosed letters.
// Each operation reads the text at p, updates the entry's state, writes
// through the output primitives and returns the number of bytes consumed.
// The tests of Shift_JIS pairs that the letter run shares are inline here.
#pragma once

#include <array>
#include <cstdint>

#include "body/converter_state.h"
#include "charset/jis.h"
#include "run/settings.h"
#include "source/source_markup.h"

namespace lexoconv::body {

// A part-of-speech or enclosed-letter label: its text (UTF-8 here, compared
// with the source as Shift_JIS) and the full-width gaiji codes written for
// it. A part-of-speech label takes one code per character; an enclosed letter,
// a full-width letter between two wave dashes, one code for the framed letter.
// The book of dictionary 24, whose full-width gaiji are its character font
// (run::hasCharacterFont), gets each label as text in a frame instead, 〔名〕,
// 〔助動〕, 〔Ｕ〕: its codes there are glyphs of other characters.
struct LabelDefinition {
    const char* label;
    std::uint16_t codes[3];
    int codeCount;
};
// The frame of a label written as text (UTF-8): the readers' maps give it
// to the labels' glyphs, and the book of dictionary 24 holds it.
inline constexpr const char* kLabelOpening = "〔";
inline constexpr const char* kLabelClosing = "〕";
inline constexpr int kPartOfSpeechCount = 30;
inline constexpr int kEnclosedLetterCount = 4;
// PartOfSpeechLabels and EnclosedLetterLabels, each in the order searched.
extern const LabelDefinition kPartOfSpeechDefinitions[kPartOfSpeechCount];
extern const LabelDefinition kEnclosedLetterDefinitions[kEnclosedLetterCount];

// Kinds of a Shift_JIS character for line breaking, as bits.
inline constexpr std::uint8_t kOpeningBracket = 1;
inline constexpr std::uint8_t kClosingBracket = 2;
inline constexpr std::uint8_t kClosingPunctuation = 4;

// The kinds of the pairs of the bracket and punctuation lists, which share
// one lead byte, by trail byte; built on first use with the converter's
// other tables (pairKinds).
struct PairKinds {
    std::uint8_t lead = 0;
    std::array<std::uint8_t, 256> byTrail{};
};
const PairKinds& pairKinds();

// The kinds (bits above) of the Shift_JIS pair lead, trail; 0 for none.
inline std::uint8_t sjisPairKind(const PairKinds& kinds, std::uint8_t lead, std::uint8_t trail) {
    return lead == kinds.lead ? kinds.byTrail[trail] : 0;
}
// Whether the Shift_JIS pair at pair keeps a no-break run open: an opening
// bracket keeps the next character on its line; a character stays on the
// line of a closing bracket or punctuation after it. kLeaveRun at pair + 2
// ends the run, pair + 4 is then the first single byte.
inline bool pairKeepsRun(const PairKinds& kinds, const std::uint8_t* pair) {
    bool opening = (sjisPairKind(kinds, pair[0], pair[1]) & kOpeningBracket) != 0;
    std::uint8_t nextKind = sjisPairKind(kinds, pair[2], pair[3]);
    bool closingNext =
        (nextKind & kClosingBracket) != 0 || (pair[2] == source::kLeaveRun && isInList(pair[4], kClosingAfterRun));
    bool punctuationNext = (nextKind & kClosingPunctuation) != 0 ||
                           (pair[2] == source::kLeaveRun && isInList(pair[4], kPunctuationAfterRun));
    return opening || closingNext || punctuationNext;
}
// Whether an open no-break run survives the kEnterDoubleByte at text + p:
// into a closing bracket, after an opening ASCII bracket, into a narrow gaiji
// (or the end of the text).
inline bool doubleByteKeepsRun(const PairKinds& kinds, const std::uint8_t* text, std::int32_t p) {
    const std::uint8_t* next = text + p + 1;
    const std::uint8_t previous = p > 0 ? text[p - 1] : 0;
    return (sjisPairKind(kinds, next[0], next[1]) & kClosingBracket) != 0 || isInList(previous, kOpeningBefore) ||
           source::gaijiLeadOf(next[0]) == source::GaijiLead::narrow || next[0] == 0;
}
// Whether the pair at text is "★" or "《", which end a reference.
bool endsReference(const std::uint8_t* text);
// Whether the JIS code (row byte high) is one of the FullWidthTable codes.
bool isFullWidthTableCode(std::uint16_t code);

// Shift_JIS of "⇒", which opens a reference under -l, and of "～", which
// opens an enclosed letter label under -e.
inline constexpr std::uint8_t kArrowLead = 0x81;
inline constexpr std::uint8_t kArrowTrail = 0xCB;
inline constexpr std::uint8_t kWaveDashLead = 0x81;
inline constexpr std::uint8_t kWaveDashTrail = 0x60;

// Whether the Shift_JIS pair is converted as a plain character: no arrow
// under -l, no wave dash of a label under -e, no -h.
inline bool isPlainPair(const run::RunSettings& settings, const std::uint8_t* pair) {
    if (settings.halfWidthAlnum) return false;
    if (settings.makeLinks && pair[0] == kArrowLead && pair[1] == kArrowTrail) return false;
    return !(settings.enclosedAsGaiji && pair[0] == kWaveDashLead && pair[1] == kWaveDashTrail);
}

// Converts a Shift_JIS pair in place to its JIS code and returns it. A
// damaged pair (a trail byte out of range, a user-defined lead byte) is no
// JIS X 0208 code; written as it is it could hold an escape byte: it becomes
// the geta mark. The code is worked out in registers and stored once, so
// that the caller may write it out of registers too.
inline std::uint16_t pairToJis(std::uint8_t* pair) {
    std::uint8_t row = pair[0];
    std::uint8_t cell = pair[1];
    charset::sjisCharToJis(row, cell);
    std::uint16_t code = static_cast<std::uint16_t>((row << 8) | cell);
    if (!charset::isJisCode(code)) code = charset::kGetaMark;
    pair[0] = static_cast<std::uint8_t>(code >> 8);
    pair[1] = static_cast<std::uint8_t>(code & 0xFF);
    return code;
}

// b at p is a Shift_JIS lead byte in double-byte mode. Converts the pair in
// place; under -l an arrow opens a reference, under -e an enclosed letter
// label becomes its gaiji (or its framed text).
std::int32_t convertDoubleByteChar(EntryConversion& c, std::int32_t p);
// b at p is a gaiji lead (source::gaijiLeadOf) in double-byte mode.
std::int32_t convertGaijiPair(EntryConversion& c, std::int32_t p);
// The code (row byte high) of a gaiji-mode pair whose first byte is not
// kLeaveRun.
std::uint16_t gaijiModeCode(std::uint8_t b1, std::uint8_t b2);
// Any byte that no earlier step took: a character of single-byte meaning.
std::int32_t convertSingleByte(EntryConversion& c, std::int32_t p);
// b at p is a long vowel (source::Control::longVowel) under -m or -M.
std::int32_t convertLongVowel(EntryConversion& c, std::int32_t p);
// b at p is a hyphen or a vertical bar under -e: a part-of-speech label, the
// pronoun sequence, or else an ordinary character.
std::int32_t convertLabel(EntryConversion& c, std::int32_t p);

}  // namespace lexoconv::body