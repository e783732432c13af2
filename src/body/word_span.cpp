// The shuffled stores of word spans: builds their tables (SpanShuffles) from
// the FullWidthTable's codes and stores a span's codes and no-break
// sequences with SSSE3 shuffles, four bytes of text at a time.
#include "body/word_span.h"

#include "body/escape.h"

#if LEXOCONV_SSSE3
#include <tmmintrin.h>
#endif

namespace body {

namespace {

constexpr std::uint8_t kFirstCode = 0x20;
constexpr char kPunctuation[] = " ,.:;";
constexpr int kGroupSize = 4;               // bytes of text per shuffle
constexpr int kCodeBytes = 2 * kGroupSize;  // where the escape bytes begin in a group's source

bool processorHasSsse3() {
#if LEXOCONV_SSSE3
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

std::uint16_t codeOf(const std::uint8_t* fullWidthCodes, std::uint8_t b) {
    const std::uint8_t* code = fullWidthCodes + 2 * (b - kFirstCode);
    return static_cast<std::uint16_t>((code[0] << 8) | code[1]);
}

}  // namespace

SpanShuffles makeSpanShuffles(const std::uint8_t* fullWidthCodes) {
    SpanShuffles shuffles;
    bool patterned = true;
    shuffles.letterRow = static_cast<std::uint8_t>(codeOf(fullWidthCodes, 'a') >> 8);
    for (int b = 0; b < 256; ++b) {
        auto x = static_cast<std::uint8_t>(b);
        if ((kSpanKinds[x] & kSpanLetter) != 0 && codeOf(fullWidthCodes, x) != ((shuffles.letterRow << 8) | x)) {
            patterned = false;
        }
    }
    std::uint8_t nibblesSeen[16] = {};
    for (const char* p = kPunctuation; *p != '\0'; ++p) {
        auto x = static_cast<std::uint8_t>(*p);
        std::uint16_t code = codeOf(fullWidthCodes, x);
        if (nibblesSeen[x & 0x0F]++ != 0) patterned = false;
        shuffles.punctuationRows[x & 0x0F] = static_cast<std::uint8_t>(code >> 8);
        shuffles.punctuationCells[x & 0x0F] = static_cast<std::uint8_t>(code & 0xFF);
    }
    for (int k = 0; k < 256; ++k) {
        std::uint8_t* pattern = shuffles.patterns[k];
        int length = 0;
        for (int j = 0; j < kGroupSize; ++j) {
            const bool pre = ((k >> j) & 1) != 0;
            const bool post = !pre && ((k >> (kGroupSize + j)) & 1) != 0;
            if (pre) {
                pattern[length++] = kCodeBytes;
                pattern[length++] = kCodeBytes + 1;
            }
            pattern[length++] = static_cast<std::uint8_t>(2 * j);
            pattern[length++] = static_cast<std::uint8_t>(2 * j + 1);
            if (post) {
                pattern[length++] = kCodeBytes + 2;
                pattern[length++] = kCodeBytes + 3;
            }
        }
        for (int i = length; i < 16; ++i) pattern[i] = 0x80;  // a zero byte, past the returned end
        shuffles.lengths[k] = static_cast<std::uint8_t>(length);
    }
    shuffles.usable = patterned && processorHasSsse3();
    return shuffles;
}

#if LEXOCONV_SSSE3
namespace {

// The output of four bytes of text: source holds their codes, then 1F 10
// and 1F 11; k selects the shuffle.
__attribute__((target("ssse3"))) inline std::uint8_t* storeGroup(std::uint8_t* at, __m128i source, unsigned k,
                                                                 const SpanShuffles& shuffles) {
    const __m128i pattern = _mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.patterns[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_shuffle_epi8(source, pattern));
    return at + shuffles.lengths[k];
}

}  // namespace

__attribute__((target("ssse3"))) std::uint8_t* storeSpanShuffled(std::uint8_t* at, const std::uint8_t* text,
                                                                  unsigned pre, unsigned post, int n,
                                                                  const SpanShuffles& shuffles) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // Letters and digits as in classifySpan; the other bytes of a span
    // take their codes by their low half.
    const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
    const __m128i letters =
        _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                   _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1))),
                     _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                   _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1))));
    const __m128i nibbles = _mm_and_si128(bytes, _mm_set1_epi8(0x0F));
    const __m128i otherRows =
        _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.punctuationRows)), nibbles);
    const __m128i otherCells =
        _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(shuffles.punctuationCells)), nibbles);
    const __m128i rows = _mm_or_si128(_mm_and_si128(letters, _mm_set1_epi8(static_cast<char>(shuffles.letterRow))),
                                      _mm_andnot_si128(letters, otherRows));
    const __m128i cells = _mm_or_si128(_mm_and_si128(letters, bytes), _mm_andnot_si128(letters, otherCells));
    const __m128i low = _mm_unpacklo_epi8(rows, cells);   // the codes of bytes 0 to 7
    const __m128i high = _mm_unpackhi_epi8(rows, cells);  // of bytes 8 to 15
    const EscapeSequence& begin = kEscapeTable[static_cast<std::size_t>(Escape::beginNoBreak)];
    const EscapeSequence& end = kEscapeTable[static_cast<std::size_t>(Escape::endNoBreak)];
    // In both halves, for the groups taken from either half of the codes.
    const char b0 = static_cast<char>(begin.bytes[0]), b1 = static_cast<char>(begin.bytes[1]);
    const char e0 = static_cast<char>(end.bytes[0]), e1 = static_cast<char>(end.bytes[1]);
    const __m128i escapes = _mm_setr_epi8(b0, b1, e0, e1, 0, 0, 0, 0, b0, b1, e0, e1, 0, 0, 0, 0);
    auto k = [pre, post](int g) {
        return ((pre >> (kGroupSize * g)) & 0x0F) | (((post >> (kGroupSize * g)) & 0x0F) << 4);
    };
    // All four groups, whatever n: a test of n would be mispredicted often.
    at = storeGroup(at, _mm_unpacklo_epi64(low, escapes), k(0), shuffles);
    at = storeGroup(at, _mm_unpackhi_epi64(low, escapes), k(1), shuffles);
    at = storeGroup(at, _mm_unpacklo_epi64(high, escapes), k(2), shuffles);
    at = storeGroup(at, _mm_unpackhi_epi64(high, escapes), k(3), shuffles);
    return at - 2 * (kSpanSize - n);  // the bytes past n have no escapes
}
#endif

}  // namespace body
