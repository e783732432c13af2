// The escape sequences of the book's text: every control sequence that
// HONMON's text holds, as one table, and the one emit function of each. The
// only home of these bytes: the entry converter, the body pass, the index
// conversion's candidate list and the headword encoding all write them from
// here. A sequence is 0x1F, a code byte and, for a few, parameters:
//
//   sequence           bytes                      meaning in the book
//   beginText          1F 02                      start of the body text
//   endText            1F 03                      end of the body text
//   beginNarrow        1F 04                      following characters half-width
//   endNarrow          1F 05                      end of half-width display
//   beginSubscript     1F 06
//   endSubscript       1F 07
//   setIndent          1F 09, level (BE16)        indentation of the lines that follow
//   newline            1F 0A                      line break
//   beginSuperscript   1F 0E
//   endSuperscript     1F 0F
//   beginNoBreak       1F 10                      no line break up to endNoBreak
//   endNoBreak         1F 11
//   keywordMark        1F 41 01 91 1F 61          begin keyword (01 91), end keyword
//   beginReference     1F 42                      start of a cross-reference
//   endReference       1F 62, block (BCD 8 digits), offset (BCD 4 digits)
//   beginBold          1F E0 00 03                begin decoration, type 3
//   beginItalic        1F E0 00 01                begin decoration, type 1
//   endDecoration      1F E1                      ends the open decoration
#pragma once

#include <array>
#include <cstdint>

#include "book/block_file.h"
#include "book/byte_order.h"

namespace lexoconv::body {

inline constexpr std::uint8_t kEscapeByte = 0x1F;

enum class Escape : std::uint8_t {
    beginText,
    endText,
    beginNarrow,
    endNarrow,
    beginSubscript,
    endSubscript,
    setIndent,  // the two bytes before the level
    newline,
    beginSuperscript,
    endSuperscript,
    beginNoBreak,
    endNoBreak,
    keywordMark,
    beginReference,
    endReference,  // the two bytes before the position
    beginBold,
    beginItalic,
    endDecoration,
};

struct EscapeSequence {
    std::uint8_t length;
    std::array<std::uint8_t, 6> bytes;
};

// Indexed by Escape; the parameters of setIndent and endReference follow
// their two fixed bytes.
inline constexpr EscapeSequence kEscapeTable[] = {
    {2, {0x1F, 0x02}},                          // beginText
    {2, {0x1F, 0x03}},                          // endText
    {2, {0x1F, 0x04}},                          // beginNarrow
    {2, {0x1F, 0x05}},                          // endNarrow
    {2, {0x1F, 0x06}},                          // beginSubscript
    {2, {0x1F, 0x07}},                          // endSubscript
    {2, {0x1F, 0x09}},                          // setIndent
    {2, {0x1F, 0x0A}},                          // newline
    {2, {0x1F, 0x0E}},                          // beginSuperscript
    {2, {0x1F, 0x0F}},                          // endSuperscript
    {2, {0x1F, 0x10}},                          // beginNoBreak
    {2, {0x1F, 0x11}},                          // endNoBreak
    {6, {0x1F, 0x41, 0x01, 0x91, 0x1F, 0x61}},  // keywordMark
    {2, {0x1F, 0x42}},                          // beginReference
    {2, {0x1F, 0x62}},                          // endReference
    {4, {0x1F, 0xE0, 0x00, 0x03}},              // beginBold
    {4, {0x1F, 0xE0, 0x00, 0x01}},              // beginItalic
    {2, {0x1F, 0xE1}},                          // endDecoration
};
static_assert(sizeof(kEscapeTable) / sizeof(kEscapeTable[0]) ==
              static_cast<std::size_t>(Escape::endDecoration) + 1);

// The converter's indent levels: the heading line and the body lines.
inline constexpr std::uint16_t kHeadingIndent = 1;
inline constexpr std::uint16_t kBodyIndent = 2;
// Length of an end reference with its position: 1F 62, 4 + 2 BCD bytes.
inline constexpr int kReferenceEndSize = 8;

inline void writeEscape(book::OutputFile& out, Escape escape) {
    const EscapeSequence& sequence = kEscapeTable[static_cast<std::size_t>(escape)];
    book::writeBytes(out, sequence.bytes.data(), sequence.length);
}

inline void beginText(book::OutputFile& out) { writeEscape(out, Escape::beginText); }
inline void endText(book::OutputFile& out) { writeEscape(out, Escape::endText); }
inline void beginNarrow(book::OutputFile& out) { writeEscape(out, Escape::beginNarrow); }
inline void endNarrow(book::OutputFile& out) { writeEscape(out, Escape::endNarrow); }
inline void beginSubscript(book::OutputFile& out) { writeEscape(out, Escape::beginSubscript); }
inline void endSubscript(book::OutputFile& out) { writeEscape(out, Escape::endSubscript); }
inline void writeNewline(book::OutputFile& out) { writeEscape(out, Escape::newline); }
inline void beginSuperscript(book::OutputFile& out) { writeEscape(out, Escape::beginSuperscript); }
inline void endSuperscript(book::OutputFile& out) { writeEscape(out, Escape::endSuperscript); }
inline void writeKeywordMark(book::OutputFile& out) { writeEscape(out, Escape::keywordMark); }
inline void beginReference(book::OutputFile& out) { writeEscape(out, Escape::beginReference); }
inline void beginBold(book::OutputFile& out) { writeEscape(out, Escape::beginBold); }
inline void beginItalic(book::OutputFile& out) { writeEscape(out, Escape::beginItalic); }
inline void endDecoration(book::OutputFile& out) { writeEscape(out, Escape::endDecoration); }

// The raw no-break sequences; the converter reaches them through its own
// beginNoBreak/endNoBreak, which leave them out under -w.
inline void writeBeginNoBreak(book::OutputFile& out) { writeEscape(out, Escape::beginNoBreak); }
inline void writeEndNoBreak(book::OutputFile& out) { writeEscape(out, Escape::endNoBreak); }

// 1F 09 and the level, big-endian.
inline void setIndent(book::OutputFile& out, std::uint16_t level) {
    const EscapeSequence& sequence = kEscapeTable[static_cast<std::size_t>(Escape::setIndent)];
    std::uint8_t bytes[4] = {sequence.bytes[0], sequence.bytes[1]};
    book::putBE16(bytes + 2, level);
    book::writeBytes(out, bytes, sizeof bytes);
}

// 1F 62 and the target position: 8 BCD digits of block, 4 of offset (8 bytes).
using ReferenceEnd = std::array<std::uint8_t, kReferenceEndSize>;

inline ReferenceEnd referenceEnd(std::uint32_t block, std::uint16_t offset) {
    const EscapeSequence& sequence = kEscapeTable[static_cast<std::size_t>(Escape::endReference)];
    std::array<std::uint8_t, 4> blockDigits = book::bcd8(block);
    std::array<std::uint8_t, 2> offsetDigits = book::bcd4(offset);
    return {sequence.bytes[0], sequence.bytes[1], blockDigits[0],  blockDigits[1],
            blockDigits[2],    blockDigits[3],    offsetDigits[0], offsetDigits[1]};
}

inline void writeReferenceEnd(book::OutputFile& out, std::uint32_t block, std::uint16_t offset) {
    ReferenceEnd bytes = referenceEnd(block, offset);
    book::writeBytes(out, bytes.data(), bytes.size());
}

}  // namespace lexoconv::body