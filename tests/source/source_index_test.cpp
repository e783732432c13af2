// The source index reader over hand-made index files: the header and
// directory, the entry fields at their limits, the stream's end and a
// damaged index.
#include "source/source_index.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "book/byte_order.h"
#include "support/index_bytes.h"
#include "support/run_binary.h"
#include "support/run_ends.h"

using namespace lexoconv;

namespace {

using testsupport::TempDir;
using testsupport::indexEntry;
using testsupport::indexPrelude;
using testsupport::writeFileBytes;

struct Reader {
    source::SourceIndex index;
    std::vector<source::SourceIndexEntry> entries;
    explicit Reader(const std::string& path) {
        source::openSourceIndex(index, path);
        source::SourceIndexEntry entry;
        while (source::readSourceIndexEntry(index, entry)) entries.push_back(entry);
        // Once ended, the stream stays ended.
        EXPECT_FALSE(source::readSourceIndexEntry(index, entry));
        source::closeSourceIndex(index);
    }
};

TEST(SourceIndex, FindsTheStreamThroughHeaderAndDirectory) {
    TempDir dir;
    // Directory in block 3 (byte 6144), stream at block 5 offset 0x123 = byte 10531.
    std::string bytes = indexPrelude(3, 5, 0x0123);
    ASSERT_EQ(bytes.size(), 10531u);
    bytes += indexEntry(37, 0x3039, 1, "cat", "cat text");
    writeFileBytes(dir / "a.idx", bytes);
    Reader reader(dir / "a.idx");
    ASSERT_EQ(reader.entries.size(), 1u);
    const source::SourceIndexEntry& e = reader.entries[0];
    EXPECT_EQ(e.dictionaryNumber, 37);
    EXPECT_EQ(e.dataOffset, 0x3039u);
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.extra, 0x01020304u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.key)), "cat");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.text)), "cat text");
}

TEST(SourceIndex, EntryFieldsAtTheirLimits) {
    TempDir dir;
    std::string longKey(255, 'K');
    std::string longText(255, '\xfe');
    std::string bytes = indexPrelude(1, 2, 7);
    bytes += indexEntry(1, 0, 0, "", "");
    bytes += indexEntry(2, 0xFFFFFFFF, 0xFFFF, longKey, longText);
    bytes += indexEntry(3, 17, 2, "x", "");
    writeFileBytes(dir / "a.idx", bytes);
    Reader reader(dir / "a.idx");
    ASSERT_EQ(reader.entries.size(), 3u);
    EXPECT_EQ(reader.entries[0].keyLength, 0);
    EXPECT_EQ(reader.entries[0].textLength, 0);
    EXPECT_EQ(reader.entries[0].key[0], 0);
    EXPECT_EQ(reader.entries[0].text[0], 0);
    const source::SourceIndexEntry& big = reader.entries[1];
    EXPECT_EQ(big.kind, -1);
    EXPECT_EQ(big.dataOffset, 0xFFFFFFFFu);
    EXPECT_EQ(big.keyLength, 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(big.key), 255), longKey);
    EXPECT_EQ(big.key[255], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(big.text), 255), longText);
    EXPECT_EQ(big.text[255], 0);
    EXPECT_EQ(reader.entries[2].dictionaryNumber, 3);
    EXPECT_EQ(reader.entries[2].kind, 2);
    // Read into the record that held the longest fields: nothing of them stays.
    const source::SourceIndexEntry& after = reader.entries[2];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.key), sizeof after.key),
              "x" + std::string(sizeof after.key - 1, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.text), sizeof after.text),
              std::string(sizeof after.text, '\0'));
}

