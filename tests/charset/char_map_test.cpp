// The single-byte character map.
#include "charset/char_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

using namespace lexoconv;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CharMap, DefinitionHasUniqueBytesAndOnlyUsedGaiji) {
    std::set<int> bytes;
    for (const charset::CharMapRow& row : charset::kCharMapDefinition) {
        // The cast makes the byte print as a number; a uint8_t would go to the stream as a
        // character.
        EXPECT_TRUE(bytes.insert(row.sourceByte).second) << "duplicate " << int(row.sourceByte);
        if (charset::isNarrowGaijiCode(row.code)) {
            // The range alone is not enough: 0xA180 lies between the two ends, but its low byte is
            // outside 0x21 to 0x7E.
            EXPECT_GE(row.code, 0xA121);
            EXPECT_LE(row.code, 0xA25B);
            EXPECT_GE(row.code & 0xFF, 0x21);
            EXPECT_LE(row.code & 0xFF, 0x7E);
        } else if (row.code != 0) {
            EXPECT_GE(row.code >> 8, 0x21);
            EXPECT_LE(row.code >> 8, 0x7E);
            EXPECT_GE(row.code & 0xFF, 0x21);
            EXPECT_LE(row.code & 0xFF, 0x7E);
        }
    }
    EXPECT_EQ(bytes.size(), 92u);
}

TEST(CharMap, MapIsBuiltFromTheDefinitionOnly) {
    std::map<int, std::uint16_t> defined;
    for (const charset::CharMapRow& row : charset::kCharMapDefinition) defined[row.sourceByte] = row.code;
    // Walks all 256 bytes, so a byte without a row must give 0, the same answer as a row whose
    // code is 0.
    for (int b = 0; b < 256; ++b) {
        auto it = defined.find(b);
        EXPECT_EQ(charset::charMapCode(static_cast<std::uint8_t>(b)), it == defined.end() ? 0 : it->second) << b;
    }
    EXPECT_EQ(charset::charMapCode(0x41), 0);  // printable ASCII has no rows
    EXPECT_EQ(charset::charMapCode(0xA5), 0xA25B);
    EXPECT_EQ(charset::charMapCode(0x07), 0);
    EXPECT_EQ(charset::charMapCode(0xF0), 0);
}

TEST(CharMap, RowsThatShareACode) {
    struct Shared { std::uint8_t first; std::uint8_t second; std::uint16_t code; };
    const Shared shared[] = {
        {0x0B, 0x91, 0xA121}, {0x80, 0x87, 0xA137}, {0xB1, 0xED, 0xA125}, {0xB2, 0xB9, 0xA128},
        {0xB4, 0xBA, 0xA12A}, {0x0E, 0x84, 0xA231}, {0x0F, 0x94, 0xA234}, {0xD2, 0xD7, 0xA23C},
        {0xA4, 0xC5, 0xA242}, {0x1E, 0x8E, 0xA254}, {0x1F, 0x99, 0xA255}, {0x1D, 0x8F, 0x2272},
        {0x1B, 0x92, 0x2341}, {0xD0, 0xE1, 0x2642},
    };
    std::map<std::uint16_t, int> uses;
    for (const charset::CharMapRow& row : charset::kCharMapDefinition) {
        // Rows with code 0 are left out, since they would count as sharing a code.
        if (row.code != 0) ++uses[row.code];
    }
    int sharedCodes = 0;
    for (const auto& [code, count] : uses) {
        EXPECT_LE(count, 2) << std::hex << code;
        if (count == 2) ++sharedCodes;
    }
    // The table above lists 14 different codes, so this count together with the lookups below
    // proves it complete: a new shared pair in the definition fails here until it is added.
    EXPECT_EQ(sharedCodes, 14);
    for (const Shared& s : shared) {
        EXPECT_EQ(charset::charMapCode(s.first), s.code) << int(s.first);
        EXPECT_EQ(charset::charMapCode(s.second), s.code) << int(s.second);
    }
}

}  // namespace
