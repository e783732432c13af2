// Word spans of single-byte text: 16 bytes of an entry's text classified at
// once into bit masks (bit i for the byte at text + i), from which the letter
// run of the entry converter works out where its no-break sequences go, and
// the span's output stored from a table of units. With SSE2 the bytes are
// handled side by side; each operation has a scalar twin with the same
// result, which is the path of other targets.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define LEXOCONV_SSE2 1
#else
#define LEXOCONV_SSE2 0
#endif
namespace lexoconv::body {

inline constexpr int kSpanSize = 16;

// The bytes that a word span takes, by kind. punctuation holds the bytes
// that leave a no-break run as it is: . , : and ; (the semicolons again on
// their own, which may add a blank).
struct SpanMasks {
    unsigned letters = 0;  // ASCII letters and digits
    unsigned blanks = 0;
    unsigned punctuation = 0;
    unsigned semicolons = 0;
};

inline constexpr std::uint8_t kSpanLetter = 1;
inline constexpr std::uint8_t kSpanBlank = 2;
inline constexpr std::uint8_t kSpanPunctuation = 4;
inline constexpr std::uint8_t kSpanSemicolon = 8;

constexpr std::array<std::uint8_t, 256> makeSpanKinds() {
    std::array<std::uint8_t, 256> kinds{};
    for (int b = '0'; b <= '9'; ++b) kinds[b] = kSpanLetter;
    for (int b = 'A'; b <= 'Z'; ++b) kinds[b] = kSpanLetter;
    for (int b = 'a'; b <= 'z'; ++b) kinds[b] = kSpanLetter;
    kinds[' '] = kSpanBlank;
    kinds['.'] = kSpanPunctuation;
    kinds[','] = kSpanPunctuation;
    kinds[':'] = kSpanPunctuation;
    kinds[';'] = kSpanPunctuation | kSpanSemicolon;
    return kinds;
}
inline constexpr std::array<std::uint8_t, 256> kSpanKinds = makeSpanKinds();

// The masks of the kSpanSize bytes at text, a byte at a time.
inline SpanMasks classifySpanScalar(const std::uint8_t* text) {
    SpanMasks masks;
    for (int i = 0; i < kSpanSize; ++i) {
        unsigned kind = kSpanKinds[text[i]];
        masks.letters |= (kind & kSpanLetter) << i;
        masks.blanks |= ((kind & kSpanBlank) >> 1) << i;
        masks.punctuation |= ((kind & kSpanPunctuation) >> 2) << i;
        masks.semicolons |= ((kind & kSpanSemicolon) >> 3) << i;
    }
    return masks;
}

// The masks of the kSpanSize bytes at text; the same as classifySpanScalar.
inline SpanMasks classifySpan(const std::uint8_t* text) {
#if LEXOCONV_SSE2
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // A-Z onto a-z and nothing else onto them; bytes from 0x80 compare as
    // negative, below every range.
    __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                    _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
    __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    __m128i semicolons = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'));
    __m128i punctuation = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':')), semicolons));
    SpanMasks masks;
    masks.letters = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letters, digits)));
    masks.blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
    masks.punctuation = static_cast<unsigned>(_mm_movemask_epi8(punctuation));
    masks.semicolons = static_cast<unsigned>(_mm_movemask_epi8(semicolons));
    return masks;
#else
    return classifySpanScalar(text);
#endif
}

// What a span writes for a byte b: units[b] without its escape bit, and
// units[256 + b] with it; a unit is 2 bytes long, 4 with the escape bit.
using SpanUnits = std::array<std::array<std::uint8_t, 4>, 512>;

constexpr std::array<std::uint8_t, 256> makeEscapeCounts() {
    std::array<std::uint8_t, 256> counts{};
    for (int b = 0; b < 256; ++b) {
        for (int x = b; x != 0; x &= x - 1) ++counts[static_cast<std::size_t>(b)];
    }
    return counts;
}
// The number of bits set in a byte of escape bits.
inline constexpr std::array<std::uint8_t, 256> kEscapeCounts = makeEscapeCounts();