// A file that ends inside the fixed part, the key or the text of an entry
// is damaged, unless what it holds of that entry is zeros (the fill after
// the last entry); an entry that ends exactly at the end of the file is
// delivered.
TEST(SourceIndex, StreamEndsAtTheFirstIncompleteEntry) {
    std::string whole = indexEntry(5, 1, 0, "key", "text");  // 30 bytes
    constexpr std::size_t kBroken = 99;
    struct Case {
        std::size_t keep;  // bytes of the second entry kept in the file
        std::size_t expected;
    };
    const Case cases[] = {{0, 1}, {1, kBroken}, {22, kBroken}, {23, kBroken}, {25, kBroken},
                          {26, kBroken}, {29, kBroken}, {30, 2}};
    for (const Case& c : cases) {
        TempDir dir;
        std::string bytes = indexPrelude(1, 2, 0) + indexEntry(4, 0, 0, "a", "b") + whole.substr(0, c.keep);
        writeFileBytes(dir / "a.idx", bytes);
        if (c.expected == kBroken) {
            EXPECT_TRUE(testsupport::runEnds([&] { Reader reader(dir / "a.idx"); }, 1,
                                             "\nエラー: 変換元索引ファイルが壊れています: 00001019\n  ファイル: '" +
                                                 dir / "a.idx" + "'\n"))
                << "kept " << c.keep;
        } else {
            Reader reader(dir / "a.idx");
            EXPECT_EQ(reader.entries.size(), c.expected) << "kept " << c.keep;
        }
    }
    // Zero fill to the end of a block is the end of the stream.
    TempDir dir;
    std::string padded = indexPrelude(1, 2, 0) + indexEntry(4, 0, 0, "a", "b");
    padded.resize(3 * 2048, '\0');
    writeFileBytes(dir / "a.idx", padded);
    Reader reader(dir / "a.idx");
    EXPECT_EQ(reader.entries.size(), 88u);  // the entry and 87 of zeros; 22 zero bytes stay
}

// A stream longer than the reader's window: entries of every length cross
// its end and come out whole, in order.
TEST(SourceIndex, EntriesAcrossTheReadersWindow) {
    TempDir dir;
    std::string bytes = indexPrelude(1, 2, 0);
    std::vector<std::pair<std::string, std::string>> fields;
    for (std::size_t total = 0; total < 3 * book::kInputBufferSize; ) {
        std::size_t i = fields.size();
        std::string key(i * 37 % 256, static_cast<char>('a' + i % 26));
        std::string text(i * 101 % 256, static_cast<char>('A' + i % 26));
        fields.emplace_back(key, text);
        std::string entry = indexEntry(static_cast<int>(i % 50), static_cast<std::uint32_t>(i), 0, key, text);
        bytes += entry;
        total += entry.size();
    }
    writeFileBytes(dir / "a.idx", bytes);
    Reader reader(dir / "a.idx");
    ASSERT_EQ(reader.entries.size(), fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const source::SourceIndexEntry& e = reader.entries[i];
        ASSERT_EQ(e.dataOffset, i);
        ASSERT_EQ(e.dictionaryNumber, i % 50);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(e.key)), fields[i].first) << i;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(e.text)), fields[i].second) << i;
    }
}

// Header values that point outside the file, and files too short to hold the
// header or the directory fields, are a damaged index; a stream that starts
// exactly at the end of the file is empty.
TEST(SourceIndex, PositionsPastTheEndAreADamagedIndex) {
    std::string entry = indexEntry(4, 0, 0, "a", "b");
    std::string farDirectory(16, '\0');
    book::putBE32(farDirectory.data() + 12, 0xFFFFFFFF);
    farDirectory += entry;
    std::string farStream = indexPrelude(1, 2, 0) + entry;
    book::putBE32(farStream.data() + 2048 + 12, 0x7FFFFFFF);
    std::string farOffset = indexPrelude(1, 2, 0);
    book::putBE16(farOffset.data() + 2048 + 16, 0xFFFF);
    farOffset += entry;
    std::string shortDirectory(16, '\0');
    book::putBE32(shortDirectory.data() + 12, 1);
    shortDirectory.resize(2048 + 10, '\0');
    const std::string cases[] = {std::string(), std::string(15, '\0'), farDirectory, farStream, farOffset,
                                 shortDirectory};
    for (const std::string& bytes : cases) {
        TempDir dir;
        writeFileBytes(dir / "a.idx", bytes);
        EXPECT_TRUE(testsupport::runEnds([&] { Reader reader(dir / "a.idx"); }, 1,
                                         "エラー: 変換元索引ファイルが壊れています: "))
            << "file of " << bytes.size();
    }
    TempDir dir;
    writeFileBytes(dir / "a.idx", indexPrelude(1, 2, 0x0123));
    Reader reader(dir / "a.idx");
    EXPECT_TRUE(reader.entries.empty());
}

TEST(SourceIndexDeath, MissingFileIsAnOpenError) {
    TempDir dir;
    std::string path = dir / "missing.idx";
    EXPECT_TRUE(testsupport::runEnds(
        [&] {
            source::SourceIndex index;
            source::openSourceIndex(index, path);
        },
        1, "エラー: 変換元索引ファイル '" + path + "' を開けません\n  理由: そのようなファイルやフォルダはありません\n"));
}

}  // namespace
