// Shift_JIS to JIS X 0208 conversion, the Shift_JIS lead-byte test, the
// full-width forms of printable ASCII, code-list search and the bold variants
// of narrow gaiji. Pure byte arithmetic over caller-owned buffers.
//
// Holds the FullWidthTable, a constant that the compiler converts from its
// Shift_JIS definition; fills no table at run time, and nothing here keeps
// state.
//
// A JIS code is two bytes, row byte first; as a 16-bit value the row byte is
// the high half (0x2341 is the bytes 23 41). JIS X 0208 characters have both
// bytes in 0x21-0x7E; the book's narrow gaiji use the same 94-cell rows with
// row bytes from 0xA1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lexoconv::charset {

// The geta mark 〓 (JIS 0x222E): what a byte without a mapping becomes.
inline constexpr std::uint16_t kGetaMark = 0x222E;

// ---- Shift_JIS -------------------------------------------------------------------

// Overwrites a Shift_JIS pair with its JIS code: the row byte replaces lead,
// the cell byte replaces trail. Any pair is transformed, valid or not.
constexpr void sjisCharToJis(std::uint8_t& lead, std::uint8_t& trail) {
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
constexpr std::uint16_t sjisCharToJis(std::uint16_t sjisCode) {
    auto lead = static_cast<std::uint8_t>(sjisCode >> 8);
    auto trail = static_cast<std::uint8_t>(sjisCode);
    sjisCharToJis(lead, trail);
    return static_cast<std::uint16_t>((lead << 8) | trail);
}

// True for 0x81-0x9F and 0xE0-0xFC.
constexpr bool isSjisLeadByte(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Whether a converted pair is a JIS X 0208 code (both bytes 0x21-0x7E). A
// damaged pair converts to anything, an escape byte 0x1F among others; such
// a pair is written as kGetaMark instead.
constexpr bool isJisCode(std::uint16_t code) {
    const unsigned row = code >> 8;
    const unsigned cell = code & 0xFFu;
    return row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E;
}

// Converts, in place, a zero-terminated text made only of double-byte
// characters. A lone byte before the terminator is left as it is, so the
// terminator itself is never converted.
constexpr void sjisTextToJis(std::uint8_t* text) {
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    for (std::size_t i = 0; i + 1 < n; i += 2) sjisCharToJis(text[i], text[i + 1]);
}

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

// ---- FullWidthTable ------------------------------------------------------------
// 95 two-byte entries and one zero byte (191 bytes): entry i is the full-width
// form of the ASCII character 0x20 + i, as a JIS X 0208 code (row byte first);
// as a zero-terminated code list it can be searched with findCode.
inline constexpr int kFullWidthEntryCount = 95;
inline constexpr std::uint8_t kFirstPrintable = 0x20;
inline constexpr std::uint8_t kLastPrintable = 0x7E;
using FullWidthTable = std::array<std::uint8_t, 2 * kFullWidthEntryCount + 1>;

// The table's definition: each pair is the Shift_JIS full-width form of ASCII
// 0x20 + i, spelt as bytes so that it never depends on a converter's mapping.
inline constexpr FullWidthTable kFullWidthSjis = {
    0x81, 0x40,  // 0x20 space -> ideographic space
    0x81, 0x49,  // 0x21 ！
    0x81, 0x68,  // 0x22 ” (right double quotation mark)
    0x81, 0x94,  // 0x23 ＃
    0x81, 0x90,  // 0x24 ＄
    0x81, 0x93,  // 0x25 ％
    0x81, 0x95,  // 0x26 ＆
    0x81, 0x66,  // 0x27 ’ (right single quotation mark)
    0x81, 0x69,  // 0x28 （
    0x81, 0x6A,  // 0x29 ）
    0x81, 0x96,  // 0x2A ＊
    0x81, 0x7B,  // 0x2B ＋
    0x81, 0x43,  // 0x2C ，
    0x81, 0x7C,  // 0x2D − (minus sign)
    0x81, 0x44,  // 0x2E ．
    0x81, 0x5E,  // 0x2F ／
    0x82, 0x4F,  // 0x30 ０
    0x82, 0x50,  // 0x31 １
    0x82, 0x51,  // 0x32 ２
    0x82, 0x52,  // 0x33 ３
    0x82, 0x53,  // 0x34 ４
    0x82, 0x54,  // 0x35 ５
    0x82, 0x55,  // 0x36 ６
    0x82, 0x56,  // 0x37 ７
    0x82, 0x57,  // 0x38 ８
    0x82, 0x58,  // 0x39 ９
    0x81, 0x46,  // 0x3A ：
    0x81, 0x47,  // 0x3B ；
    0x81, 0x83,  // 0x3C ＜
    0x81, 0x81,  // 0x3D ＝
    0x81, 0x84,  // 0x3E ＞
    0x81, 0x48,  // 0x3F ？
    0x81, 0x97,  // 0x40 ＠
    0x82, 0x60,  // 0x41 Ａ
    0x82, 0x61,  // 0x42 Ｂ
    0x82, 0x62,  // 0x43 Ｃ
    0x82, 0x63,  // 0x44 Ｄ
    0x82, 0x64,  // 0x45 Ｅ
    0x82, 0x65,  // 0x46 Ｆ
    0x82, 0x66,  // 0x47 Ｇ
    0x82, 0x67,  // 0x48 Ｈ
    0x82, 0x68,  // 0x49 Ｉ
    0x82, 0x69,  // 0x4A Ｊ
    0x82, 0x6A,  // 0x4B Ｋ
    0x82, 0x6B,  // 0x4C Ｌ
    0x82, 0x6C,  // 0x4D Ｍ
    0x82, 0x6D,  // 0x4E Ｎ
    0x82, 0x6E,  // 0x4F Ｏ
    0x82, 0x6F,  // 0x50 Ｐ
    0x82, 0x70,  // 0x51 Ｑ
    0x82, 0x71,  // 0x52 Ｒ
    0x82, 0x72,  // 0x53 Ｓ
    0x82, 0x73,  // 0x54 Ｔ
    0x82, 0x74,  // 0x55 Ｕ
    0x82, 0x75,  // 0x56 Ｖ
    0x82, 0x76,  // 0x57 Ｗ
    0x82, 0x77,  // 0x58 Ｘ
    0x82, 0x78,  // 0x59 Ｙ
    0x82, 0x79,  // 0x5A Ｚ
    0x81, 0x6D,  // 0x5B ［
    0x81, 0x8F,  // 0x5C ￥ (yen sign, not the backslash)
    0x81, 0x6E,  // 0x5D ］
    0x81, 0x4F,  // 0x5E ＾
    0x81, 0x51,  // 0x5F ＿
    0x81, 0x65,  // 0x60 ‘ (left single quotation mark)
    0x82, 0x81,  // 0x61 ａ
    0x82, 0x82,  // 0x62 ｂ
    0x82, 0x83,  // 0x63 ｃ
    0x82, 0x84,  // 0x64 ｄ
    0x82, 0x85,  // 0x65 ｅ
    0x82, 0x86,  // 0x66 ｆ
    0x82, 0x87,  // 0x67 ｇ
    0x82, 0x88,  // 0x68 ｈ
    0x82, 0x89,  // 0x69 ｉ
    0x82, 0x8A,  // 0x6A ｊ
    0x82, 0x8B,  // 0x6B ｋ
    0x82, 0x8C,  // 0x6C ｌ
    0x82, 0x8D,  // 0x6D ｍ
    0x82, 0x8E,  // 0x6E ｎ
    0x82, 0x8F,  // 0x6F ｏ
    0x82, 0x90,  // 0x70 ｐ
    0x82, 0x91,  // 0x71 ｑ
    0x82, 0x92,  // 0x72 ｒ
    0x82, 0x93,  // 0x73 ｓ
    0x82, 0x94,  // 0x74 ｔ
    0x82, 0x95,  // 0x75 ｕ
    0x82, 0x96,  // 0x76 ｖ
    0x82, 0x97,  // 0x77 ｗ
    0x82, 0x98,  // 0x78 ｘ
    0x82, 0x99,  // 0x79 ｙ
    0x82, 0x9A,  // 0x7A ｚ
    0x81, 0x6F,  // 0x7B ｛
    0x81, 0x62,  // 0x7C ｜
    0x81, 0x70,  // 0x7D ｝
    0x81, 0x60,  // 0x7E 〜 (wave dash, not the overline)
    0x00,
};

// The FullWidthTable: kFullWidthSjis converted to JIS by the compiler.
inline constexpr FullWidthTable kFullWidthTable = [] {
    FullWidthTable table = kFullWidthSjis;
    sjisTextToJis(table.data());
    return table;
}();

// The FullWidthTable entry of a printable ASCII byte x (0x20-0x7E) as a JIS
// code; any other byte gives kGetaMark, never a read outside the table.
// Inline: the index conversion and the body text call it for every byte.
constexpr std::uint16_t fullWidthCode(std::uint8_t x) {
    if (x < kFirstPrintable || x > kLastPrintable) return kGetaMark;
    const std::uint8_t* entry = kFullWidthTable.data() + 2 * (x - kFirstPrintable);
    return static_cast<std::uint16_t>((entry[0] << 8) | entry[1]);
}

}  // namespace lexoconv::charset