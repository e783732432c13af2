// Small byte-string helpers shared by the unit tables.
#pragma once

#include <initializer_list>
#include <string>

#include "book/byte_order.h"
#include "platform/platform.h"
#include "support/run_binary.h"

namespace lexoconv::testsupport {

// The bytes of a list of values 0..255.
inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// "1F 02 ..." of a byte string, for readable failure messages.
inline std::string hex(const std::string& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : data) {
        if (!text.empty()) text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// One record of a source body file: three big-endian 16-bit lengths, then the text.
inline std::string recordBytes(int headword, int rest, int body, const std::string& text) {
    std::string out(6, '\0');
    book::putBE16(out.data(), static_cast<std::uint16_t>(headword));
    book::putBE16(out.data() + 2, static_cast<std::uint16_t>(rest));
    book::putBE16(out.data() + 4, static_cast<std::uint16_t>(body));
    return out + text;
}

// System text as the console of this process shows it.
inline std::string console(const std::string& utf8) {
    return platform::consoleIsUtf8() ? utf8 : sjis(utf8);
}

}  // namespace lexoconv::testsupport