// Stores the units of the kSpanSize bytes at text one after the other from
// at, bit i of escapes giving the escape bit of byte i, and returns the end
// of the first n units (n from 1 to kSpanSize). Up to 4 * kSpanSize bytes
// from at are overwritten.
inline std::uint8_t* storeSpanScalar(std::uint8_t* at, const std::uint8_t* text, unsigned escapes, int n,
                                     const SpanUnits& units) {
    std::uint8_t* end = at;
    for (int i = 0; i < kSpanSize; ++i) {
        const unsigned escaped = (escapes >> i) & 1;
        std::memcpy(at, units[text[i] | (escaped << 8)].data(), 4);
        at += 2 + 2 * escaped;
        if (i < n) end = at;
    }
    return end;
}

// The same as storeSpanScalar.
inline std::uint8_t* storeSpan(std::uint8_t* at, const std::uint8_t* text, unsigned escapes, int n,
                               const SpanUnits& units) {
#if LEXOCONV_SSE2
    // The escape bits as bytes 0 or 1; each unit's place, the sum of the
    // lengths before it, so that the stores need no chain of adds. The
    // indexes and places are taken out of the registers: read back from
    // memory, the fresh stores would stall.
    const __m128i bit = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
    const __m128i spread = _mm_set_epi64x(static_cast<long long>(((escapes >> 8) & 0xFF) * kEveryByte),
                                          static_cast<long long>((escapes & 0xFF) * kEveryByte));
    const __m128i flags = _mm_and_si128(_mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit), _mm_set1_epi8(1));
    const __m128i lengths = _mm_add_epi8(_mm_add_epi8(flags, flags), _mm_set1_epi8(2));
    __m128i ends = _mm_add_epi8(lengths, _mm_slli_si128(lengths, 1));
    ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 2));
    ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 4));
    ends = _mm_add_epi8(ends, _mm_slli_si128(ends, 8));
    const __m128i places = _mm_slli_si128(ends, 1);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i low = _mm_unpacklo_epi8(bytes, flags);
    const __m128i high = _mm_unpackhi_epi8(bytes, flags);
    auto put = [&](unsigned placePair, unsigned first, unsigned second) {
        std::memcpy(at + (placePair & 0xFF), units[first].data(), 4);
        std::memcpy(at + (placePair >> 8), units[second].data(), 4);
    };
    put(static_cast<unsigned>(_mm_extract_epi16(places, 0)), static_cast<unsigned>(_mm_extract_epi16(low, 0)),
        static_cast<unsigned>(_mm_extract_epi16(low, 1)));
    put(static_cast<unsigned>(_mm_extract_epi16(places, 1)), static_cast<unsigned>(_mm_extract_epi16(low, 2)),
        static_cast<unsigned>(_mm_extract_epi16(low, 3)));
    put(static_cast<unsigned>(_mm_extract_epi16(places, 2)), static_cast<unsigned>(_mm_extract_epi16(low, 4)),
        static_cast<unsigned>(_mm_extract_epi16(low, 5)));
    put(static_cast<unsigned>(_mm_extract_epi16(places, 3)), static_cast<unsigned>(_mm_extract_epi16(low, 6)),
        static_cast<unsigned>(_mm_extract_epi16(low, 7)));
    // The second half only when the span reaches into it: most spans are
    // a word or two.
    if (n > kSpanSize / 2) {
        put(static_cast<unsigned>(_mm_extract_epi16(places, 4)), static_cast<unsigned>(_mm_extract_epi16(high, 0)),
            static_cast<unsigned>(_mm_extract_epi16(high, 1)));
        put(static_cast<unsigned>(_mm_extract_epi16(places, 5)), static_cast<unsigned>(_mm_extract_epi16(high, 2)),
            static_cast<unsigned>(_mm_extract_epi16(high, 3)));
        put(static_cast<unsigned>(_mm_extract_epi16(places, 6)), static_cast<unsigned>(_mm_extract_epi16(high, 4)),
            static_cast<unsigned>(_mm_extract_epi16(high, 5)));
        put(static_cast<unsigned>(_mm_extract_epi16(places, 7)), static_cast<unsigned>(_mm_extract_epi16(high, 6)),
            static_cast<unsigned>(_mm_extract_epi16(high, 7)));
    }
    return at + 2 * n + 2 * (kEscapeCounts[escapes & 0xFF] + kEscapeCounts[(escapes >> 8) & 0xFF]);
#else
    return storeSpanScalar(at, text, escapes, n, units);
#endif
}

}  // namespace lexoconv::body