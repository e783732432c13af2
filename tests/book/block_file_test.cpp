// The block file layer: the buffered output and input files, their
// big-endian writes, blocks and seeks, the patches, and the ends of the run
// their failures take.
#include "book/block_file.h"

#include <gtest/gtest.h>

#include "support/bytes.h"
#include "support/run_binary.h"
#include "support/run_ends.h"

using namespace lexoconv;

using testsupport::TempDir;
using testsupport::bytes;

namespace {

TEST(OutputFile, WritesBigEndianPadsAndSeeks) {
    TempDir dir;
    std::string path = dir / "out";
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, path);
    book::writeBE32(out, 258);
    book::writeBE16(out, 1);
    EXPECT_EQ(book::outputTell(out), 6);
    book::padToBlock(out);
    EXPECT_EQ(book::outputTell(out), 2048);
    book::padToBlock(out);  // on a boundary: nothing
    EXPECT_EQ(book::outputTell(out), 2048);
    book::seekBlock(out, 3);
    EXPECT_EQ(book::outputTell(out), 4096);
    book::writeByte(out, 0xAB);
    book::seekBlock(out, 1);
    book::writeByte(out, 0xCD);  // over the first byte
    EXPECT_EQ(book::fileLength(out), 4097);
    EXPECT_EQ(book::outputTell(out), 1);
    book::closeOutput(out);

    std::string written = testsupport::readFileBytes(path);
    ASSERT_EQ(written.size(), 4097u);
    EXPECT_EQ(written.substr(0, 6), bytes({0xCD, 0x00, 0x01, 0x02, 0x00, 0x01}));
    EXPECT_EQ(written.substr(6, 4090), std::string(4090, '\0'));
    EXPECT_EQ(static_cast<std::uint8_t>(written[4096]), 0xAB);
}

// Seeks back into what the buffer holds, writes there and returns to the
// end, also across a flush of the buffer in the middle of the rewritten bytes.
TEST(OutputFile, RewritesBytesStillInTheBuffer) {
    TempDir dir;
    std::string path = dir / "out";
    std::string expected(3000, 'a');
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, path);
    book::writeBytes(out, expected.data(), expected.size());
    book::outputSeek(out, 10);
    book::writeBytes(out, "XY", 2);
    expected.replace(10, 2, "XY");
    EXPECT_EQ(book::outputTell(out), 12);
    EXPECT_EQ(book::fileLength(out), 3000);
    book::outputSeek(out, 3000);
    book::writeByte(out, 'z');
    expected += 'z';
    // Back to 1000 and on past the old end and the buffer's size.
    book::outputSeek(out, 1000);
    std::string piece((book::kOutputBufferSize / 100 + 5) * 100, 'q');
    for (std::size_t i = 0; i < piece.size(); i += 100) book::writeBytes(out, piece.data() + i, 100);
    expected.replace(1000, piece.size(), piece);
    EXPECT_EQ(book::fileLength(out), static_cast<std::int64_t>(expected.size()));
    book::outputSeek(out, 5);
    book::writeByte(out, 'H');  // the start is no longer in the buffer
    expected[5] = 'H';
    book::outputSeek(out, 1010);
    book::writeByte(out, 'K');
    expected[1010] = 'K';
    book::closeOutput(out);
    EXPECT_EQ(testsupport::readFileBytes(path), expected);
}

TEST(OutputFile, PadCountsFollowTheBlockRule) {
    struct Case { int start; int expectedEnd; };
    for (Case c : {Case{0, 2048}, Case{4, 2048}, Case{2047, 2048}, Case{2049, 4096}, Case{4096, 4096}}) {
        TempDir dir;
        book::OutputFile out;
        book::createOutput(out, book::FileRole::bookBody, dir / "pad");
        std::string filler(static_cast<size_t>(c.start), 'x');
        book::writeBytes(out, filler.data(), filler.size());
        book::padToBlock(out);
        EXPECT_EQ(book::outputTell(out), c.expectedEnd) << c.start;
        book::closeOutput(out);
    }
}

