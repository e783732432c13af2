// The display text of a candidate-list line: a source headword text (single
// bytes, Shift_JIS runs) as EPWING text. Reads the CharMap and the
// FullWidthTable (charset/char_map.h, charset/jis.h); fills no table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lexoconv::index {

// The longest output of encodeHeadwordText for a source of n bytes, the
// terminating zero included.
inline constexpr std::size_t encodedHeadwordCapacity(std::size_t n) { return 2 * n + 5; }

// Encodes a zero-terminated headword text as EPWING text: Latin text in
// narrow display (1F 04 .. 1F 05) as full-width JIS codes, Shift_JIS pairs as
// JIS codes, unmapped bytes as the geta mark. Writes one zero byte after the
// text and returns the number of bytes before it; the output never holds a
// zero before its end. dest needs encodedHeadwordCapacity(strlen(src)) bytes.
// A unit cut off by the terminator never makes it read past the terminator.
std::size_t encodeHeadwordText(std::uint8_t* dest, const std::uint8_t* src);

}  // namespace lexoconv::index