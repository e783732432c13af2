// The markup of the source's texts: every byte of a body record's text
// (vodiriNN.dat) and of a headword index text that is no character, with
// what it means, named here once. The entry converter acts on these
// meanings, its letter run derives from them the bytes it may take itself,
// and the headword encoding and the link hooks read the mode switches.
// Fills no process-wide table.
//
// A text is read in one of three modes; every text starts in single-byte mode.
//   single-byte  one byte per character or control byte (kControlBytes)
//   double-byte  entered by kEnterDoubleByte: Shift_JIS pairs, and gaiji
//                codes known by their first byte (gaijiLeadOf); any other
//                byte has its single-byte meaning
//   gaiji        entered by kEnterGaiji in single-byte mode (body text only):
//                every pair numbers a full-width gaiji
// The last two end at a two-byte unit that begins with kLeaveRun; its second
// byte carries nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lexoconv::source {

// ---- Control bytes -----------------------------------------------------------------

// What a byte of single-byte text means when it is no character.
enum class Control : std::uint8_t {
    none,              // a character
    newline,           // the line ends (in every mode)
    dropped,           // stands for nothing
    beginRaised,       // a raised run begins; "(" may follow, then "/" makes it lowered
    endRaised,         // the raised or lowered run ends; a ")" right before it is dropped
    toggleSuppressed,  // suppressed text (its single-byte characters dropped) begins or ends
    beginSuppressed,
    endSuppressed,
    longVowel,         // a vowel with a length mark (ControlByte::vowel)
    endGerman,         // German text ends; romanised text follows
    beginGerman,
    endBold,           // the four decorations, in this order (see isDecoration)
    beginBold,
    beginItalic,
    endDecoration,     // ends bold or italic, whichever is open
    enterDoubleByte,
    enterGaiji,
    labelMark,         // may enclose a part-of-speech label: mark, a double-byte run of it, mark
    tag,               // may open a tag (kTags)
};

constexpr bool isDecoration(Control control) {
    return control >= Control::endBold && control <= Control::endDecoration;
}
// 0 to 3 for the decorations, in their order above.
constexpr int decorationIndex(Control control) {
    return static_cast<int>(control) - static_cast<int>(Control::endBold);
}
inline constexpr int kDecorationCount = 4;

// The bytes that the converter and the hooks compare with as they stand.
inline constexpr std::uint8_t kNewline = 0x0A;
inline constexpr std::uint8_t kBeginRaised = 0xC7;
inline constexpr std::uint8_t kEndRaised = 0xC8;
inline constexpr std::uint8_t kEnterDoubleByte = 0xFE;
inline constexpr std::uint8_t kEnterGaiji = 0xFF;
// The same byte, read as the first of a unit in double-byte or gaiji text:
// the unit returns to single-byte text.
inline constexpr std::uint8_t kLeaveRun = kEnterGaiji;

struct ControlByte {
    std::uint8_t byte;
    Control control;
    char vowel = 0;  // the plain vowel of a longVowel
};

// Every control byte of single-byte text. Bytes 0xC9, 0xCA and 0xCC to 0xD1
// are characters; 0xD2 to 0xD7 are characters too unless long vowels are
// converted (-m, -M), and the label marks and the tag's "<" are characters
// when no label or tag follows.
inline constexpr ControlByte kControlBytes[] = {
    {kNewline, Control::newline},
    {0x10, Control::dropped},
    {kBeginRaised, Control::beginRaised},
    {kEndRaised, Control::endRaised},
    {0xCB, Control::toggleSuppressed},
    {0xD2, Control::longVowel, 'o'},
    {0xD3, Control::longVowel, 'a'},
    {0xD4, Control::longVowel, 'i'},
    {0xD5, Control::longVowel, 'u'},
    {0xD6, Control::longVowel, 'e'},
    {0xD7, Control::longVowel, 'o'},
    {0xD8, Control::endBold},
    {0xD9, Control::endGerman},
    {0xDA, Control::beginGerman},
    {0xDB, Control::dropped},
    {0xDC, Control::beginBold},
    {0xDD, Control::beginBold},
    {0xDE, Control::beginItalic},
    {0xDF, Control::endDecoration},
    {0xFB, Control::beginSuppressed},
    {0xFC, Control::endSuppressed},
    {0xFD, Control::dropped},
    {kEnterDoubleByte, Control::enterDoubleByte},
    {kEnterGaiji, Control::enterGaiji},
    {'-', Control::labelMark},
    {'|', Control::labelMark},
    {'<', Control::tag},
};

