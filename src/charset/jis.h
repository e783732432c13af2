// Shift_JIS to JIS X 0208 conversion, the Shift_JIS lead-byte test, the
// full-width forms of printable ASCII, code-list search and the bold variants
// of narrow gaiji. Pure byte arithmetic over caller-owned buffers.
//
// Fills the process-wide FullWidthTable (initFullWidthTable, once at
// start-up); every other function here is stateless.
//
// A JIS code is two bytes, row byte first; as a 16-bit value the row byte is
// the high half (0x2341 is the bytes 23 41). JIS X 0208 characters have both
// bytes in 0x21-0x7E; the book's narrow gaiji use the same 94-cell rows with
// row bytes from 0xA1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace charset {

// The geta mark 〓 (JIS 0x222E): what a byte without a mapping becomes.
inline constexpr std::uint16_t kGetaMark = 0x222E;

// ---- FullWidthTable ------------------------------------------------------------
// 95 two-byte entries and one zero byte (191 bytes): entry i is the full-width
// form of the ASCII character 0x20 + i. Shift_JIS until initFullWidthTable
// runs, JIS X 0208 codes (row byte first) for the rest of the process; as a
// zero-terminated code list it can be searched with findCode.
inline constexpr int kFullWidthEntryCount = 95;
inline constexpr std::uint8_t kFirstPrintable = 0x20;
inline constexpr std::uint8_t kLastPrintable = 0x7E;
using FullWidthTable = std::array<std::uint8_t, 2 * kFullWidthEntryCount + 1>;
extern FullWidthTable fullWidthTable;

// Converts the FullWidthTable from Shift_JIS to JIS in place. Only the first
// call converts: a second conversion would corrupt the JIS codes.
void initFullWidthTable();

// The FullWidthTable entry of a printable ASCII byte x (0x20-0x7E) as a JIS
// code; any other byte gives kGetaMark, never a read outside the table.
// Inline: the index conversion and the body text call it for every byte.
inline std::uint16_t fullWidthCode(std::uint8_t x) {
    if (x < kFirstPrintable || x > kLastPrintable) return kGetaMark;
    const std::uint8_t* entry = fullWidthTable.data() + 2 * (x - kFirstPrintable);
    return static_cast<std::uint16_t>((entry[0] << 8) | entry[1]);
}

// ---- Shift_JIS -------------------------------------------------------------------

// Overwrites a Shift_JIS pair with its JIS code: the row byte replaces lead,
// the cell byte replaces trail. Any pair is transformed, valid or not.
inline void sjisCharToJis(std::uint8_t& lead, std::uint8_t& trail) {
    const unsigned l = lead;
    const unsigned t = trail;
    unsigned row;
    if (l <= 0x9F) {
        row = t < 0x9F ? 2 * l + 0x1F : 2 * l + 0x20;
    } else {
        row = t < 0x9F ? 2 * l + 0x9F : 2 * l + 0xA0;
    }
    unsigned cell;
    if (t < 0x7F) {
        cell = t - 0x1F;
    } else if (t < 0x9F) {
        cell = t - 0x20;
    } else {
        cell = t - 0x7E;
    }
    lead = static_cast<std::uint8_t>(row);
    trail = static_cast<std::uint8_t>(cell);
}
// The same on a 16-bit value (lead byte in the high half).
std::uint16_t sjisCharToJis(std::uint16_t sjisCode);

// True for 0x81-0x9F and 0xE0-0xFC.
inline bool isSjisLeadByte(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether a converted pair is a JIS X 0208 code (both bytes 0x21-0x7E). A
// damaged pair converts to anything, an escape byte 0x1F among others; such
// a pair is written as kGetaMark instead.
inline bool isJisCode(std::uint16_t code) {
    const unsigned row = code >> 8;
    const unsigned cell = code & 0xFFu;
    return row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E;
}

// Converts, in place, a zero-terminated text made only of double-byte
// characters. A lone byte before the terminator is left as it is, so the
// terminator itself is never converted.
void sjisTextToJis(std::uint8_t* text);

// Converts a zero-terminated text of printable ASCII and Shift_JIS pairs into
// full-width JIS codes, two bytes per character, then one zero byte; returns
// the number of bytes written before that zero. dest needs room for twice the
// source length plus one. A byte that is neither printable ASCII nor a lead
// byte, a lead byte cut off by the terminator, and a pair whose code would
// hold a zero byte each become the geta mark; the output never holds a zero
// before its terminator and the source is never read past its terminator.
std::size_t mixedTextToJis(std::uint8_t* dest, const std::uint8_t* src);
std::size_t mixedTextToJis(std::uint8_t* dest, const char* src);

// Searches a list of two-byte codes for code (two bytes). The list ends at a
// unit whose first byte is zero (its second byte is not read, so a list may
// end in a single zero byte) or after a unit whose second byte is zero; a unit
// is compared with code before its second byte is taken as the end. Returns
// the first matching unit, or nullptr.
const std::uint8_t* findCode(const std::uint8_t* list, const std::uint8_t* code);

// Moves a narrow gaiji code (two bytes, row first) in place to its bold
// variant, 153 codes further on: gaiji i becomes gaiji i + 153.
void boldGaijiCode(std::uint8_t* code);
// The same on a 16-bit value.
std::uint16_t boldGaijiCode(std::uint16_t code);

}  // namespace charset
