// The reader of the source body file's records: records cut out of bytes
// read from the file, the meaning of what is left at its end, the record
// made for the converter and the reports of a broken file. The body pass
// tests follow the chain of records through whole files.
#include "source/source_record.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "support/bytes.h"
#include "support/run_binary.h"
#include "support/run_ends.h"

using namespace lexoconv;

namespace {

using testsupport::recordBytes;
using testsupport::TempDir;

// Builds record bytes by hand and checks each step of the record reader. The first two tests pass
// the bytes to cutRecord and endOfRecords: the first cuts a record or asks for more, the second
// judges what remains once the file has no more. The next completes a record whose text already
// stands in its buffer. The last runs the failure report inside runEnds, since that report ends
// the process.
const std::uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

TEST(SourceRecord, CutsAWholeRecordOrAsksForMore) {
    struct Case {
        const char* name;
        std::string bytes;
        source::RecordRead expected;
    };
    // The lengths are signed 16-bit values and their sum may be at most 32768: 16000 + 16000 + 768
    // just fits, 769 is one too many. That case carries no text, so the header alone must decide.
    // With 100, 0 and -90 the sum is 10 and ten text bytes follow, so a check of the sum alone
    // would accept the record; each length has to be tested for its sign.
    const Case cases[] = {
        {"a whole record", recordBytes(2, 3, 4, "abcdefghi"), source::RecordRead::record},
        {"more bytes after it", recordBytes(1, 0, 0, "a") + "xyz", source::RecordRead::record},
        {"an empty record", recordBytes(0, 0, 0, ""), source::RecordRead::record},
        {"its text not all there", recordBytes(2, 3, 4, "abcdefgh"), source::RecordRead::partial},
        {"its header not all there", std::string("\0\x01\0", 3), source::RecordRead::partial},
        {"nothing", "", source::RecordRead::partial},
        {"exactly the largest text", recordBytes(16000, 16000, 768, std::string(32768, 'x')),
         source::RecordRead::record},
        // Told by the header, whatever follows it.
        {"one byte over the largest", recordBytes(16000, 16000, 769, ""), source::RecordRead::tooLong},
        {"a negative headword", recordBytes(-1, 0, 0, "abc"), source::RecordRead::broken},
        {"a negative body hiding in a small sum", recordBytes(100, 0, -90, std::string(10, 'a')),
         source::RecordRead::broken},
        {"all lengths negative", recordBytes(-32768, -32768, -32768, ""), source::RecordRead::broken},
    };
    for (const Case& c : cases) {
        source::RecordLengths lengths;
        EXPECT_EQ(source::cutRecord(bytesOf(c.bytes), c.bytes.size(), lengths), c.expected) << c.name;
    }
    // The table compares only the results; this pass checks that the three lengths land in the
    // right fields and that 2 + 3 + 4 gives 9.
    source::RecordLengths lengths;
    const std::string record = recordBytes(2, 3, 4, "abcdefghi");
    ASSERT_EQ(source::cutRecord(bytesOf(record), record.size(), lengths), source::RecordRead::record);
    EXPECT_EQ(lengths.headwordLength, 2);
    EXPECT_EQ(lengths.headingRestLength, 3);
    EXPECT_EQ(lengths.bodyLength, 4);
    EXPECT_EQ(source::textLengthOf(lengths), 9);
}

TEST(SourceRecord, ZerosEndTheFileAnythingElseIsARecordCutOff) {
    struct Case {
        std::string rest;
        source::RecordRead expected;
    };
    // The last two rests are beginnings of a record that cutRecord would call partial. With no
    // more bytes to come they are broken: one stops inside the six-byte header, the other has two
    // of its five text bytes.
    const Case cases[] = {
        {"", source::RecordRead::end},
        {std::string(5, '\0'), source::RecordRead::end},
        {std::string("\0\x05\0", 3), source::RecordRead::broken},
        {recordBytes(5, 0, 0, "ab"), source::RecordRead::broken},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(source::endOfRecords(bytesOf(c.rest), c.rest.size()), c.expected) << testsupport::hex(c.rest);
    }
}

// The record takes the lengths and offsets, and zeros follow its text even
// where a longer text stood before.
TEST(SourceRecord, ACompletedRecordHasOnlyZerosAfterItsText) {
    // The text buffer reaches past 32768 bytes, so the record lives on the heap and not on the
    // stack.
    auto record = std::make_unique<source::SourceRecord>();
    const std::string first = "abcdefghi";
    std::copy(first.begin(), first.end(), record->recordText);
    // The text starts behind the six header bytes, so a record at offset 0 has its text at 6, and
    // the one at 21 below has it at 27.
    source::completeSourceRecord(*record, source::RecordLengths{2, 3, 4}, 0);
    EXPECT_EQ(record->textFileOffset, 6);
    EXPECT_EQ(record->textLength, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record->recordText), 10), std::string("abcdefghi\0", 10));

    // Only the first byte is written anew, so "bcdefghi" of the longer text still stands behind
    // it. Completing with a text length of 1 must clear it, and the loop below looks at the old
    // text's whole range and the slack after it.
    record->recordText[0] = 'z';
    source::completeSourceRecord(*record, source::RecordLengths{1, 0, 0}, 21);
    EXPECT_EQ(record->headwordLength, 1);
    EXPECT_EQ(record->headingRestLength, 0);
    EXPECT_EQ(record->bodyLength, 0);
    EXPECT_EQ(record->textFileOffset, 27);
    EXPECT_EQ(record->textLength, 1);
    EXPECT_EQ(record->recordText[0], 'z');
    for (int i = 1; i < 10 + source::kLookAheadSlack; ++i) EXPECT_EQ(record->recordText[i], 0) << i;

    // A text of the full 32768 bytes still needs a zero after it, so the buffer must be longer
    // than the largest text.
    source::completeSourceRecord(*record, source::RecordLengths{16000, 16000, 768}, 0);
    EXPECT_EQ(record->recordText[source::kMaxRecordText], 0);
}

TEST(SourceRecordDeathTest, AFailureEndsTheRunWithItsMessage) {
    TempDir dir;
    testsupport::writeFileBytes(dir / "vodiri01.dat", "x");
    // The report takes the path for its message from the opened input, so the file must exist; the
    // offset 0x1234AB comes out as eight hex digits, 001234AB.
    auto report = [&](source::RecordRead failure) {
        book::InputFile in;
        book::openInput(in, book::FileRole::sourceBody, dir / "vodiri01.dat");
        source::reportRecordFailure(in, failure, 0x1234AB);
    };
    const std::string file = "  ファイル: '" + dir / "vodiri01.dat" + "'\n";
    EXPECT_TRUE(testsupport::runEnds([&] { report(source::RecordRead::broken); }, 1,
                                     "\nエラー: 変換元辞書ファイルの項目が壊れています: 001234AB\n" + file));
    // A record that is too long counts as an internal error: status -1 instead of 1, and no offset
    // in the message.
    EXPECT_TRUE(testsupport::runEnds([&] { report(source::RecordRead::tooLong); }, -1,
                                     "\n内部エラー: バッファサイズが足りません。\n" + file));
}

}  // namespace
