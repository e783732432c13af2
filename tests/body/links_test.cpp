// The link pass by hand: the order of the targets, the probes of the search,
// the reference text of a site, and the pass over a hand-made HONMON.
#include "body/links.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "body/convert_helpers.h"
#include "support/bytes.h"

using namespace lexoconv;

using bodytest::hex;
using testsupport::TempDir;

namespace {

using testsupport::console;

std::string keyString(const body::LinkTable& table, int i) {
    return reinterpret_cast<const char*>(table.stringPool + table.targets[i].keyOffset);
}

// A table whose targets hold the keys in this order (entry i at HONMON
// offset 100 * i).
std::unique_ptr<body::LinkTable> tableOf(const std::vector<std::string>& keys) {
    auto table = std::make_unique<body::LinkTable>();
    for (const std::string& key : keys) {
        body::LinkTarget& target = table->targets[table->targetCount];
        target.keyOffset = table->poolUsed;
        target.honmonOffset = 100 * table->targetCount;
        std::memcpy(table->stringPool + table->poolUsed, key.c_str(), key.size() + 1);
        table->poolUsed += static_cast<std::int32_t>(key.size()) + 1;
        ++table->targetCount;
    }
    return table;
}

TEST(LinkPass, TargetsSortByUnsignedBytesWithPrefixesFirst) {
    auto table = tableOf({"b", "ab", hex("82 A0"), "a", "", "a" + hex("FF"), "A", hex("82"), "ab"});
    body::sortLinkTargets(*table);
    std::vector<std::string> sorted;
    for (int i = 0; i < table->targetCount; ++i) sorted.push_back(keyString(*table, i));
    EXPECT_EQ(sorted, (std::vector<std::string>{"", "A", "a", "ab", "ab", "a" + hex("FF"), "b", hex("82"),
                                                 hex("82 A0")}));
    // Equal keys keep the order of their entries.
    EXPECT_EQ(table->targets[3].honmonOffset, 100);
    EXPECT_EQ(table->targets[4].honmonOffset, 800);
}

unsigned nextRandom(unsigned& seed) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
}

// count keys of zero to three pieces each, drawn with the seed.
template <std::size_t N>
std::vector<std::string> randomKeys(const std::string (&pieces)[N], int count, unsigned& seed) {
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
        std::string key;
        for (unsigned n = nextRandom(seed) % 4; n > 0; --n) key += pieces[nextRandom(seed) % N];
        keys.push_back(key);
    }
    return keys;
}

// Keys that share long prefixes, end at and around their eighth byte, repeat
// and hold bytes above 0x7F: the order is that of a stable sort by strcmp.
TEST(LinkPass, TargetsSortAsAStableStrcmpSort) {
    const std::string pieces[] = {"", "a", "b", "ab", "abcdefg", "abcdefgh", "abcdefghi", "abcdefgh" + hex("FF"),
                                  hex("82 A0"), hex("81"), hex("FF FF"), " ", "~"};
    unsigned seed = 12345;
    const std::vector<std::string> keys = randomKeys(pieces, 3000, seed);
    auto table = tableOf(keys);
    body::sortLinkTargets(*table);

    std::vector<int> expected(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) expected[i] = static_cast<int>(i);
    std::stable_sort(expected.begin(), expected.end(),
                     [&keys](int a, int b) { return std::strcmp(keys[a].c_str(), keys[b].c_str()) < 0; });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(table->targets[i].honmonOffset, 100 * expected[i]) << i << " " << testsupport::hex(keys[expected[i]]);
    }
}

