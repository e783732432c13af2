// The map of the source's single-byte characters (accented, Scandinavian and
// Greek letters, symbols, phonetic symbols) to JIS X 0208 or narrow gaiji
// codes.
//
// Holds the CharMap, a constant that the compiler builds from the
// CharMapDefinition; fills no table at run time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lexoconv::charset {

// One row of the CharMapDefinition: a source byte and its output code (row
// byte in the high half: 0xA121 is the bytes A1 21). Code 0 means unmapped.
struct CharMapRow {
    std::uint8_t sourceByte;
    std::uint16_t code;
};

inline constexpr int kCharMapDefinitionRows = 92;
extern const std::array<CharMapRow, kCharMapDefinitionRows> kCharMapDefinition;

// The CharMap code of a source byte, 0 when unmapped. A code whose row byte
// is 0xA0-0xAF is a narrow gaiji (all used lie in 0xA121-0xA25B); any other
// non-zero code is a JIS X 0208 character.
std::uint16_t charMapCode(std::uint8_t byte);

// True for a narrow gaiji code (row byte 0xA0-0xAF).
inline bool isNarrowGaijiCode(std::uint16_t code) { return (code >> 12) == 0xA; }

}  // namespace lexoconv::charset