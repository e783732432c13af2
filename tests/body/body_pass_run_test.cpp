// The body pass as the program runs it: a sample source tree converted by
// the built binary, and the ends of a run at the pass's limits.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include "book/layout.h"
#include "sample/sample_builder.h"
#include "support/run_binary.h"
#include "support/bytes.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

using testsupport::recordBytes;

// Writes a sample source tree into a temporary directory, runs the built binary over it and checks
// the exit code, the console output and the bytes of HONMON. The books come from a description,
// from raw body bytes or from a generator. A Tree keeps its directories between runs, so a second
// run() writes to the same destination as the first.
struct Tree {
    TempDir dir;
    sample::WrittenTree written;
    std::string source() const { return dir / "src"; }
    std::string dest() const { return dir / "dst"; }
    std::string honmon() const { return dir / "dst/VODIRI01/DATA/HONMON"; }

    // Uses EXPECT because a constructor cannot hold an ASSERT, which returns from the function; a
    // failed write therefore shows up here and the test goes on.
    explicit Tree(const sample::SampleBook& book) {
        std::string error;
        EXPECT_TRUE(sample::writeSampleTree(book, source(), written, error)) << error;
        testsupport::makeDirectories(dest());
    }
    testsupport::RunResult run() const { return testsupport::runLexoconv({"1", source(), dest()}); }
};

sample::SampleBook bookOf(const std::string& description) {
    sample::SampleBook book;
    std::string error;
    EXPECT_TRUE(sample::parseDescription(description, book, error)) << error;
    return book;
}

// The given bytes are the whole body file, so offsets in error messages can be counted from the
// start of bodyFile.
sample::SampleBook rawBook(const std::string& bodyFile) {
    sample::SampleBook book;
    book.writeFonts = false;
    sample::BodyPiece piece;
    piece.isRaw = true;
    piece.raw = bodyFile;
    book.body.push_back(piece);
    return book;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test comes first because the unsigned difference would wrap for a tail longer than
    // the text.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(BodyPassRun, WritesTheBodyWhereBlockOneSaysItIs) {
    Tree tree(bookOf("entry cat | n. | a small animal\\nsecond line\n"
                     "entry | | | -\n"
                     "entry dog | n. | 犬 and \\bbold\\d\n"
                     "entry ox | | plural oxen\n"));
    testsupport::RunResult result = tree.run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // Later stages print their own lines after the body pass's closing line.
    EXPECT_NE(result.output.find(testsupport::sjis("\r本文を変換中... 100%終了 (3項目)\n")), std::string::npos)
        << result.output;

    std::string honmon = testsupport::readFileBytes(tree.honmon());
    ASSERT_GE(honmon.size(), 2u * 2048);
    ASSERT_EQ(honmon.size() % 2048, 0u);
    const auto* block1 = reinterpret_cast<const std::uint8_t*>(honmon.data());
    book::IndexTableHeader header = book::decodeIndexTableHeader(block1);
    EXPECT_EQ(header.entryCount, 3);
    EXPECT_EQ(header.bookType, 0x80);
    // The table holds three 16-byte entries after a 16-byte header, at 16, 32 and 48, so it ends
    // at byte 64 and the rest of the block must be zero.
    book::IndexTableEntry text = book::decodeIndexTableEntry(block1 + 16);
    book::IndexTableEntry index = book::decodeIndexTableEntry(block1 + 32);
    book::IndexTableEntry list = book::decodeIndexTableEntry(block1 + 48);
    EXPECT_EQ(text.identifier, 0x00);
    EXPECT_EQ(index.identifier, 0x91);
    EXPECT_EQ(list.identifier, 0x05);
    // Blocks are numbered from 1, and the areas follow block 1 without gaps in the order index,
    // list, text, although the table names the text first.
    EXPECT_EQ(index.firstBlock, 2u);
    EXPECT_EQ(list.firstBlock, index.firstBlock + index.blockCount);
    EXPECT_EQ(text.firstBlock, list.firstBlock + list.blockCount);
    EXPECT_EQ(honmon.substr(64, 2048 - 64), std::string(2048 - 64, '\0'));

    // The body fills the file from its first block to the end.
    ASSERT_EQ(honmon.size(), (text.firstBlock - 1 + text.blockCount) * 2048ull);
    // Block n begins at (n - 1) * 2048: a body at block 6 would start at byte 10240.
    std::string body = honmon.substr((text.firstBlock - 1) * 2048ull);
    EXPECT_EQ(body.substr(0, 2), "\x1F\x02");
    // The last byte that is not zero must be the 03 of the end text pair 1F 03, so the pair starts
    // one byte earlier.
    std::size_t end = body.find_last_not_of('\0');
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(body.substr(end - 1, 2), "\x1F\x03");
    EXPECT_LT(body.size() - (end + 1), 2048u);  // zero fill of the last block only
}

