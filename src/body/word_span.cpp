// The tables of the shuffled stores of word spans (SpanShuffles), built from
// the FullWidthTable's codes; the stores themselves are in word_span.h.
#include "body/word_span.h"

namespace body {

namespace {

constexpr std::uint8_t kFirstCode = 0x20;
constexpr char kPunctuation[] = " ,.:;";
constexpr int kCodeBytes = 2 * kShuffleGroupSize;  // where the escape bytes begin in a group's source

bool processorHasSsse3() {
#if LEXOCONV_SSSE3
    return __builtin_cpu_supports("ssse3");
#else
    return false;
#endif
}

// The table starts at the code for 0x20 and has two bytes for each code, high byte first, so b
// must not be below 0x20.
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
        // The shuffled store can build a letter's code only as the common row byte followed by the
        // letter itself; one letter or digit that differs rules it out.
        if ((kSpanKinds[x] & kSpanLetter) != 0 && codeOf(fullWidthCodes, x) != ((shuffles.letterRow << 8) | x)) {
            patterned = false;
        }
    }
    std::uint8_t nibblesSeen[16] = {};
    for (const char* p = kPunctuation; *p != '\0'; ++p) {
        auto x = static_cast<std::uint8_t>(*p);
        std::uint16_t code = codeOf(fullWidthCodes, x);
        // The tables are indexed by the low four bits, so two marks sharing them would overwrite
        // each other. The five here give 0, C, E, A and B.
        if (nibblesSeen[x & 0x0F]++ != 0) patterned = false;
        shuffles.punctuationRows[x & 0x0F] = static_cast<std::uint8_t>(code >> 8);
        shuffles.punctuationCells[x & 0x0F] = static_cast<std::uint8_t>(code & 0xFF);
    }
    // The low kShuffleGroupSize bits of k ask for an escape before a code, the next ones for an
    // escape after it. If both are set for one code, only the one before is written.
    for (int k = 0; k < 256; ++k) {
        std::uint8_t* pattern = shuffles.patterns[k];
        int length = 0;
        for (int j = 0; j < kShuffleGroupSize; ++j) {
            const bool pre = ((k >> j) & 1) != 0;
            const bool post = !pre && ((k >> (kShuffleGroupSize + j)) & 1) != 0;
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
    // The tables are filled in either case; callers have to look at usable before they store with
    // them.
    shuffles.usable = patterned && processorHasSsse3();
    return shuffles;
}



}  // namespace body
