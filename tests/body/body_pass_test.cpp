// The body pass over hand-made source files: the PositionMap, the framing
// of the body, the progress line, the limits, the same book whatever the
// threads, and the ends of a run over a broken or unreadable source.
#include "body/body_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "body/convert_helpers.h"
#include "body/entry_converter.h"
#include "platform/platform.h"
#include "support/run_binary.h"
#include "support/bytes.h"
#include "support/run_ends.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

using testsupport::console;
using testsupport::hex;
using testsupport::recordBytes;

// One body pass over the given source bytes, into a HONMON whose body starts
// at block 6 (the layout of one leaf page and one list block).
struct Pass {
    TempDir dir;
    run::RunSettings settings;
    book::BookLayout layout;
    std::unique_ptr<body::PositionMap> map = std::make_unique<body::PositionMap>();
    std::unique_ptr<body::LinkTable> links = std::make_unique<body::LinkTable>();
    int exitCode = 0;    // the reporter's that ended the run, or 0
    std::string output;  // console
    std::string honmon;  // the file after the pass

    explicit Pass(const std::string& source, const body::PassThreads& threads = {}) {
        book::computeBookLayout(layout, 1, 1);
        testsupport::writeFileBytes(dir / "vodiri01.dat", source);
        book::InputFile in;
        book::openInput(in, book::FileRole::sourceBody, dir / "vodiri01.dat");
        book::OutputFile out;
        book::createOutput(out, book::FileRole::bookBody, dir / "HONMON");
        testing::internal::CaptureStdout();
        exitCode = book::exitCodeOf([&] {
            body::runBodyPass(in, out, settings, layout, *map, *links, threads);
            return 0;
        });
        output = testing::internal::GetCapturedStdout();
        book::closeOutput(out);
        honmon = testsupport::readFileBytes(dir / "HONMON");
    }
    std::int64_t bodyStart() const { return std::int64_t{layout.bodyStartBlock - 1} * 2048; }
};

// What convertEntry alone writes for one record.
std::string convertedAlone(const std::string& recordFile) {
    TempDir dir;
    auto record = std::make_unique<source::SourceRecord>();
    source::RecordLengths lengths;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(recordFile.data());
    EXPECT_EQ(source::cutRecord(bytes, recordFile.size(), lengths), source::RecordRead::record);
    std::copy_n(bytes + source::kRecordHeaderSize, source::textLengthOf(lengths), record->recordText);
    source::completeSourceRecord(*record, lengths, 0);
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, dir / "out");
    bodytest::convertApplied(*record, out, run::RunSettings{}, *std::make_unique<body::LinkTable>());
    book::closeOutput(out);
    return testsupport::readFileBytes(dir / "out");
}

std::string progressLine(int percent) { return console("\r本文を変換中... " + std::to_string(percent) + "%終了"); }
std::string closingLine(int entries) {
    return progressLine(100) + console(" (" + std::to_string(entries) + "項目)\n");
}

TEST(BodyPass, MapsEachRecordToWhereItsTextBegins) {
    std::string first = recordBytes(2, 3, 4, "abcdefghi");
    std::string second = recordBytes(1, 0, 0, "z");
    Pass pass(first + recordBytes(0, 0, 0, "") + second);

    ASSERT_EQ(pass.exitCode, 0);
    ASSERT_EQ(pass.map->mappedCount, 2);
    EXPECT_EQ(pass.map->recordOffset[0], 0);
    EXPECT_EQ(pass.map->recordOffset[1], 15 + 6);  // after the empty record
    EXPECT_EQ(pass.map->honmonOffset[0], (6 - 1) * 2048 + 2);
    std::string firstText = convertedAlone(first);
    std::string secondText = convertedAlone(second);
    EXPECT_EQ(pass.map->honmonOffset[1], pass.map->honmonOffset[0] + static_cast<std::int32_t>(firstText.size()));

    // Begin text, the two entries back to back, end text, zeros to a block end.
    std::string expected = std::string("\x1F\x02", 2) + firstText + secondText + "\x1F\x03";
    ASSERT_EQ(pass.honmon.size() % 2048, 0u);
    EXPECT_EQ(pass.honmon.substr(0, static_cast<std::size_t>(pass.bodyStart())), std::string(static_cast<std::size_t>(pass.bodyStart()), '\0'));
    std::string bodyBytes = pass.honmon.substr(static_cast<std::size_t>(pass.bodyStart()));
    EXPECT_EQ(bodyBytes.substr(0, expected.size()), expected);
    EXPECT_EQ(bodyBytes.substr(expected.size()), std::string(bodyBytes.size() - expected.size(), '\0'));
    EXPECT_EQ(pass.layout.bodyBlockCount, static_cast<std::int32_t>(bodyBytes.size() / 2048));
    EXPECT_EQ(pass.output.substr(pass.output.size() - closingLine(2).size()), closingLine(2));

    EXPECT_EQ(body::findRecord(*pass.map, 0), 0);
    EXPECT_EQ(body::findRecord(*pass.map, 21), 1);
    EXPECT_EQ(body::findRecord(*pass.map, 15), -1);
    EXPECT_EQ(body::findRecord(*pass.map, 0x80000000u), -1);
}

