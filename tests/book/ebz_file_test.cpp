// The .ebz record: its header fields at their offsets, the slice table's
// width, the Adler-32 sums made from the slices' sums, one slice stored and
// restored, and the reader of a whole file refusing what does not hold
// together.
#include "book/ebz_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace lexoconv;

namespace {

// The standard fixes the generator's sequence for a seed, so the bytes are the same on every
// platform. Such noise does not get shorter by deflate, which the tests of slices stored as they
// are depend on.
std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The values have no byte twice, so each position is checked by itself. The plain length takes
// five bytes, 9 to 13, and the value needs more than 32 bits, so a cut to four bytes would show.
TEST(EbzHeader, FieldsStandAtTheirOffsets) {
    book::EbzHeader header;
    header.plainLength = 0x0102030405;
    header.adler = 0x0A0B0C0D;
    header.time = 0x11223344;
    const std::array<std::uint8_t, book::kEbzHeaderSize> bytes = book::encodeEbzHeader(header);
    const std::array<std::uint8_t, book::kEbzHeaderSize> expected = {
        'E', 'B', 'Z', 'i', 'p', 0x10, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x0A, 0x0B, 0x0C, 0x0D, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(bytes, expected);
    const std::optional<book::EbzHeader> back = book::decodeEbzHeader(bytes.data());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->plainLength, header.plainLength);
    EXPECT_EQ(back->adler, header.adler);
    EXPECT_EQ(back->time, header.time);
    EXPECT_EQ(back->level, 0);

    // Another magic, form or a level past 5 is no such file.
    for (auto [at, value] : {std::pair{0, 'e'}, {4, 'P'}, {5, '\x20'}, {5, '\x16'}}) {
        // Starts from the good bytes each time, so one byte alone causes the refusal. Byte 5
        // carries the form in its high half and the level in its low half: 0x20 is another form,
        // 0x16 is the right form with level 6.
        std::array<std::uint8_t, book::kEbzHeaderSize> wrong = bytes;
        wrong[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(value);
        EXPECT_FALSE(book::decodeEbzHeader(wrong.data())) << at;
    }
    std::array<std::uint8_t, book::kEbzHeaderSize> level5 = bytes;
    level5[5] = 0x15;
    ASSERT_TRUE(book::decodeEbzHeader(level5.data()));
    EXPECT_EQ(book::decodeEbzHeader(level5.data())->level, 5);
}

// An offset takes as many bytes as the plain length needs, but at least two, so the cases stand on
// both sides of 2^16, 2^24 and 2^32.
TEST(EbzSliceTable, OffsetWidthFollowsThePlainLength) {
    struct Case {
        std::uint64_t length;
        std::size_t width;
        std::uint64_t slices;
    };
    const Case cases[] = {
        {0, 2, 0},          {1, 2, 1},           {2048, 2, 1},          {2049, 2, 2},
        {65535, 2, 32},     {65536, 3, 32},      {(1 << 24) - 1, 3, 8192}, {1 << 24, 4, 8192},
        {0xFFFFFFFF, 4, 2097152}, {0x100000000, 5, 2097152},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(book::sliceOffsetWidth(c.length), c.width) << c.length;
        EXPECT_EQ(book::sliceCountOf(c.length, book::kEbzSliceSize), c.slices) << c.length;
        // The table has one offset more than there are slices, the last marking the end. For 65536
        // bytes that is 32 slices and 3-byte offsets, so the first slice stands at 22 + 33 * 3 =
        // 121.
        EXPECT_EQ(book::firstSliceAt(c.length, book::kEbzSliceSize), 22 + (c.slices + 1) * c.width) << c.length;
    }
    std::uint8_t at[5] = {};
    book::putSliceOffset(at, 3, 0x123456);
    EXPECT_EQ(at[0], 0x12);
    EXPECT_EQ(at[2], 0x56);
    EXPECT_EQ(book::readSliceOffset(at, 3), 0x123456u);
    // The value needs all 40 bits, so an offset handled in 32 bits anywhere on the way would lose
    // its top byte.
    book::putSliceOffset(at, 5, 0xFF00000001);
    EXPECT_EQ(book::readSliceOffset(at, 5), 0xFF00000001u);
}

// The file's sum from its pieces' sums, at lengths around the modulus and
// the steps where the sums wrap.
TEST(Adler32, TheSumOfTwoPiecesIsMadeFromTheirSums) {
    const std::vector<std::uint8_t> bytes = randomBytes(300000, 7);
    // No bytes leave the starting value 1 as it was, which is what makes an empty piece neutral
    // when sums are combined.
    EXPECT_EQ(book::adler32Of(1, bytes.data(), 0), 1u);
    // A known value, so the sum is not only compared with itself: the nine letters add up to 919,
    // and with the starting 1 the low half is 920 = 0x0398.
    EXPECT_EQ(book::adler32Of(1, reinterpret_cast<const std::uint8_t*>("Wikipedia"), 9), 0x11E60398u);
    // 65521 is the modulus and 131042 twice that, so the second piece's length falls on, before
    // and after a wrap; 0 and 300000 leave one piece empty.
    for (std::size_t split : {0u, 1u, 2048u, 5552u, 65520u, 65521u, 65522u, 131042u, 299999u, 300000u}) {
        const std::uint32_t first = book::adler32Of(1, bytes.data(), split);
        // The second sum starts from 1 again as if its piece stood alone. Combining has to take
        // that extra 1 out and add the first piece's low sum once for each byte of the second,
        // which is why it needs the length.
        const std::uint32_t second = book::adler32Of(1, bytes.data() + split, bytes.size() - split);
        EXPECT_EQ(book::combineAdler32(first, second, bytes.size() - split), book::adler32Of(1, bytes.data(), bytes.size()))
            << split;
    }
    // All 0xFF: the largest sums.
    const std::vector<std::uint8_t> ones(200000, 0xFF);
    // Both halves hold the same bytes, so one sum serves for both.
    const std::uint32_t half = book::adler32Of(1, ones.data(), 100000);
    EXPECT_EQ(book::combineAdler32(half, half, 100000), book::adler32Of(1, ones.data(), ones.size()));
}

// The stored size alone tells the two forms apart: a full 2048 bytes is the slice itself, anything
// less is a stream. A stream that saves nothing must therefore not be kept.
TEST(EbzSlice, StoredAsAStreamWhenShorterElseAsItIs) {
    book::SliceCompressor compressor;
    std::vector<std::uint8_t> text(book::kEbzSliceSize);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("the dictionary "[i % 15]);
    const std::vector<std::uint8_t> noise = randomBytes(book::kEbzSliceSize, 3);
    std::uint8_t stored[book::kEbzSliceSize];
    std::uint8_t plain[book::kEbzSliceSize];

    const std::size_t size = book::storeSlice(compressor, text.data(), stored);
    ASSERT_LT(size, book::kEbzSliceSize);
    EXPECT_EQ(stored[0], 0x78);  // a zlib stream: deflate, its header's check
    EXPECT_EQ((stored[0] << 8 | stored[1]) % 31, 0);
    ASSERT_TRUE(book::restoreSlice(stored, size, plain, book::kEbzSliceSize));
    EXPECT_EQ(std::memcmp(plain, text.data(), sizeof plain), 0);

    EXPECT_EQ(book::storeSlice(compressor, noise.data(), stored), book::kEbzSliceSize);
    EXPECT_EQ(std::memcmp(stored, noise.data(), sizeof stored), 0);
    ASSERT_TRUE(book::restoreSlice(stored, book::kEbzSliceSize, plain, book::kEbzSliceSize));
    EXPECT_EQ(std::memcmp(plain, noise.data(), sizeof plain), 0);

    // A stream cut short, or one of a shorter slice, gives no slice.
    book::storeSlice(compressor, text.data(), stored);
    // Five bytes less takes away the stream's four-byte checksum and the end of its data.
    EXPECT_FALSE(book::restoreSlice(stored, size - 5, plain, book::kEbzSliceSize));
    // The stream is whole but ends after 2048 bytes, half of what is asked for, and a partly
    // filled slice must not pass as a good one.
    EXPECT_FALSE(book::restoreSlice(stored, size, plain, book::kEbzSliceSize * 2));
    // A stored size above the plain size is neither of the two forms.
    EXPECT_FALSE(book::restoreSlice(stored, book::kEbzSliceSize + 1, plain, book::kEbzSliceSize));
}

// A file put together by hand as the readers read it: two slices, one a
// stream, the last one plain (noise), the plain length off a boundary.
std::vector<std::uint8_t> handMadeFile(std::vector<std::uint8_t>& plain) {
    // Returns the file and leaves the expected plain bytes, 2048 + 1000 = 3048 of them, in the
    // argument, whose old contents are dropped.
    plain.assign(book::kEbzSliceSize, 'a');
    const std::vector<std::uint8_t> noise = randomBytes(1000, 5);
    plain.insert(plain.end(), noise.begin(), noise.end());
    std::vector<std::uint8_t> last(noise);
    last.resize(book::kEbzSliceSize);  // filled up with zeros
    book::SliceCompressor compressor;
    std::uint8_t first[book::kEbzSliceSize];
    const std::size_t firstSize = book::storeSlice(compressor, plain.data(), first);
    book::EbzHeader header;
    header.plainLength = plain.size();
    // The sum and the length cover the 3048 plain bytes only, without the zeros that fill up the
    // last slice.
    header.adler = book::adler32Of(1, plain.data(), plain.size());
    header.time = 1;
    const std::array<std::uint8_t, book::kEbzHeaderSize> head = book::encodeEbzHeader(header);
    std::vector<std::uint8_t> file(head.begin(), head.end());
    // Two slices and 2-byte offsets put the first slice at 22 + 3 * 2 = 28.
    const std::uint64_t start = book::firstSliceAt(plain.size(), book::kEbzSliceSize);
    // Three offsets for two slices: each slice ends where the next offset points, and the last one
    // is the file's length. 3048 is below 65536, hence the two bytes for each.
    for (std::uint64_t offset : {start, start + firstSize, start + firstSize + book::kEbzSliceSize}) {
        std::uint8_t at[2];
        book::putSliceOffset(at, 2, offset);
        file.insert(file.end(), at, at + 2);
    }
    file.insert(file.end(), first, first + firstSize);
    file.insert(file.end(), last.begin(), last.end());
    return file;
}

TEST(EbzFile, TheReaderGivesThePlainFileOrRefusesIt) {
    std::vector<std::uint8_t> plain;
    const std::vector<std::uint8_t> file = handMadeFile(plain);
    const std::optional<book::EbzContents> contents = book::decodeEbz(file.data(), file.size());
    ASSERT_TRUE(contents);
    // The last slice restores to 2048 bytes, so equality also shows that the reader cuts its 1048
    // filling zeros off by the header's length.
    EXPECT_EQ(contents->plain, plain);
    EXPECT_EQ(contents->header.time, 1u);

    struct Damage {
        const char* what;
        std::size_t at;  // a byte changed, or the length cut to
        bool cut;
    };
    // Byte 24 lies within the table, which takes bytes 22 to 27, and byte 30 follows the two
    // header bytes of the stream that starts at 28.
    const Damage damages[] = {
        {"the file cut inside the table", 24, true},
        {"the last slice cut", file.size() - 1, true},
        {"the sum", 17, false},
        {"the length", 13, false},
        {"a slice's end past the file", 25, false},
        {"the first slice inside the table", 23, false},
        {"a stream's byte", 30, false},
    };
    for (const Damage& d : damages) {
        std::vector<std::uint8_t> damaged = file;
        if (d.cut) {
            damaged.resize(d.at);
        } else {
            // Flipping a bit is sure to change the byte, whatever it held. In byte 13 it turns the
            // length 3048 into 2984, which still means two slices and 2-byte offsets, so the
            // layout alone cannot give the damage away.
            damaged[d.at] ^= 0x40;
        }
        EXPECT_FALSE(book::decodeEbz(damaged.data(), damaged.size())) << d.what;
    }
    std::vector<std::uint8_t> longer = file;
    longer.push_back(0);
    // The table's last offset has to be the file's end exactly, so extra bytes are refused just
    // like missing ones.
    EXPECT_FALSE(book::decodeEbz(longer.data(), longer.size())) << "a byte after the last slice";
}

}  // namespace