constexpr bool eachControlByteOnce() {
    for (const ControlByte& row : kControlBytes) {
        int rows = 0;
        for (const ControlByte& other : kControlBytes) rows += other.byte == row.byte ? 1 : 0;
        if (rows != 1) return false;
    }
    return true;
}
static_assert(eachControlByteOnce());

// kControlBytes by byte; every other byte is a character.
inline constexpr std::array<ControlByte, 256> kControlByByte = [] {
    std::array<ControlByte, 256> table{};
    for (int b = 0; b < 256; ++b) table[static_cast<std::size_t>(b)] = {static_cast<std::uint8_t>(b), Control::none};
    for (const ControlByte& row : kControlBytes) table[row.byte] = row;
    return table;
}();

constexpr Control controlOf(std::uint8_t b) { return kControlByByte[b].control; }
// The plain vowel of a long vowel byte (0xD2 to 0xD7).
constexpr char longVowelOf(std::uint8_t b) { return kControlByByte[b].vowel; }

// The bytes that stand for nothing: characters without a code that vanish
// without a trace, where any other byte without a code is an undefined
// character.
constexpr bool isSilentByte(std::uint8_t b) { return b == 0x00 || b == 0x07 || b == 0xF0; }

// ---- Tags --------------------------------------------------------------------------

enum class Tag : std::uint8_t { beginSmallCaps, endSmallCaps, beginSubscript, endSubscript };

struct TagText {
    const char* text;
    std::uint8_t length;
    Tag tag;
};

// The tags of body text, tested in this order at a "<". The small capitals
// of "<SC>" are not marked in the book (the tags vanish); "<R>" is a
// subscript.
inline constexpr TagText kTags[] = {
    {"<SC>", 4, Tag::beginSmallCaps},
    {"</SC>", 5, Tag::endSmallCaps},
    {"<R>", 3, Tag::beginSubscript},
    {"</R>", 4, Tag::endSubscript},
};

// ---- Double-byte text --------------------------------------------------------------

// What the first byte of a unit of double-byte text means besides a Shift_JIS
// lead byte (a character) and kLeaveRun.
enum class GaijiLead : std::uint8_t {
    none,       // a byte of single-byte meaning
    narrow,     // the row byte of a narrow gaiji code; the pair is the code
    fullWidth,  // the row byte of a full-width gaiji code; the pair is the code
    middleDot,  // a byte on its own: the half-width middle dot, shown as a narrow gaiji
};

inline constexpr std::uint8_t kFirstNarrowGaijiRow = 0xA1;
inline constexpr std::uint8_t kLastNarrowGaijiRow = 0xA2;
inline constexpr std::uint8_t kMiddleDotByte = 0xA5;
inline constexpr std::uint8_t kFirstFullWidthGaijiRow = 0xB2;
inline constexpr std::uint8_t kLastFullWidthGaijiRow = 0xB3;

constexpr GaijiLead gaijiLeadOf(std::uint8_t b) {
    if (b >= kFirstNarrowGaijiRow && b <= kLastNarrowGaijiRow) return GaijiLead::narrow;
    if (b >= kFirstFullWidthGaijiRow && b <= kLastFullWidthGaijiRow) return GaijiLead::fullWidth;
    if (b == kMiddleDotByte) return GaijiLead::middleDot;
    return GaijiLead::none;
}

}  // namespace lexoconv::source