TEST(BodyPass, AnEmptyRecordOrAnEmptyFileGivesBeginAndEndTextOnly) {
    for (const std::string& source : {recordBytes(0, 0, 0, ""), std::string()}) {
        Pass pass(source);
        EXPECT_EQ(pass.map->mappedCount, 0);
        EXPECT_EQ(pass.layout.bodyBlockCount, 1);
        ASSERT_EQ(pass.honmon.size(), static_cast<std::size_t>(pass.bodyStart() + 2048));
        std::string block = pass.honmon.substr(static_cast<std::size_t>(pass.bodyStart()));
        EXPECT_EQ(hex(block.substr(0, 4)), "1F 02 1F 03");
        EXPECT_EQ(block.substr(4), std::string(2044, '\0'));
        // The empty file shows 0 (there is nothing to divide) and the closing line.
        std::string expected = source.empty() ? progressLine(0) + closingLine(0)
                                              : progressLine(0) + progressLine(100) + closingLine(0);
        EXPECT_EQ(pass.output, expected) << source.size();
    }
}

TEST(BodyPass, ShowsAPercentageOnlyWhenItChanges) {
    // 1000 bytes: 600 in the first record, 400 in the second.
    Pass pass(recordBytes(594, 0, 0, std::string(594, 'a')) + recordBytes(0, 394, 0, std::string(394, 'b')));
    EXPECT_EQ(pass.output, progressLine(0) + progressLine(60) + progressLine(100) + closingLine(2));
}

TEST(BodyPass, TheLargestRecordIsConverted) {
    Pass pass(recordBytes(10, 32758, 0, std::string(32768, 'q')) + recordBytes(1, 0, 0, "z"));
    EXPECT_EQ(pass.map->mappedCount, 2);
    EXPECT_EQ(pass.map->recordOffset[1], 6 + 32768);
}

std::string manyRecords(int count) {
    std::string one = recordBytes(1, 0, 0, "a");
    std::string all;
    all.reserve(one.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) all += one;
    return all;
}

TEST(BodyPass, StopsAtTheEightyThousandthEntry) {
    // Records follow the 80,000th in the same piece of the file.
    Pass full(manyRecords(body::kPositionMapCapacity + 500));
    EXPECT_EQ(full.exitCode, book::kExitInternalLimit);
    EXPECT_EQ(full.map->mappedCount, body::kPositionMapCapacity);
    EXPECT_EQ(full.map->recordOffset[body::kPositionMapCapacity - 1], (body::kPositionMapCapacity - 1) * 7);
    std::string message =
        console("\n内部エラー: ファイル位置バッファが足りません\n  ファイル: '" + full.dir / "vodiri01.dat" + "'\n");
    ASSERT_GE(full.output.size(), message.size());
    EXPECT_EQ(full.output.substr(full.output.size() - message.size()), message);
    // No end text and no fill: the last bytes are the last entry's.
    std::string last = convertedAlone(recordBytes(1, 0, 0, "a"));
    EXPECT_EQ(full.honmon.substr(full.honmon.size() - last.size()), last);
    EXPECT_EQ(full.honmon.size(), static_cast<std::size_t>(full.bodyStart()) + 2 +
                                      std::size_t{body::kPositionMapCapacity} * last.size());

    Pass fits(manyRecords(body::kPositionMapCapacity - 1));
    EXPECT_EQ(fits.exitCode, 0);
    EXPECT_EQ(fits.map->mappedCount, body::kPositionMapCapacity - 1);
    EXPECT_EQ(fits.honmon.size() % 2048, 0u);
}

