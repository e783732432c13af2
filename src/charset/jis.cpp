// Shift_JIS to JIS conversion of mixed texts, code-list search and the bold
// variants of narrow gaiji; see jis.h.
#include "charset/jis.h"

namespace lexoconv::charset {

namespace {

void putCode(std::uint8_t* dest, std::uint16_t code) {
    dest[0] = static_cast<std::uint8_t>(code >> 8);
    dest[1] = static_cast<std::uint8_t>(code);
}

}  // namespace

std::size_t mixedTextToJis(std::uint8_t* dest, const std::uint8_t* src) {
    std::uint8_t* out = dest;
    while (*src != 0) {
        std::uint16_t code;
        if (isSjisLeadByte(src[0])) {
            // Stepping by one leaves src on the terminator, so the loop ends after this geta mark;
            // a step of two would run past the text.
            if (src[1] == 0) {  // cut off by the terminator
                code = kGetaMark;
                src += 1;
            } else {
                code = sjisCharToJis(static_cast<std::uint16_t>((src[0] << 8) | src[1]));
                // A bad trail byte is consumed with its lead: 81 20 converts to row 21, cell 01,
                // so both bytes yield one geta mark.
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
        // Tested after the comparison, so a last unit such as 23 00 can still match.
        if (unit[1] == 0) break;
    }
    return nullptr;
}

void boldGaijiCode(std::uint8_t* code) {
    // 153 codes are one 94-cell row plus 59 (0x3B) cells, so A121 becomes A25C.
    unsigned row = code[0] + 1u;
    unsigned cell = code[1] + 0x3Bu;
    // Cells end at 0x7E, so the excess carries into the next row: A17E reaches cell B9 and becomes
    // A35B. One carry suffices for any valid cell.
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

}  // namespace lexoconv::charset
