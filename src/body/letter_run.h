// The letter run of the entry converter (letter_run.cpp): a word and the
// single-byte text after it converted in one go.
#pragma once

#include <cstdint>

#include "body/converter_state.h"

namespace body {

// b at p is an ASCII letter or digit in single-byte mode. Converts it and
// what follows it up to the heading end, the text end, or the first byte
// the main loop must see (a control byte, a label mark, a tag, a pending
// reference's end...): letters, digits, blanks, . , : ; newlines,
// decorations and double-byte runs of plain characters. Writes exactly what
// the main loop writes for those bytes with convertSingleByte and its own
// cases, updates the state as they do, and returns the bytes consumed.
// Without effect beyond convertSingleByte while text is dropped.
std::int32_t convertLetterRun(EntryConversion& c, std::int32_t p);

}  // namespace body
