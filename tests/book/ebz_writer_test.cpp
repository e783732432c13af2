// The compressed form of a book file: whatever the stages do to an output
// file (writes in any order, seeks back, patches, holes, the body pass's
// pieces written apart with their slices prepared), the .ebz holds the very
// bytes the plain file gets, and nothing is left beside it.
#include "book/ebz_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "book/block_file.h"
#include "support/run_binary.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

// Text of the kind a book holds: words from a small vocabulary and now and
// then a byte of noise, so that slices compress to about a third.
std::string bookText(std::size_t size, unsigned seed) {
    static const char* const kWords[] = {"dictionary ", "entry ", "\x1f\x04", "headword ", "\x24\x22\x24\x24", "of ",
                                         "the ", "\x1f\x0a", "reference ", "volume "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % std::size(kWords)];
        if (random() % 7 == 0) text += static_cast<char>(random());
    }
    text.resize(size);
    return text;
}

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// What a case does to an output file.
using Script = std::function<void(book::OutputFile&)>;

void writeAt(book::OutputFile& out, std::int64_t offset, const std::string& bytes) {
    book::outputSeek(out, offset);
    book::writeBytes(out, bytes.data(), bytes.size());
}

// The body pass's way: a few bytes through the buffer, then pieces written
// apart from it, their slices prepared beforehand (for a compressed file),
// then what the stream carried past its last boundary, then more bytes
// through the buffer.
void bodyPassWrites(book::OutputFile& out, std::int64_t start, const std::vector<std::size_t>& pieces) {
    book::outputSeek(out, start);
    book::writeBytes(out, "\x1f\x02", 2);
    book::flushBuffer(out);
    std::int64_t at = start + 2;
    book::SliceStream stream;
    book::SliceCompressor compressor;
    unsigned seed = 1;
    for (std::size_t size : pieces) {
        const std::string bytes = bookText(size, seed++);
        // Two pieces where a batch's output spilled out of its buffer.
        const std::size_t half = size / 3;
        const platform::WritePiece held[2] = {{bytes.data(), half}, {bytes.data() + half, size - half}};
        if (out.compressed) {
            book::PreparedSlices prepared;
            book::prepareSlices(prepared, stream, static_cast<std::uint64_t>(at), held, 2);
            book::compressPrepared(prepared, compressor);
            ASSERT_TRUE(book::writePiecesAt(out, held, 2, at, &prepared));
        } else {
            ASSERT_TRUE(book::writePiecesAt(out, held, 2, at));
        }
        at += static_cast<std::int64_t>(size);
    }
    if (out.compressed && stream.carrySize > 0) {
        const platform::WritePiece carry{stream.carry.data(), stream.carrySize};
        ASSERT_TRUE(book::writePiecesAt(out, &carry, 1, static_cast<std::int64_t>(stream.carryAt)));
    }
    book::markWrittenTo(out, at);
    book::writeBytes(out, "\x1f\x03", 2);
    book::padToBlock(out);
}

struct Case {
    const char* name;
    Script script;
};

const Case kCases[] = {
    {"nothing at all", [](book::OutputFile&) {}},
    {"one write, the last slice short", [](book::OutputFile& out) { writeAt(out, 0, bookText(10000, 1)); }},
    // HONMON: the body from a later block first, then the blocks before it
    // (the upper index pages after the leaves they list), block 1, and
    // 8-byte patches inside the body.
    {"the body first, then the blocks before it, then patches",
     [](book::OutputFile& out) {
         writeAt(out, 40 * 2048, bookText(300000, 2));
         for (int block = 4; block < 40; ++block) writeAt(out, (block - 1) * 2048, bookText(2048, 100 + block));
         writeAt(out, 2048, bookText(2048, 3));
         writeAt(out, 2 * 2048, bookText(2048, 4));
         writeAt(out, 0, std::string(64, '\x01'));
         book::padToBlock(out);
         std::vector<std::string> ends;
         std::vector<book::OutputPatch> patches;
         for (std::int64_t site = 40 * 2048 + 17; site < 40 * 2048 + 300000; site += 977) ends.push_back(noise(8, site));
         std::int64_t site = 40 * 2048 + 17;
         for (const std::string& end : ends) {
             patches.push_back({site, end.data(), end.size()});
             site += 977;
         }
         // One across two slices, and two in one slice.
         patches.push_back({41 * 2048 - 3, "ABCDEFGH", 8});
         patches.push_back({50 * 2048 + 5, "12345678", 8});
         patches.push_back({50 * 2048 + 9, "abcdefgh", 8});
         book::patchOutput(out, patches.data(), patches.size());
     }},
    {"small writes across slice boundaries",
     [](book::OutputFile& out) {
         const std::string text = bookText(30000, 5);
         for (std::size_t at = 0, size = 1; at < text.size(); at += size, size = size * 3 % 4099 + 1) {
             book::writeBytes(out, text.data() + at, std::min(size, text.size() - at));
         }
     }},
    {"noise, slices stored as they are, past a round and a room",
     [](book::OutputFile& out) { writeAt(out, 0, noise(700000, 6)); }},
    {"holes of zeros, and the end off a boundary",
     [](book::OutputFile& out) {
         writeAt(out, 5, "start");
         writeAt(out, 9000, bookText(3000, 7));
         writeAt(out, 200001, "end");
     }},
    {"a slice written again after it was made",
     [](book::OutputFile& out) {
         writeAt(out, 0, bookText(500000, 8));
         writeAt(out, 2048 * 3 + 100, noise(5000, 9));
         writeAt(out, 0, noise(2048, 10));
     }},
    {"a gaiji font: a header, glyphs in units that leave gaps",
     [](book::OutputFile& out) {
         writeAt(out, 0, std::string(16, '\x02'));
         book::padToBlock(out);
         for (int glyph = 0; glyph < 60; ++glyph) {
             if (glyph % 21 == 20) book::padToBlock(out);
             book::writeBytes(out, noise(48, glyph).data(), 48);
         }
     }},
    {"the body pass's pieces, prepared",
     [](book::OutputFile& out) { bodyPassWrites(out, 3 * 2048, {1, 2047, 2048, 5000, 40000, 3, 70000, 2050, 1000}); }},
    {"the body pass's pieces, one short of a slice",
     [](book::OutputFile& out) { bodyPassWrites(out, 2048, {2045}); }},
};

