// Shift_JIS to JIS conversion and the FullWidthTable; see jis.h.
//
// Fills the FullWidthTable: it is defined below as Shift_JIS bytes and
// converted to JIS once by initFullWidthTable.
#include "charset/jis.h"

#include <cstring>

namespace charset {

// Each pair is the Shift_JIS full-width form of ASCII 0x20 + i, spelt as
// bytes so that it never depends on a converter's mapping.
FullWidthTable fullWidthTable = {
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

namespace {

bool fullWidthTableIsJis = false;

void putCode(std::uint8_t* dest, std::uint16_t code) {
    dest[0] = static_cast<std::uint8_t>(code >> 8);
    dest[1] = static_cast<std::uint8_t>(code);
}

}  // namespace

void initFullWidthTable() {
    if (fullWidthTableIsJis) return;
    sjisTextToJis(fullWidthTable.data());
    fullWidthTableIsJis = true;
}

std::uint16_t fullWidthCode(std::uint8_t x) {
    if (x < kFirstPrintable || x > kLastPrintable) return kGetaMark;
    const std::uint8_t* entry = fullWidthTable.data() + 2 * (x - kFirstPrintable);
    return static_cast<std::uint16_t>((entry[0] << 8) | entry[1]);
}

std::uint16_t sjisCharToJis(std::uint16_t sjisCode) {
    auto lead = static_cast<std::uint8_t>(sjisCode >> 8);
    auto trail = static_cast<std::uint8_t>(sjisCode);
    sjisCharToJis(lead, trail);
    return static_cast<std::uint16_t>((lead << 8) | trail);
}

void sjisTextToJis(std::uint8_t* text) {
    const std::size_t n = std::strlen(reinterpret_cast<const char*>(text));
    for (std::size_t i = 0; i + 1 < n; i += 2) sjisCharToJis(text[i], text[i + 1]);
}

std::size_t mixedTextToJis(std::uint8_t* dest, const std::uint8_t* src) {
    std::uint8_t* out = dest;
    while (*src != 0) {
        std::uint16_t code;
        if (isSjisLeadByte(src[0])) {
            if (src[1] == 0) {  // cut off by the terminator
                code = kGetaMark;
                src += 1;
            } else {
                code = sjisCharToJis(static_cast<std::uint16_t>((src[0] << 8) | src[1]));
                if (!isJisCode(code)) code = kGetaMark;
                src += 2;
            }
        } else {
            code = fullWidthCode(src[0]);  // the geta mark for a non-printable byte
            src += 1;
        }
        putCode(out, code);
        out += 2;
    }
    *out = 0;
    return static_cast<std::size_t>(out - dest);
}

std::size_t mixedTextToJis(std::uint8_t* dest, const char* src) {
    return mixedTextToJis(dest, reinterpret_cast<const std::uint8_t*>(src));
}

const std::uint8_t* findCode(const std::uint8_t* list, const std::uint8_t* code) {
    for (const std::uint8_t* unit = list; unit[0] != 0; unit += 2) {
        if (unit[0] == code[0] && unit[1] == code[1]) return unit;
        if (unit[1] == 0) break;
    }
    return nullptr;
}

void boldGaijiCode(std::uint8_t* code) {
    unsigned row = code[0] + 1u;
    unsigned cell = code[1] + 0x3Bu;
    if (cell > 0x7E) {
        row += 1;
        cell -= 0x5E;
    }
    code[0] = static_cast<std::uint8_t>(row);
    code[1] = static_cast<std::uint8_t>(cell);
}

std::uint16_t boldGaijiCode(std::uint16_t code) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    boldGaijiCode(bytes);
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace charset