TEST(BodyPassRun, ALargerBookFillsSeveralBlocks) {
    sample::SampleBook book;
    sample::generateEntries(book, 3000, 11);
    Tree tree(book);
    testsupport::RunResult result = tree.run();
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find(testsupport::sjis("100%終了 (3000項目)\n")), std::string::npos);
    std::string honmon = testsupport::readFileBytes(tree.honmon());
    const auto* block1 = reinterpret_cast<const std::uint8_t*>(honmon.data());
    book::IndexTableEntry text = book::decodeIndexTableEntry(block1 + 16);
    // More than ten blocks make sure that the length check below covers a body well beyond a
    // single block.
    EXPECT_GT(text.blockCount, 10u);
    EXPECT_EQ(honmon.size(), (text.firstBlock - 1 + text.blockCount) * 2048ull);
}

// As under taskset -c 0: bound to one processor (where the body pass starts
// one worker beside its writer), the program writes the same book.
TEST(BodyPassRun, OneProcessorWritesTheSameBook) {
    sample::SampleBook book;
    sample::generateEntries(book, 3000, 12);
    Tree tree(book);
    ASSERT_EQ(tree.run().exitCode, 0);
    // Read before the second run, which writes to the same path.
    const std::string everywhere = testsupport::readFileBytes(tree.honmon());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The permitted processors are asked for first, since processor 0 may not be among them.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // The binding is made in a child process: the program started there inherits it, while the
    // test process keeps its own set.
    testsupport::RunResult bound = testsupport::runInChild([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        int first = 0;
        while (!CPU_ISSET(first, &allowed)) ++first;
        CPU_SET(first, &one);
        // Exit code 100 marks a failed binding, so it is not mistaken for a result of the program.
        if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(100);
        _exit(tree.run().exitCode);
    });
    ASSERT_EQ(bound.exitCode, 0);
    // Compared with == inside EXPECT_TRUE so that a failure does not print two whole books.
    EXPECT_TRUE(testsupport::readFileBytes(tree.honmon()) == everywhere);
}

TEST(BodyPassRun, TheLimitsEndTheRunWithTheirMessagesAndCodes) {
    std::string manyEntries;
    // 80,000 entries are the fewest that fill the position map; one fewer still converts.
    for (int i = 0; i < 80000; ++i) manyEntries += recordBytes(1, 0, 0, "a");
    struct Case { const char* name; std::string body; int exitCode; std::string tail; };
    // The offsets in the messages are those of the faulty record. The negative length follows a
    // record of 6 + 9 = 15 bytes, hence 0000000F. The cut-off text follows one of 7 bytes and an
    // empty one of 6, hence 0000000D; its header promises 9 bytes and 3 are there.
    const Case cases[] = {
        {"record over the buffer", recordBytes(1, 0, 0, "a") + recordBytes(16000, 16000, 769, std::string(32769, 'x')),
         255, testsupport::sjis("\n内部エラー: バッファサイズが足りません。\n")},
        {"full position map", manyEntries, 255, testsupport::sjis("\n内部エラー: ファイル位置バッファが足りません\n")},
        {"negative length", recordBytes(2, 3, 4, "abcdefghi") + recordBytes(5, -1, 0, "abcd"), 1,
         testsupport::sjis("\nエラー: 変換元辞書ファイルの項目が壊れています: 0000000F\n")},
        {"text cut off", recordBytes(1, 0, 0, "a") + recordBytes(0, 0, 0, "") + recordBytes(3, 3, 3, "abc"), 1,
         testsupport::sjis("\nエラー: 変換元辞書ファイルの項目が壊れています: 0000000D\n")},
    };
    for (const Case& c : cases) {
        Tree tree(rawBook(c.body));
        testsupport::RunResult result = tree.run();
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        const std::string file = testsupport::sjis("  ファイル: '") + tree.written.bodyPath + "'\n";
        // Only the end is compared, because the program may print progress before the message.
        EXPECT_TRUE(endsWith(result.output, c.tail + file)) << c.name << ": " << result.output;
    }
}

TEST(BodyPassRun, MissingSourceBodyAndUncreatableHonmonAreReported) {
    {
        Tree tree(rawBook(recordBytes(1, 0, 0, "a")));
        // Removed after the tree is written, so the path is right and only the file is absent.
        std::remove(tree.written.bodyPath.c_str());
        testsupport::RunResult result = tree.run();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(testsupport::sjis("エラー: 変換元辞書ファイル '")), std::string::npos) << result.output;
        EXPECT_TRUE(endsWith(result.output, testsupport::sjis("' を開けません\n  理由: そのようなファイルやフォルダはありません\n")));
    }
    {
        Tree tree(rawBook(recordBytes(1, 0, 0, "a")));
        // A plain file in the place of the book's folder makes creating the folder fail whatever
        // the user's permissions.
        testsupport::writeFileBytes(tree.dest() + "/VODIRI01", "not a directory");
        testsupport::RunResult result = tree.run();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.output.find(testsupport::sjis("エラー: 変換先書籍フォルダ '")), std::string::npos) << result.output;
        // The failed run must leave the file in the way as it was.
        EXPECT_EQ(testsupport::readFileBytes(tree.dest() + "/VODIRI01"), "not a directory");
        EXPECT_TRUE(endsWith(result.output, testsupport::sjis("' を作成できません\n")));
    }
}

}  // namespace