TEST(OutputFile, LargeWritesAndUpdateModeReadBack) {
    TempDir dir;
    std::string path = dir / "big";
    std::string large(200000, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
    {
        book::OutputFile out;
        book::createOutput(out, book::FileRole::bookBody, path);
        book::writeBytes(out, "ab", 2);
        book::writeBytes(out, large.data(), large.size());
        book::closeOutput(out);
    }
    EXPECT_EQ(testsupport::readFileBytes(path), "ab" + large);

    book::OutputFile update;
    ASSERT_TRUE(book::openForUpdate(update, book::FileRole::bookBody, path));
    EXPECT_EQ(book::fileLength(update), 200002);
    char head[4];
    EXPECT_EQ(book::readAt(update, 200000, head, 4), 2u);  // two bytes held, two zeros
    EXPECT_EQ(std::string(head, 4), large.substr(199998, 2) + std::string(2, '\0'));
    book::setLength(update, 2048);
    book::closeOutput(update);
    EXPECT_EQ(testsupport::readFileBytes(path).size(), 2048u);
}

// Patches go in order, the later over the earlier where they overlap, past
// the end too; what the buffer held is written first and the write position
// stays where it was.
TEST(OutputFile, PatchesOverwriteInOrder) {
    TempDir dir;
    std::string path = dir / "patched";
    std::string expected(5000, 'a');
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, path);
    book::writeBytes(out, expected.data(), expected.size());
    const book::OutputPatch patches[] = {{10, "12345678", 8}, {4996, "XYZW", 4}, {12, "ab", 2}, {6000, "end", 3}};
    book::patchOutput(out, patches, std::size(patches));
    expected.replace(10, 8, "12ab5678");
    expected.replace(4996, 4, "XYZW");
    expected.resize(6000, '\0');
    expected += "end";
    EXPECT_EQ(book::outputTell(out), 5000);
    EXPECT_EQ(book::fileLength(out), 6003);
    book::writeByte(out, 'q');
    expected[5000] = 'q';
    book::closeOutput(out);
    EXPECT_EQ(testsupport::readFileBytes(path), expected);
}

TEST(OutputFileDeathTest, AFailedPatchEndsTheRun) {
    testsupport::TempDir dir;
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, dir / "out");
    testsupport::refuseWrites(out.handle.value, dir / "out");
    const book::OutputPatch patch{0, "x", 1};
    EXPECT_TRUE(testsupport::runEnds([&] { book::patchOutput(out, &patch, 1); }, 1,
                                     "エラー: 変換先本文ファイル '" + dir / "out" + "' に書き込めません\n"));
}

TEST(OutputFile, MissingFileIsNotOpenedForUpdate) {
    TempDir dir;
    book::OutputFile out;
    EXPECT_FALSE(book::openForUpdate(out, book::FileRole::bookBody, dir / "absent"));
}

