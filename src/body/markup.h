// Character and markup translation of the entry converter: Shift_JIS
// characters, gaiji pairs, the pairs of gaiji mode, single-byte characters,
// vowels with a length mark, part-of-speech labels and enclosed letters.
// Each operation reads the text at p, updates the entry's state, writes
// through the output primitives and returns the number of bytes consumed.
#pragma once

#include <cstdint>

#include "body/converter_state.h"

namespace body {

// A part-of-speech or enclosed-letter label: its text (UTF-8 here, compared
// with the source as Shift_JIS) and the full-width gaiji codes written for
// it. A part-of-speech label takes one code per character; an enclosed letter,
// a full-width letter between two wave dashes, one code for the framed letter.
struct LabelDefinition {
    const char* label;
    std::uint16_t codes[3];
    int codeCount;
};
inline constexpr int kPartOfSpeechCount = 30;
inline constexpr int kEnclosedLetterCount = 4;
// PartOfSpeechLabels and EnclosedLetterLabels, each in the order searched.
extern const LabelDefinition kPartOfSpeechDefinitions[kPartOfSpeechCount];
extern const LabelDefinition kEnclosedLetterDefinitions[kEnclosedLetterCount];

// Kinds of a Shift_JIS character for line breaking, as bits.
inline constexpr std::uint8_t kOpeningBracket = 1;
inline constexpr std::uint8_t kClosingBracket = 2;
inline constexpr std::uint8_t kClosingPunctuation = 4;

// The kinds (bits above) of the Shift_JIS pair lead, trail; 0 for none.
std::uint8_t sjisPairKind(std::uint8_t lead, std::uint8_t trail);
// Whether the pair at text is "★" or "《", which end a reference.
bool endsReference(const std::uint8_t* text);
// Whether the JIS code (row byte high) is one of the FullWidthTable codes.
bool isFullWidthTableCode(std::uint16_t code);

// b at p is a Shift_JIS lead byte in double-byte mode. Converts the pair in
// place; under -l an arrow opens a reference, under -e an enclosed letter
// label becomes its gaiji.
std::int32_t convertDoubleByteChar(EntryConversion& c, std::int32_t p);
// b at p is 0xA1, 0xA2, 0xB2, 0xB3 or 0xA5 in double-byte mode.
std::int32_t convertGaijiPair(EntryConversion& c, std::int32_t p);
// The code (row byte high) of a gaiji-mode pair whose first byte is not 0xFF.
std::uint16_t gaijiModeCode(std::uint8_t b1, std::uint8_t b2);
// Any byte that no earlier step took: a character of single-byte meaning.
std::int32_t convertSingleByte(EntryConversion& c, std::int32_t p);
// b at p is an ASCII letter or digit: the same as convertSingleByte on it, on
// the letters and digits after it and on one blank after them, up to the
// heading end or the text end.
std::int32_t convertLetterRun(EntryConversion& c, std::int32_t p);
// b at p is 0xD2 to 0xD7 under -m or -M.
std::int32_t convertLongVowel(EntryConversion& c, std::int32_t p);
// b at p is a hyphen or a vertical bar under -e: a part-of-speech label, the
// pronoun sequence, or else an ordinary character.
std::int32_t convertLabel(EntryConversion& c, std::int32_t p);

}  // namespace body
