// The format primitives every record reader and writer rests on: big-endian
// fields (each encoder beside its decoder), the BCD digits of a text
// position, the block and the position of a HONMON byte. Header only, and
// free of files: the disc's records, the book's records, the tests and the
// fuzz harnesses all spell their fields with these.
//
// Every integer in every file of the disc and of the book is big-endian;
// records hold host-order integers in memory and convert field by field.
// The fields are taken at any address (a std::string's bytes, say), with no
// alignment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lexoconv::book {

// ---- Big-endian fields -------------------------------------------------------------

inline void putBE16(void* at, std::uint16_t value) {
    auto* p = static_cast<std::uint8_t*>(at);
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}
inline std::uint16_t readBE16(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline void putBE32(void* at, std::uint32_t value) {
    auto* p = static_cast<std::uint8_t*>(at);
    putBE16(p, static_cast<std::uint16_t>(value >> 16));
    putBE16(p + 2, static_cast<std::uint16_t>(value));
}
inline std::uint32_t readBE32(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return static_cast<std::uint32_t>(readBE16(p)) << 16 | readBE16(p + 2);
}

// ---- BCD ----------------------------------------------------------------------------

// The lowest 2 * N decimal digits of n, most significant pair first: each
// byte holds the tens digit of its pair in the high nibble. Digits above
// them are dropped.
template <std::size_t N>
constexpr std::array<std::uint8_t, N> bcdDigits(std::uint32_t n) {
    std::array<std::uint8_t, N> result{};
    for (std::size_t i = N; i-- > 0;) {
        result[i] = static_cast<std::uint8_t>((n / 10 % 10) << 4 | n % 10);
        n /= 100;
    }
    return result;
}
// bcd8(1234) is 00 00 12 34; bcd4(2047) is 20 47.
constexpr std::array<std::uint8_t, 4> bcd8(std::uint32_t n) { return bcdDigits<4>(n); }
constexpr std::array<std::uint8_t, 2> bcd4(std::uint16_t n) { return bcdDigits<2>(n); }

// ---- Blocks and positions ------------------------------------------------------

// A block is 2048 bytes; block n holds bytes (n - 1) * 2048 .. n * 2048 - 1.
inline constexpr std::int32_t kBlockSize = 2048;

// A position addresses a byte of HONMON: block b / 2048 + 1, offset b % 2048.
struct Position {
    std::uint32_t block = 0;
    std::uint16_t offset = 0;
};
constexpr Position positionOf(std::int64_t byteOffset) {
    return Position{static_cast<std::uint32_t>(byteOffset / kBlockSize + 1),
                    static_cast<std::uint16_t>(byteOffset % kBlockSize)};
}

// The integer form of a position in the index pages, 6 bytes:
//
//   offset  size  meaning
//   0       4     block, big-endian
//   4       2     offset within the block, big-endian
//
// (The body text holds the BCD form instead: bcd8 of the block, bcd4 of
// the offset; see the reference end of body/escape.h.)
inline constexpr int kPositionSize = 6;
inline void putPosition(void* at, const Position& position) {
    auto* p = static_cast<std::uint8_t*>(at);
    putBE32(p, position.block);
    putBE16(p + 4, position.offset);
}
inline Position readPosition(const void* at) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    return Position{readBE32(p), readBE16(p + 4)};
}

}  // namespace lexoconv::book