TEST(InputFile, ReadsSeeksAndMeasures) {
    TempDir dir;
    std::string path = dir / "in";
    std::string content(150000, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    testsupport::writeFileBytes(path, content);

    book::InputFile in;
    book::openInput(in, book::FileRole::sourceBody, path);
    EXPECT_EQ(book::fileLength(in), 150000);
    char piece[10];
    EXPECT_EQ(book::readBytes(in, piece, 10), 10u);
    EXPECT_EQ(book::fileLength(in), 150000);  // measuring leaves the position alone
    EXPECT_EQ(book::inputTell(in), 10);
    EXPECT_EQ(book::readByte(in), 10);
    book::seekBlock(in, 3);
    EXPECT_EQ(book::readByte(in), static_cast<std::uint8_t>(content[4096]));
    book::inputSeek(in, 149998);
    EXPECT_EQ(book::readBytes(in, piece, 10), 2u);
    EXPECT_EQ(book::readByte(in), -1);
    book::inputSeek(in, 5);
    EXPECT_EQ(book::readByte(in), 5);
    book::inputSeek(in, 200000);
    EXPECT_EQ(book::readBytes(in, piece, 10), 0u);
}

// In-place reads: pieces that cross the end of the window are moved to its
// front with the file's next bytes after them; the file's end and a seek
// past it leave fewer bytes, and only skipInput moves the position.
TEST(InputFile, PeeksInPlaceAcrossTheWindowsEnd) {
    TempDir dir;
    std::string path = dir / "in";
    const std::size_t size = 2 * book::kInputBufferSize + 1000;
    std::string content(size, '\0');
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 253);
    testsupport::writeFileBytes(path, content);

    book::InputFile in;
    book::openInput(in, book::FileRole::sourceBody, path);
    struct Case {
        std::int64_t seek;  // -1: go on from where the last case left
        std::size_t size;
        std::size_t available;
        std::size_t skip;
    };
    const Case cases[] = {
        {0, 16, 16, 16},
        {-1, 500, 500, 0},                                // the position stays
        {-1, 500, 500, 500},
        {static_cast<std::int64_t>(book::kInputBufferSize) - 3, 533, 533, 533},  // crosses the window's end
        {-1, book::kInputBufferSize, book::kInputBufferSize, book::kInputBufferSize},  // a whole window
        {static_cast<std::int64_t>(size) - 10, 533, 10, 10},  // the file's end
        {-1, 23, 0, 0},
        {static_cast<std::int64_t>(size) + 5, 23, 0, 0},       // past the end
        {100, 23, 23, 0},                                      // and back
    };
    for (const Case& c : cases) {
        if (c.seek >= 0) book::inputSeek(in, c.seek);
        std::int64_t at = book::inputTell(in);
        std::size_t available = 99;
        const std::uint8_t* bytes = book::peekInput(in, c.size, available);
        ASSERT_EQ(available, c.available) << at;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), available),
                  content.substr(static_cast<std::size_t>(std::min<std::int64_t>(at, static_cast<std::int64_t>(size))),
                                 available))
            << at;
        EXPECT_EQ(book::inputTell(in), at);
        book::skipInput(in, c.skip);
        EXPECT_EQ(book::inputTell(in), at + static_cast<std::int64_t>(c.skip));
    }
    // Plain reads go on from where the peeks left.
    book::inputSeek(in, 1000);
    std::size_t available = 0;
    book::peekInput(in, 300, available);
    book::skipInput(in, 300);
    EXPECT_EQ(book::readByte(in), static_cast<std::uint8_t>(content[1300]));

    // Files shorter than a window, the empty one included, are read whole
    // however much is asked for.
    for (const std::string& small : {std::string(), std::string("0123456789")}) {
        testsupport::writeFileBytes(path, small);
        book::InputFile file;
        book::openInput(file, book::FileRole::sourceBody, path);
        const std::uint8_t* bytes = book::peekInput(file, 533, available);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), available), small);
        book::inputSeek(file, 3);
        char piece[20] = {};
        EXPECT_EQ(book::readBytes(file, piece, sizeof piece), small.empty() ? 0u : 7u);
        EXPECT_EQ(book::readByte(file), -1);
    }
}

TEST(ReportsDeathTest, AWriteErrorEndsTheRun) {
    // A file that refuses every write: the buffered bytes fail at the close,
    // which must not pass unnoticed.
    testsupport::TempDir dir;
    EXPECT_TRUE(testsupport::runEnds(
        [&] {
            book::OutputFile out;
            book::createOutput(out, book::FileRole::bookBody, dir / "out");
            testsupport::refuseWrites(out.handle.value, dir / "out");
            book::writeBytes(out, "abc", 3);
            book::closeOutput(out);
        },
        1, "エラー: 変換先本文ファイル '" + dir / "out" + "' に書き込めません\n"));
}

TEST(ReportsDeathTest, OpenAndCreateFailuresExitWithOne) {
    EXPECT_TRUE(testsupport::runEnds(
        [&] {
            book::InputFile in;
            book::openInput(in, book::FileRole::sourceBody, "/nonexistent/file");
        },
        1, "エラー: 変換元辞書ファイル '/nonexistent/file' を開けません\n  理由: そのようなファイルやフォルダはありません\n"));
    EXPECT_TRUE(testsupport::runEnds(
        [&] {
            book::OutputFile out;
            book::createOutput(out, book::FileRole::bookBody, "/nonexistent/dir/file");
        },
        1, "エラー: 変換先本文ファイル '/nonexistent/dir/file' を作成できません\n  理由: そのようなファイルやフォルダはありません\n"));
}

}  // namespace
