// The candidate list's display text: a source headword text as EPWING text;
// see headword_text.h. Reads the CharMap and the FullWidthTable.
#include "index/headword_text.h"

#include <cstring>

#include "body/escape.h"
#include "charset/char_map.h"
#include "charset/jis.h"
#include "source/source_markup.h"

namespace lexoconv::index {

namespace {

constexpr std::uint8_t kTab = 0x09;

struct Writer {
    std::uint8_t* at;
    void code(std::uint16_t c) {
        *at++ = static_cast<std::uint8_t>(c >> 8);
        *at++ = static_cast<std::uint8_t>(c);
    }
    void escape(body::Escape which) {
        const body::EscapeSequence& sequence = body::kEscapeTable[static_cast<std::size_t>(which)];
        std::memcpy(at, sequence.bytes.data(), sequence.length);
        at += sequence.length;
    }
    void beginNarrow() { escape(body::Escape::beginNarrow); }
    void endNarrow() { escape(body::Escape::endNarrow); }
};

}  // namespace

std::size_t encodeHeadwordText(std::uint8_t* dest, const std::uint8_t* src) {
    Writer out{dest};
    bool doubleByte = false;
    if (*src == source::kEnterDoubleByte) {
        doubleByte = true;
        ++src;
    } else {
        out.beginNarrow();
    }
    while (*src != 0) {
        if (doubleByte) {
            // A unit cut off by the terminator takes only its first byte.
            const bool cutOff = src[1] == 0;
            if (src[0] == source::kLeaveRun) {
                out.beginNarrow();
                doubleByte = false;
                src += cutOff ? 1 : 2;
                continue;
            }
            std::uint16_t code = charset::kGetaMark;
            if (!cutOff) {
                code = charset::sjisCharToJis(static_cast<std::uint16_t>((src[0] << 8) | src[1]));
                // A pair that is no JIS X 0208 character (a zero or an escape
                // byte among its bytes) is no character.
                if (!charset::isJisCode(code)) code = charset::kGetaMark;
            }
            out.code(code);
            src += cutOff ? 1 : 2;
            continue;
        }
        const std::uint8_t b = *src++;
        if (b == source::kEnterDoubleByte) {
            out.endNarrow();
            doubleByte = true;
        } else if (b == kTab) {
            out.code(charset::fullWidthCode(charset::kFirstPrintable));
        } else if (b >= charset::kFirstPrintable && b <= charset::kLastPrintable) {
            out.code(charset::fullWidthCode(b));
        } else if (charset::charMapCode(b) != 0) {
            out.code(charset::charMapCode(b));
        } else {
            out.code(charset::kGetaMark);
        }
    }
    if (!doubleByte) out.endNarrow();
    *out.at = 0;
    return static_cast<std::size_t>(out.at - dest);
}

}  // namespace lexoconv::index