// Entries are converted in pieces of the file at once; the book and the
// console must show them as if one after another.
TEST(BodyPass, ManyEntriesComeOutInFileOrder) {
    // 400 records of about 1 KiB: record k repeats its number. Record 300
    // holds an undefined character, whose message must come right after the
    // progress line of its record's percentage. Record 200 is empty.
    std::string source;
    std::vector<std::string> records;
    std::int64_t offsetOf300 = 0;
    for (int k = 0; k < 400; ++k) {
        std::string text = "w" + std::to_string(k) + " ";
        while (text.size() < 1000) text += std::to_string(k) + " ";
        if (k == 300) {
            offsetOf300 = static_cast<std::int64_t>(source.size());
            text += "\xC9";
        }
        records.push_back(k == 200 ? recordBytes(0, 0, 0, "")
                                   : recordBytes(1, 0, static_cast<std::int16_t>(text.size() - 1), text));
        source += records.back();
    }
    Pass pass(source);
    ASSERT_EQ(pass.exitCode, 0);
    ASSERT_EQ(pass.map->mappedCount, 399);

    std::string expected = std::string("\x1F\x02", 2);
    for (const std::string& record : records) {
        if (record.size() > 6) expected += convertedAlone(record);
    }
    expected += "\x1F\x03";
    std::string bodyBytes = pass.honmon.substr(static_cast<std::size_t>(pass.bodyStart()));
    EXPECT_EQ(bodyBytes.substr(0, expected.size()), expected);

    std::string message = console("\n内部エラー: 未定義の文字です: C9\n");
    int percent = static_cast<int>(offsetOf300 * 100 / static_cast<std::int64_t>(source.size()));
    std::size_t at = pass.output.find(message);
    ASSERT_NE(at, std::string::npos);
    std::string before = progressLine(percent);
    ASSERT_GE(at, before.size());
    EXPECT_EQ(pass.output.substr(at - before.size(), before.size()), before);
    EXPECT_EQ(pass.output.substr(at + message.size(), progressLine(percent + 1).size()), progressLine(percent + 1));

    // Fewer threads, or none (the calling thread does all), change nothing.
    for (body::PassThreads threads : {body::PassThreads{0, false}, body::PassThreads{1, false},
                                      body::PassThreads{0, true}, body::PassThreads{2, true}}) {
        Pass fewer(source, threads);
        EXPECT_EQ(fewer.honmon, pass.honmon) << threads.workerLimit << threads.writer;
        EXPECT_EQ(fewer.output, pass.output) << threads.workerLimit << threads.writer;
    }
}

// A body of many batches, with stretches of records without text (batches
// that give the writer nothing), is the same book whatever the threads.
TEST(BodyPass, ManyBatchesMakeTheSameBookWhateverTheThreads) {
    const std::string text = "a" + std::string(33, ' ') + std::string(33, 'b') + "c d e f g h i j k l m n o p q";
    const std::string entry = recordBytes(1, 0, static_cast<int>(text.size()) - 1, text);
    const std::string empty = recordBytes(0, 0, 0, "");
    std::string source;
    for (int stretch = 0; stretch < 5; ++stretch) {
        for (int i = 0; i < 4000 + 97 * stretch; ++i) source += entry;
        for (int i = 0; i < 30000; ++i) source += empty;
    }
    source += recordBytes(1, 0, 0, "z");
    Pass alone(source, body::PassThreads{0, false});
    ASSERT_EQ(alone.exitCode, 0);
    ASSERT_GT(alone.honmon.size(), std::size_t{4} << 20);
    for (body::PassThreads threads : {body::PassThreads{}, body::PassThreads{1, true}, body::PassThreads{0, true}}) {
        Pass pass(source, threads);
        EXPECT_EQ(pass.honmon, alone.honmon) << threads.workerLimit << threads.writer;
        EXPECT_EQ(pass.map->mappedCount, alone.map->mappedCount);
    }
}

// An entry whose text is over ten times its source outgrows the memory the
// pass converts into.
TEST(BodyPass, AnEntryLargerThanTheOutputBufferIsWrittenWhole) {
    std::string lines = recordBytes(1, 0, 32767, "a" + std::string(32767, '\n'));
    std::string after = recordBytes(1, 0, 0, "z");
    Pass pass(lines + after);
    ASSERT_EQ(pass.map->mappedCount, 2);
    std::string expected = std::string("\x1F\x02", 2) + convertedAlone(lines) + convertedAlone(after) + "\x1F\x03";
    ASSERT_GT(expected.size(), book::kOutputBufferSize);
    std::string bodyBytes = pass.honmon.substr(static_cast<std::size_t>(pass.bodyStart()));
    EXPECT_EQ(bodyBytes.substr(0, expected.size()), expected);
}

// A whole pass over the source file into honmonPath, with the layout of
// Pass, for the tests whose run ends the process.
// refusingWrites: HONMON refuses every write, as on a full disk.
void runPass(const std::string& sourcePath, const std::string& honmonPath, const body::PassThreads& threads = {},
             bool refusingWrites = false) {
    book::BookLayout layout;
    book::computeBookLayout(layout, 1, 1);
    auto map = std::make_unique<body::PositionMap>();
    book::InputFile in;
    book::openInput(in, book::FileRole::sourceBody, sourcePath);
    book::OutputFile out;
    book::createOutput(out, book::FileRole::bookBody, honmonPath);
    if (refusingWrites) testsupport::refuseWrites(out.handle.value, honmonPath);
    body::runBodyPass(in, out, run::RunSettings{}, layout, *map, *std::make_unique<body::LinkTable>(), threads);
}