TEST(LinkPass, TheSearchProbesTheMiddleOfItsRange) {
    // Sorted already: 7 targets.
    auto table = tableOf({"cat ", "catalog ", "cattle ", "dog ", "dogma ", "zebra ", hex("82 A0 FF FF 20")});
    struct Case {
        std::string key;
        std::int32_t found;
    };
    const Case cases[] = {
        {"", 3},                         // equals every target: the first probe
        {"cat", 1},                      // probes 3 (higher), then 1, which begins with it
        {"cat ", 0},                     // 3, 1, then 0
        {"catt", 2},                     // 3, 1, then 2
        {"dogm", 4},                     // 3, 5, then 4
        {"dog", 3},
        {hex("82 A0 FF FF"), 6},         // unsigned: after every ASCII key
        {"catalogue", -1},               // longer than the target's string
        {"a", -1},
        {"zz", -1},
        {hex("82"), 6},
    };
    const std::vector<std::uint64_t> prefixes = body::targetPrefixes(*table);
    for (const Case& c : cases) {
        const auto* key = reinterpret_cast<const std::uint8_t*>(c.key.data());
        EXPECT_EQ(body::findLinkTarget(*table, key, c.key.size()), c.found) << testsupport::hex(c.key);
        EXPECT_EQ(body::findLinkTarget(*table, prefixes, key, c.key.size()), c.found) << testsupport::hex(c.key);
    }
    // The empty reference resolves to index count / 2 whatever the count.
    for (int count : {1, 2, 5, 6, 1000}) {
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) keys.push_back("k" + std::to_string(10000 + i));
        auto many = tableOf(keys);
        EXPECT_EQ(body::findLinkTarget(*many, nullptr, 0), count / 2) << count;
    }
    auto none = tableOf({});
    EXPECT_EQ(body::findLinkTarget(*none, nullptr, 0), -1);
}

// The search with the targets' prefixes answers as the plain one for keys
// shorter than, as long as and longer than the prefix, found or not.
TEST(LinkPass, ThePrefixedSearchAnswersAsThePlainOne) {
    const std::string pieces[] = {"a", "b", "abcdefg", "abcdefgh", hex("82 A0"), hex("FF"), " ", "zz"};
    unsigned seed = 777;
    const std::vector<std::string> keys = randomKeys(pieces, 2000, seed);
    auto next = [&seed] { return nextRandom(seed); };
    auto table = tableOf(keys);
    body::sortLinkTargets(*table);
    const std::vector<std::uint64_t> prefixes = body::targetPrefixes(*table);
    for (int i = 0; i < 4000; ++i) {
        std::string query = keys[next() % keys.size()];
        query = query.substr(0, next() % (query.size() + 1));  // a prefix of a key, or the key
        if (next() % 3 == 0) query += pieces[next() % std::size(pieces)];  // or longer, found or not
        const auto* key = reinterpret_cast<const std::uint8_t*>(query.data());
        ASSERT_EQ(body::findLinkTarget(*table, prefixes, key, query.size()),
                  body::findLinkTarget(*table, key, query.size()))
            << testsupport::hex(query);
    }
}

TEST(LinkPass, ReferenceTextSkipsTheArrowAndTheRunEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        bool hasText;
        std::string text;
    };
    const Case cases[] = {
        {"Latin after the run", hex("81 CB FF FF") + "cat", true, "cat"},
        {"Japanese in the arrow's run", hex("81 CB 82 C8 82 B5 FF FF"), true, hex("82 C8 82 B5 FF FF")},
        {"only 0xFF after the arrow", hex("81 CB FF FF FF"), true, ""},
        {"the arrow alone", hex("81 CB"), true, ""},
        {"a zero ends it", hex("81 CB") + std::string("ab\0cd", 5), true, "ab"},
        {"one byte kept", hex("81"), false, ""},
        {"nothing kept", "", false, ""},
    };
    for (const Case& c : cases) {
        std::uint8_t buffer[256] = {};
        std::memcpy(buffer, c.bytes.data(), c.bytes.size());
        const std::uint8_t* key = nullptr;
        std::size_t length = 99;
        ASSERT_EQ(body::referenceText(buffer, c.bytes.size(), key, length), c.hasText) << c.name;
        if (c.hasText) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), length), c.text) << c.name;
        }
    }
}

// A HONMON of placeholders; the pass runs over it.
struct LinkPassRun {
    TempDir dir;
    std::string output;
    std::string honmon;

    // HONMON: the placeholder at each site's offset, 'x' everywhere else.
    void run(body::LinkTable& table, std::size_t honmonSize) {
        std::string before(honmonSize, 'x');
        for (int j = 0; j < table.siteCount; ++j) {
            before.replace(static_cast<std::size_t>(table.sites[j].placeholderOffset), 8,
                           hex("1F 62 00 00 00 01 00 00"));
        }
        testsupport::writeFileBytes(dir / "HONMON", before);
        book::OutputFile out;
        ASSERT_TRUE(book::openForUpdate(out, book::FileRole::bookBody, dir / "HONMON"));
        testing::internal::CaptureStdout();
        body::resolveLinks(out, table);
        output = testing::internal::GetCapturedStdout();
        book::closeOutput(out);
        honmon = testsupport::readFileBytes(dir / "HONMON");
    }
};

