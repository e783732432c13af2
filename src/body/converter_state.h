// The state of one entry's conversion and the output primitives that the
// entry converter and the character translation share. Nothing here outlives
// one call of convertEntry; the text is read from the record's buffer.
#pragma once

#include <array>
#include <cstdint>

#include "body/conversion_log.h"
#include "body/escape.h"
#include "source/source_record.h"
#include "book/block_file.h"
#include "charset/jis.h"
#include "run/settings.h"

namespace lexoconv::body {

// Single-byte mode: one byte per character or control byte, output narrow.
// Double-byte mode (after 0xFE): Shift_JIS and gaiji pairs, output full-width.
// Gaiji mode (after 0xFF in single-byte mode): pairs that number full-width
// gaiji. Both of the latter end at a two-byte unit beginning with 0xFF.
enum class SourceMode : std::uint8_t { singleByte, doubleByte, gaiji };

// Created afresh for every entry; the initial values are those of the
// entry's first byte.
struct ConverterState {
    SourceMode mode = SourceMode::singleByte;
    bool inHeading = true;
    bool boldOpen = false;
    bool italicOpen = false;
    bool subscriptOpen = false;   // the run opened by 0xC7 is a subscript
    bool suppressed = false;      // single-byte characters and long vowels dropped
    bool droppingGerman = false;  // -G, between 0xDA and 0xD9
    bool droppingRomaji = false;  // -R, from 0xD9 to the end of the entry
    bool noBreakOpen = false;
    bool linkPending = false;     // a begin reference waits for its end (-l)
    bool skipLeadingPunctuation = false;  // from the heading end to the body's first character
    bool atLineStart = false;     // read by the rule of -r
    // The position just after the last 0xC8 control byte, which ends a raised
    // or lowered run; a pending reference ends there. The second byte of a
    // two-byte unit that happens to be 0xC8 (な is 82 C8) never counts.
    std::int32_t raisedRunEnd = -1;
};

// One entry's conversion: the text with its lengths, the state, the stream
// and the run's options. text[i] may be read for i up to length + 14, which
// the record buffer keeps zero; the previous byte of position 0 is 0.
struct EntryConversion {
    source::SourceRecord& record;
    std::uint8_t* text;
    std::int32_t length;         // n
    std::int32_t headingLength;  // h; the heading end happens only at p == h
    ConverterState state;
    book::OutputFile& out;
    const run::RunSettings& settings;
    ConversionLog& log;
};

inline std::uint8_t previousByte(const EntryConversion& c, std::int32_t p) {
    return p > 0 ? c.text[p - 1] : 0;
}

// The lists of ASCII characters that single bytes are tested against, as
// bits of one table. The byte 0 is in every list: a zero past the text
// counts as any listed character.
enum AsciiList : std::uint8_t {
    kOpensNoBreak = 1,          // letters, digits and ( { [ < | - ' "
    kLeadingPunctuation = 2,    // blank , . : (dropped at the start of the body)
    kEndsReference = 4,         // . ; , | blank newline
    kClosingAfterRun = 8,       // ) } ] > after a double-byte run
    kPunctuationAfterRun = 16,  // . , ; : blank after a double-byte run
    kOpeningBefore = 32,        // ( { [ < before 0xFE
};

constexpr std::array<std::uint8_t, 256> makeAsciiLists() {
    std::array<std::uint8_t, 256> lists{};
    auto add = [&lists](const char* members, std::uint8_t list) {
        for (; *members != '\0'; ++members) lists[static_cast<std::uint8_t>(*members)] |= list;
    };
    for (int b = '0'; b <= '9'; ++b) lists[b] |= kOpensNoBreak;
    for (int b = 'A'; b <= 'Z'; ++b) lists[b] |= kOpensNoBreak;
    for (int b = 'a'; b <= 'z'; ++b) lists[b] |= kOpensNoBreak;
    add("({[<|-'\"", kOpensNoBreak);
    add(" ,.:", kLeadingPunctuation);
    add(".;,| \n", kEndsReference);
    add(")}]>", kClosingAfterRun);
    add(".,;: ", kPunctuationAfterRun);
    add("({[<", kOpeningBefore);
    lists[0] = 0xFF;
    return lists;
}
inline constexpr std::array<std::uint8_t, 256> kAsciiLists = makeAsciiLists();

inline bool isInList(std::uint8_t b, AsciiList list) { return (kAsciiLists[b] & list) != 0; }

constexpr bool isAsciiLetterOrDigit(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// ---- Output primitives ------------------------------------------------------

// Two bytes as they stand, row byte first.
inline void writeCode(EntryConversion& c, const std::uint8_t* code) {
    book::writeBytes(c.out, code, 2);
}
inline void writeCode(EntryConversion& c, std::uint16_t code) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code >> 8),
                             static_cast<std::uint8_t>(code & 0xFF)};
    book::writeBytes(c.out, bytes, 2);
}

// The full-width JIS code of a printable ASCII byte (0x20-0x7E), straight
// from the FullWidthTable.
inline void writeFullWidth(EntryConversion& c, std::uint8_t x) {
    writeCode(c, charset::kFullWidthTable.data() + 2 * (x - charset::kFirstPrintable));
}

// Under -w the run decisions are taken all the same; only the bytes go.
inline void beginNoBreak(EntryConversion& c) {
    if (!c.settings.noWordWrap) writeBeginNoBreak(c.out);
}
inline void endNoBreak(EntryConversion& c) {
    if (!c.settings.noWordWrap) writeEndNoBreak(c.out);
}

// Opens a run when none is open.
inline void openNoBreakRun(EntryConversion& c) {
    if (!c.state.noBreakOpen) {
        beginNoBreak(c);
        c.state.noBreakOpen = true;
    }
}
// Closes the open run, if any.
inline void closeNoBreakRun(EntryConversion& c) {
    if (c.state.noBreakOpen) {
        endNoBreak(c);
        c.state.noBreakOpen = false;
    }
}

}  // namespace lexoconv::body