// A source the system refuses to read ends the run with the read error, with
// the threads and without. (A directory's descriptor in place of the file's
// refuses every read.)
TEST(BodyPassDeathTest, ASourceTheSystemCannotReadEndsTheRun) {
    TempDir dir;
    testsupport::writeFileBytes(dir / "vodiri01.dat", manyRecords(100));
    for (body::PassThreads threads : {body::PassThreads{}, body::PassThreads{0, false}}) {
        auto run = [&] {
            book::BookLayout layout;
            book::computeBookLayout(layout, 1, 1);
            auto map = std::make_unique<body::PositionMap>();
            book::InputFile in;
            book::openInput(in, book::FileRole::sourceBody, dir / "vodiri01.dat");
            platform::closeFile(in.handle);
            in.handle.value = ::open(dir.path.c_str(), O_RDONLY);
            book::OutputFile out;
            book::createOutput(out, book::FileRole::bookBody, dir / "HONMON");
            body::runBodyPass(in, out, run::RunSettings{}, layout, *map, *std::make_unique<body::LinkTable>(), threads);
        };
        EXPECT_TRUE(testsupport::runEnds(run, 1, "エラー: 変換元辞書ファイル '" + dir / "vodiri01.dat" + "' を読み込めません\n"))
            << threads.workerLimit;
    }
}

// A broken record ends the run after the entries before it are in the book,
// whole, and nothing after them.
TEST(BodyPassDeathTest, ABrokenRecordLeavesTheEntriesBeforeIt) {
    book::BookLayout layout;
    book::computeBookLayout(layout, 1, 1);
    std::string one = convertedAlone(recordBytes(1, 0, 0, "a"));
    // With the threads, and with the calling thread doing all.
    for (body::PassThreads threads : {body::PassThreads{}, body::PassThreads{0, false}}) {
        TempDir dir;
        testsupport::writeFileBytes(dir / "vodiri01.dat", manyRecords(20000) + recordBytes(-1, 0, 0, ""));
        char figure[16];
        std::snprintf(figure, sizeof figure, "%08X", static_cast<unsigned>(20000 * 7));
        EXPECT_TRUE(testsupport::runEnds([&] { runPass(dir / "vodiri01.dat", dir / "HONMON", threads); }, 1,
                                         std::string("\nエラー: 変換元辞書ファイルの項目が壊れています: ") + figure));
        EXPECT_EQ(testsupport::readFileBytes(dir / "HONMON").size(),
                  std::size_t{2048} * static_cast<std::size_t>(layout.bodyStartBlock - 1) + 2 + 20000 * one.size())
            << threads.workerLimit;
    }
}

// The pass cuts its records out of pieces of the file; a fault far into it
// is found at its record, and zeros after the last record end the file.
TEST(BodyPassDeathTest, AFaultAfterManyRecordsIsFoundAtItsRecord) {
    const std::string many = manyRecords(10000);  // 70,000 bytes
    const auto at = static_cast<unsigned>(many.size());
    struct Case {
        const char* name;
        std::string tail;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"a negative length", recordBytes(-2, 0, 0, "") + manyRecords(10), 1},
        {"text cut off by the end", recordBytes(5, 0, 0, "ab"), 1},
        {"a header cut off", std::string("\0\x05\0", 3), 1},
        {"a record over 32,768 bytes", recordBytes(16000, 16000, 769, std::string(32769, 'x')), 255},
    };
    for (const Case& c : cases) {
        TempDir dir;
        testsupport::writeFileBytes(dir / "vodiri01.dat", many + c.tail);
        char figure[16];
        std::snprintf(figure, sizeof figure, "%08X", at);
        const std::string message = c.exitCode == 1
                                        ? std::string("\nエラー: 変換元辞書ファイルの項目が壊れています: ") + figure + "\n"
                                        : std::string("\n内部エラー: バッファサイズが足りません。\n");
        EXPECT_TRUE(testsupport::runEnds([&] { runPass(dir / "vodiri01.dat", dir / "HONMON"); }, c.exitCode,
                                         message + "  ファイル: '" + dir / "vodiri01.dat" + "'\n"))
            << c.name;
    }

    Pass zeros(many + std::string(5, '\0'));
    EXPECT_EQ(zeros.exitCode, 0);
    EXPECT_EQ(zeros.map->mappedCount, 10000);
}

TEST(BodyPassDeathTest, AFullDiskEndsTheRun) {
    TempDir dir;
    testsupport::writeFileBytes(dir / "vodiri01.dat", manyRecords(20000));
    EXPECT_TRUE(testsupport::runEnds([&] { runPass(dir / "vodiri01.dat", dir / "HONMON", {}, true); }, 1,
                                     "エラー: 変換先本文ファイル '" + dir / "HONMON" + "' に書き込めません\n"));
}

}  // namespace