class CompressedOutput : public testing::TestWithParam<Case> {};

TEST_P(CompressedOutput, HoldsThePlainFilesBytes) {
    TempDir dir;
    const std::string plainPath = dir / "plain";
    const std::string path = dir / "HONMON";
    book::OutputFile plain;
    book::createOutput(plain, book::FileRole::bookBody, plainPath);
    GetParam().script(plain);
    book::closeOutput(plain);
    book::OutputFile compressed;
    book::createCompressedOutput(compressed, book::FileRole::bookBody, path, 1234567890u);
    EXPECT_EQ(compressed.path, path + ".ebz");
    GetParam().script(compressed);
    book::closeOutput(compressed);

    const std::string file = testsupport::readFileBytes(path + ".ebz");
    const std::optional<book::EbzContents> contents =
        book::decodeEbz(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(contents);
    EXPECT_EQ(std::string(contents->plain.begin(), contents->plain.end()), testsupport::readFileBytes(plainPath));
    EXPECT_EQ(contents->header.time, 1234567890u);
    EXPECT_EQ(contents->header.level, 0);
    // The work file went.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"HONMON.ebz", "plain"}));
}

INSTANTIATE_TEST_SUITE_P(Scripts, CompressedOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

// Spans of any size at any offsets, several rewriting bytes written before
// (in the same call, before their round was compressed, or after), some in
// one call: the file holds each byte's last value, zeros where none came.
TEST(EbzWriter, TakesSpansInAnyOrder) {
    TempDir dir;
    book::EbzWriter writer;
    ASSERT_TRUE(book::openEbzWriter(writer, dir / "f.ebz", 7u));
    std::vector<std::uint8_t> model;
    std::mt19937 random(11);
    std::vector<std::string> held;  // the bytes of the spans of one call
    std::vector<book::EbzSpan> spans;
    for (int k = 0; k < 400; ++k) {
        const std::size_t offset = random() % 400000;
        const std::size_t size = random() % 3 == 0 ? 2048 * (1 + random() % 40) : 1 + random() % 5000;
        held.push_back(random() % 2 == 0 ? bookText(size, k) : noise(size, k));
        const std::string& bytes = held.back();
        if (model.size() < offset + size) model.resize(offset + size);
        std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(offset));
        spans.push_back({offset, bytes.data(), size});
        if (random() % 4 != 0) {
            ASSERT_TRUE(book::writeEbz(writer, spans.data(), spans.size()));
            spans.clear();
            held.clear();
        }
    }
    ASSERT_TRUE(book::writeEbz(writer, spans.data(), spans.size()));
    ASSERT_TRUE(book::finishEbz(writer));
    const std::string file = testsupport::readFileBytes(dir / "f.ebz");
    const auto contents = book::decodeEbz(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->plain, model);
    EXPECT_FALSE(testsupport::fileExists(dir / "f.ebz.slices"));
}

// Without a time given, the header records the time the file is closed.
TEST(CompressedOutputTime, IsTheCloseWhenNoneIsGiven) {
    TempDir dir;
    book::OutputFile out;
    book::createCompressedOutput(out, book::FileRole::outputFont, dir / "GAI16H00", std::nullopt);
    writeAt(out, 0, bookText(5000, 1));
    const auto before = static_cast<std::uint32_t>(std::time(nullptr));
    book::closeOutput(out);
    const auto after = static_cast<std::uint32_t>(std::time(nullptr));
    const std::string file = testsupport::readFileBytes(dir / "GAI16H00.ebz");
    const auto contents = book::decodeEbz(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(contents);
    EXPECT_GE(contents->header.time, before);
    EXPECT_LE(contents->header.time, after);
}

}  // namespace
