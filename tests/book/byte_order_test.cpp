// The format primitives: big-endian fields, BCD digits and positions, each
// encoder against its decoder and against the bytes a reader expects.
#include "book/byte_order.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"

using namespace lexoconv;

using testsupport::bytes;

namespace {

// Turns the encoders' arrays into strings, so that they compare directly with what bytes()
// returns.
template <std::size_t N>
std::string held(const std::array<std::uint8_t, N>& a) {
    return std::string(a.begin(), a.end());
}

TEST(ByteOrder, FieldsAreWrittenHighByteFirstAndReadBack) {
    // 258 is 0x0102, so its two low bytes differ and a swapped order would show.
    std::string field(6, '\0');
    book::putBE32(field.data(), 258);
    book::putBE16(field.data() + 4, 1);
    EXPECT_EQ(field, bytes({0x00, 0x00, 0x01, 0x02, 0x00, 0x01}));
    for (std::uint32_t value : {0u, 1u, 0x80u, 0x1234u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        book::putBE32(field.data() + 1, value);  // at an odd address too
        EXPECT_EQ(book::readBE32(field.data() + 1), value);
        // The cast keeps the low 16 bits: 0x80000000 is written as 0 and 0xFFFFFFFF as 0xFFFF, and
        // the read must give back that cut value.
        book::putBE16(field.data() + 1, static_cast<std::uint16_t>(value));
        EXPECT_EQ(book::readBE16(field.data() + 1), static_cast<std::uint16_t>(value));
    }
}

// Two digits share a byte, so bcd8 holds eight and bcd4 four. Higher digits are dropped without an
// error: 123456789 loses its 1, and 12345 is stored as 23 45.
TEST(Bcd, KeepsTheLowestDigitsMostSignificantFirst) {
    EXPECT_EQ(held(book::bcd8(1234)), bytes({0x00, 0x00, 0x12, 0x34}));
    EXPECT_EQ(held(book::bcd8(123456789)), bytes({0x23, 0x45, 0x67, 0x89}));
    EXPECT_EQ(held(book::bcd8(0)), bytes({0, 0, 0, 0}));
    EXPECT_EQ(held(book::bcd4(2047)), bytes({0x20, 0x47}));
    EXPECT_EQ(held(book::bcd4(12345)), bytes({0x23, 0x45}));
}

TEST(Position, FollowsBlocksFromOneAndKeepsSixBytes) {
    struct Case {
        std::int64_t offset;
        std::uint32_t block;
        std::uint16_t within;
        std::string stored;
    };
    // The block is offset / 2048 + 1 and the rest is the offset within it: 6143 = 2 * 2048 + 2047
    // gives block 3, offset 2047 (0x07FF). The largest 32-bit signed offset gives 0xFFFFF + 1 =
    // 0x100000, which needs more than 16 bits of block number.
    const Case cases[] = {
        {0, 1, 0, bytes({0, 0, 0, 1, 0, 0})},
        {2048, 2, 0, bytes({0, 0, 0, 2, 0, 0})},
        {6143, 3, 2047, bytes({0, 0, 0, 3, 0x07, 0xFF})},
        {0x7FFFFFFF, 0x100000, 2047, bytes({0, 0x10, 0, 0, 0x07, 0xFF})},
    };
    for (const Case& c : cases) {
        const book::Position p = book::positionOf(c.offset);
        EXPECT_EQ(p.block, c.block) << c.offset;
        EXPECT_EQ(p.offset, c.within) << c.offset;
        std::string field(book::kPositionSize, '\0');
        book::putPosition(field.data(), p);
        // Compared as hex, so that a failure prints digits instead of control bytes.
        EXPECT_EQ(testsupport::hex(field), testsupport::hex(c.stored)) << c.offset;
        const book::Position back = book::readPosition(field.data());
        EXPECT_EQ(back.block, c.block) << c.offset;
        EXPECT_EQ(back.offset, c.within) << c.offset;
    }
}

}  // namespace
