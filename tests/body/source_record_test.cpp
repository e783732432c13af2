/*
 * Writes small source files into a temporary directory and reads them back with readSourceRecord,
 * each record being a 6-byte header of three lengths followed by its text. Every read starts where
 * the one before it ended and refills the same SourceRecord, so the calls must go in file order.
 * The plain end of the file returns false, while broken input ends the process, which is why those
 * cases run as death tests.
 */
#include <gtest/gtest.h>

#include <memory>

#include "body/body_pass.h"
#include "support/run_binary.h"
#include "support/bytes.h"

using testsupport::TempDir;

namespace {

using testsupport::recordBytes;

// The directory is declared first, so it is destroyed last, after the input opened on the file
// inside it.
struct RecordFile {
    TempDir dir;
    book::InputFile in;
    std::unique_ptr<body::SourceRecord> record = std::make_unique<body::SourceRecord>();
    explicit RecordFile(const std::string& bytes) {
        testsupport::writeFileBytes(dir / "vodiri01.dat", bytes);
        book::openInput(in, "noun", dir / "vodiri01.dat");
    }
};

TEST(SourceRecord, FollowsTheChainOfRecords) {
    // The records start at 0, 15 and 21: 6 header bytes and 9 of text, then a header alone, then
    // the last one, whose text begins at 21 + 6 = 27.
    RecordFile file(recordBytes(2, 3, 4, "abcdefghi") + recordBytes(0, 0, 0, "") + recordBytes(1, 0, 0, "z"));
    body::SourceRecord& r = *file.record;

    ASSERT_TRUE(body::readSourceRecord(r, file.in));
    EXPECT_EQ(r.headwordLength, 2);
    EXPECT_EQ(r.headingRestLength, 3);
    EXPECT_EQ(r.bodyLength, 4);
    EXPECT_EQ(r.textLength, 9);
    EXPECT_EQ(r.textFileOffset, 6);
    // Ten bytes are compared for nine of text, to take in the zero that follows it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.recordText), 10), std::string("abcdefghi\0", 10));

    ASSERT_TRUE(body::readSourceRecord(r, file.in));  // 0/0/0 at offset 15
    EXPECT_EQ(r.textLength, 0);
    EXPECT_EQ(r.textFileOffset, 21);
    EXPECT_EQ(r.recordText[0], 0);

    ASSERT_TRUE(body::readSourceRecord(r, file.in));  // offset 21
    EXPECT_EQ(r.textFileOffset, 27);
    EXPECT_EQ(r.textLength, 1);
    // The earlier, longer text is gone: the new text is followed by zeros.
    for (int i = 1; i < 10 + body::kLookAheadSlack; ++i) EXPECT_EQ(r.recordText[i], 0) << i;

    EXPECT_FALSE(body::readSourceRecord(r, file.in));
}

TEST(SourceRecord, AHeaderCutShortIsTheEndOfTheFile) {
    RecordFile file(recordBytes(1, 0, 0, "a") + std::string("\0\0\0", 3));
    ASSERT_TRUE(body::readSourceRecord(*file.record, file.in));
    EXPECT_FALSE(body::readSourceRecord(*file.record, file.in));
}

TEST(SourceRecord, ExactlyTheBufferSizeIsRead) {
    // 16000 + 16000 + 768 = 32768. The 'y' marks the last place, so a read that stops one byte
    // short shows.
    std::string text(32768, 'x');
    text[32767] = 'y';
    RecordFile file(recordBytes(16000, 16000, 768, text));
    body::SourceRecord& r = *file.record;
    ASSERT_TRUE(body::readSourceRecord(r, file.in));
    EXPECT_EQ(r.textLength, 32768);
    EXPECT_EQ(r.recordText[32767], 'y');
    EXPECT_EQ(r.recordText[32768], 0);
}

TEST(SourceRecordDeathTest, OneByteOverTheBufferEndsWithTheInternalLimit) {
    RecordFile file(recordBytes(16000, 16000, 769, std::string(32769, 'x')));
    EXPECT_EXIT(body::readSourceRecord(*file.record, file.in), testing::ExitedWithCode(255), "");
}

TEST(SourceRecordDeathTest, BrokenRecordsEndTheRunWithoutReadingPastTheBuffer) {
    struct Case { const char* name; std::string bytes; };
    // The second case adds up to 100 + 0 - 90 = 10, exactly the text it has, so a check of the sum
    // alone would let it pass.
    const Case cases[] = {
        {"negative headword", recordBytes(-1, 0, 0, "")},
        {"negative body hiding in a small sum", recordBytes(100, 0, -90, std::string(10, 'a'))},
        {"all lengths negative", recordBytes(-32768, -32768, -32768, "")},
        {"text cut off", recordBytes(2, 2, 2, "abc")},
        // Zeros after the last record are the end of the file; a header cut
        // off with lengths in it is a record lost.
        {"header cut off", std::string("\0\x05\0", 3)},
    };
    for (const Case& c : cases) {
        RecordFile file(c.bytes);
        EXPECT_EXIT(body::readSourceRecord(*file.record, file.in), testing::ExitedWithCode(1), "") << c.name;
    }
}

}  // namespace