// A site whose reference bytes come from source, as the body pass keeps them,
// in an entry that begins at HONMON offset 16384 + 2 * placeholder (block 9,
// offset 2 * placeholder).
void addSite(body::LinkTable& table, const std::string& source, std::int32_t arrow, std::int32_t placeholder,
             std::uint8_t length) {
    const body::ClosedReference closed = {arrow, placeholder, length};
    body::recordLinkSites(table, &closed, 1, 0, 16384 + 2 * placeholder,
                          body::SourceBytes{reinterpret_cast<const std::uint8_t*>(source.data()), 0, source.size()});
}

TEST(LinkPass, WritesTheTargetsPositionOrTheEntrysOwn) {
    // Source: "⇒cat " at 0, "⇒dog." at 8, "⇒cow " at 16, "⇒" alone at 24,
    // a 300-byte reference at 30 (length 44), one of 257 bytes at 400
    // (length 1: nothing after the arrow), "⇒dog" at the file's end with a
    // length reaching past it.
    std::string source = hex("81 CB FF FF") + "cat " + hex("81 CB FF FF") + "dog." + hex("81 CB FF FF") + "cow " +
                         hex("81 CB FF FF") + "  ";
    source += hex("81 CB FF FF") + "emu" + std::string(400 - 30 - 7, 'z');
    source += hex("81 CB FF FF") + "dog" + std::string(300, 'y');
    std::int32_t last = static_cast<std::int32_t>(source.size());
    source += hex("81 CB FF FF") + "dog";

    auto table = tableOf({"emu ", "dog ", "emu" + std::string(40, 'z') + " ", "cat "});
    table->targets[0].honmonOffset = 6144 + 16;  // block 4, offset 16
    table->targets[1].honmonOffset = 4096 + 1234;
    table->targets[2].honmonOffset = 8192;
    table->targets[3].honmonOffset = 20482;  // block 11, offset 2
    addSite(*table, source, 0, 10, 7);
    addSite(*table, source, 8, 30, 7);
    addSite(*table, source, 16, 50, 7);
    addSite(*table, source, 24, 70, 4);
    addSite(*table, source, 30, 90, 44);
    addSite(*table, source, 400, 110, 1);
    addSite(*table, source, last, 130, 200);

    LinkPassRun pass;
    pass.run(*table, 200);
    struct Expect {
        std::size_t at;
        const char* bytes;
        const char* why;
    };
    const Expect expected[] = {
        {10, "1F 62 00 00 00 11 00 02", "cat: block 11, offset 2"},
        {30, "1F 62 00 00 00 03 12 34", "dog: block 3, offset 1234"},
        {50, "1F 62 00 00 00 09 01 00", "cow names no entry: its own entry, block 9, offset 100"},
        {70, "1F 62 00 00 00 04 00 16", "empty: the first probe, index 2 of the sorted 4"},
        {90, "1F 62 00 00 00 05 00 00", "the low 8 bits keep \"emu\" and 37 'z'"},
        {110, "1F 62 00 00 00 09 02 20", "nothing after the arrow: its own entry, offset 220"},
        {130, "1F 62 00 00 00 03 12 34", "only the bytes the source holds: dog"},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(testsupport::hex(pass.honmon.substr(e.at, 8)), testsupport::hex(hex(e.bytes))) << e.why;
    }
    // Nothing else changed.
    std::string rest = pass.honmon;
    for (const Expect& e : expected) rest.replace(e.at, 8, std::string(8, 'x'));
    EXPECT_EQ(rest, std::string(200, 'x'));

    std::string lines;
    for (int p : {0, 14, 28, 42, 57, 71, 85}) lines += console("\rリンクを更新中... " + std::to_string(p) + "%終了");
    EXPECT_EQ(pass.output, lines + console("\rリンクを更新中... 100%終了 (7件)\n"));
}

TEST(LinkPass, WithoutReferencesOnlyTheClosingLine) {
    auto table = tableOf({"cat "});
    LinkPassRun pass;
    pass.run(*table, 16);
    EXPECT_EQ(pass.output, console("\rリンクを更新中... 100%終了 (0件)\n"));
    EXPECT_EQ(pass.honmon, std::string(16, 'x'));
}

}  // namespace
