// The side-by-side span operations against their scalar twins, over every
// kind of byte in every place and every escape pattern.
#include "body/word_span.h"

#include <gtest/gtest.h>

#include <array>

#include <random>
#include <vector>

using namespace lexoconv;

namespace {

// Bytes of every span kind and their neighbours: the ranges' edges, the
// bytes from 0x80 that compare as negative, zero.
const std::uint8_t kProbes[] = {'0', '9', '/', ':', ';', '@', 'A', 'Z', '[', '`', 'a', 'z', '{', ' ', '.', ',',
                                '\n', 0x00, 0x7F, 0x80, 0xC1, 0xDA, 0xE1, 0xFA, 0xFE, 0xFF};

std::vector<std::uint8_t> randomSpan(std::mt19937& random) {
    std::vector<std::uint8_t> bytes(body::kSpanSize);
    for (std::uint8_t& b : bytes) {
        b = random() % 2 != 0 ? kProbes[random() % std::size(kProbes)] : static_cast<std::uint8_t>(random());
    }
    return bytes;
}

bool sameMasks(const std::vector<std::uint8_t>& bytes) {
    body::SpanMasks wide = body::classifySpan(bytes.data());
    body::SpanMasks scalar = body::classifySpanScalar(bytes.data());
    return wide.letters == scalar.letters && wide.blanks == scalar.blanks &&
           wide.punctuation == scalar.punctuation && wide.semicolons == scalar.semicolons;
}

TEST(WordSpan, ClassificationMatchesTheScalarOne) {
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) ASSERT_TRUE(sameMasks(randomSpan(random))) << round;
    for (int b = 0; b < 256; ++b) {  // every byte value in every place
        for (int place = 0; place < body::kSpanSize; ++place) {
            std::vector<std::uint8_t> bytes(body::kSpanSize, 'x');
            bytes[static_cast<std::size_t>(place)] = static_cast<std::uint8_t>(b);
            ASSERT_TRUE(sameMasks(bytes)) << b << " at " << place;
        }
    }
    body::SpanMasks masks = body::classifySpanScalar(reinterpret_cast<const std::uint8_t*>("aZ09 .,:;\xC1@[`{/x"));
    EXPECT_EQ(masks.letters, 0b1000000000001111u);
    EXPECT_EQ(masks.blanks, 0b10000u);
    EXPECT_EQ(masks.punctuation, 0b111100000u);
    EXPECT_EQ(masks.semicolons, 0b100000000u);
}

TEST(WordSpan, StoresMatchTheScalarOnes) {
    // Units that tell every byte and escape bit apart.
    body::SpanUnits units{};
    for (int i = 0; i < 512; ++i) {
        units[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0xE0, 0xE1};
    }
    std::mt19937 random(11);
    // Every length with no, all and alternate escapes first, then at random.
    const unsigned patterns[] = {0, 0xFFFF, 0x5555, 0xAAAA};
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> bytes = randomSpan(random);
        const bool fixed = round < 4 * body::kSpanSize;
        int n = fixed ? 1 + round % body::kSpanSize : 1 + static_cast<int>(random() % body::kSpanSize);
        unsigned escapes = fixed ? patterns[round / body::kSpanSize] : random() & 0xFFFF;
        escapes &= (1u << n) - 1;
        std::vector<std::uint8_t> wide(4 * body::kSpanSize, 0x55), scalar(4 * body::kSpanSize, 0x55);
        std::uint8_t* wideEnd = body::storeSpan(wide.data(), bytes.data(), escapes, n, units);
        std::uint8_t* scalarEnd = body::storeSpanScalar(scalar.data(), bytes.data(), escapes, n, units);
        ASSERT_EQ(wideEnd - wide.data(), scalarEnd - scalar.data()) << round;
        wide.resize(static_cast<std::size_t>(wideEnd - wide.data()));
        scalar.resize(wide.size());
        ASSERT_EQ(wide, scalar) << round;
    }
}

}  // namespace
