// The letter run of the entry converter (letter_run.cpp): a word and the
// single-byte text after it converted in one go.
#pragma once

#include <cstdint>

#include "body/converter_state.h"

namespace lexoconv::body {

// b at p is an ASCII letter or digit in single-byte mode. Converts it and
// what follows it up to the heading end, the text end, or the first control
// byte that is the main loop's own (source::Control: all but the newline,
// the decorations and kEnterDoubleByte): words, blanks, . , : ; the other
// characters (through convertSingleByte), newlines, decorations and
// double-byte runs of plain characters. While a reference is pending, only
// letters and digits. Writes exactly what the main loop writes for those
// bytes, updates the state as it does, and returns the bytes consumed.
// Without effect beyond convertSingleByte while text is dropped.
std::int32_t convertLetterRun(EntryConversion& c, std::int32_t p);

}  // namespace lexoconv::body