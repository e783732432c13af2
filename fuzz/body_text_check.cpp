// The check of converted body text; see body_text_check.h.
#include "body_text_check.h"

#include <cstdio>

namespace lexoconv::fuzz {

namespace {

// Parameter bytes after 0x1F and its code, or -1 for a code the converter
// never writes.
int parameterBytes(std::uint8_t code) {
    switch (code) {
        case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x0A:
        case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x61: case 0x42: case 0xE1:
            return 0;
        case 0x09: case 0x41: case 0xE0:
            return 2;
        case 0x62:
            return 6;
        default:
            return -1;
    }
}

bool isCell(std::uint8_t b) { return b >= 0x21 && b <= 0x7E; }

std::string at(const char* what, std::size_t offset, const std::uint8_t* text, std::size_t size) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "%s at %zu:", what, offset);
    std::string result(line, static_cast<std::size_t>(n));
    for (std::size_t i = offset >= 4 ? offset - 4 : 0; i < size && i < offset + 8; ++i) {
        std::snprintf(line, sizeof line, " %02X", text[i]);
        result += line;
    }
    return result;
}

}  // namespace

std::string checkBodyText(const std::uint8_t* text, std::size_t size) {
    std::size_t p = 0;
    while (p < size) {
        if (text[p] == 0x1F) {
            if (p + 1 >= size) return at("escape cut off", p, text, size);
            int parameters = parameterBytes(text[p + 1]);
            if (parameters < 0) return at("unknown escape code", p, text, size);
            if (p + 2 + static_cast<std::size_t>(parameters) > size) return at("escape parameters cut off", p, text, size);
            p += 2 + static_cast<std::size_t>(parameters);
            continue;
        }
        // A JIS X 0208 code (both bytes 0x21-0x7E) or a gaiji code (row from
        // 0xA1, cell 0x21-0x7E).
        if (p + 1 >= size) return at("character code cut off", p, text, size);
        bool jis = isCell(text[p]) && isCell(text[p + 1]);
        bool gaiji = text[p] >= 0xA1 && text[p] <= 0xFE && isCell(text[p + 1]);
        if (!jis && !gaiji) return at("not a character code", p, text, size);
        p += 2;
    }
    return {};
}

}  // namespace lexoconv::fuzz