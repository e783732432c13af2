#include "body/body_pass.h"

#include <gtest/gtest.h>

#include <memory>

#include "body/entry_converter.h"
#include "support/run_binary.h"
#include "support/bytes.h"

using testsupport::TempDir;

namespace {

using testsupport::console;
using testsupport::hex;
using testsupport::recordBytes;

// One body pass over the given source bytes, into a HONMON whose body starts
// at block 6 (the layout of one leaf page and one list block).
struct Pass {
    TempDir dir;
    cli::RunSettings settings;
    book::BookLayout layout;
    std::unique_ptr<body::PositionMap> map = std::make_unique<body::PositionMap>();
    std::unique_ptr<body::SourceRecord> record = std::make_unique<body::SourceRecord>();
    body::BodyPassResult result = body::BodyPassResult::complete;
    std::string output;  // console
    std::string honmon;  // the file after the pass

    explicit Pass(const std::string& source) {
        book::computeBookLayout(layout, 1, 1);
        testsupport::writeFileBytes(dir / "vodiri01.dat", source);
        book::InputFile in;
        book::openInput(in, "noun", dir / "vodiri01.dat");
        book::OutputFile out;
        book::createOutput(out, "noun", dir / "HONMON");
        testing::internal::CaptureStdout();
        result = body::runBodyPass(in, out, settings, layout, *map, *record);
        output = testing::internal::GetCapturedStdout();
        book::closeOutput(out);
        honmon = testsupport::readFileBytes(dir / "HONMON");
    }
    std::int64_t bodyStart() const { return std::int64_t{layout.bodyStartBlock - 1} * 2048; }
};

// What convertEntry alone writes for one record.
std::string convertedAlone(const std::string& recordFile) {
    TempDir dir;
    testsupport::writeFileBytes(dir / "one", recordFile);
    book::InputFile in;
    book::openInput(in, "noun", dir / "one");
    auto record = std::make_unique<body::SourceRecord>();
    EXPECT_TRUE(body::readSourceRecord(*record, in));
    book::OutputFile out;
    book::createOutput(out, "noun", dir / "out");
    body::convertEntry(*record, out, cli::RunSettings{});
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

    ASSERT_EQ(pass.result, body::BodyPassResult::complete);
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
    Pass full(manyRecords(body::kPositionMapCapacity));
    EXPECT_EQ(full.result, body::BodyPassResult::positionMapFull);
    EXPECT_EQ(full.map->mappedCount, body::kPositionMapCapacity);
    EXPECT_EQ(full.map->recordOffset[body::kPositionMapCapacity - 1], (body::kPositionMapCapacity - 1) * 7);
    std::string message = console("\n内部エラー: ファイル位置バッファが足りません\n");
    ASSERT_GE(full.output.size(), message.size());
    EXPECT_EQ(full.output.substr(full.output.size() - message.size()), message);
    // No end text and no fill: the last bytes are the last entry's.
    std::string last = convertedAlone(recordBytes(1, 0, 0, "a"));
    EXPECT_EQ(full.honmon.substr(full.honmon.size() - last.size()), last);

    Pass fits(manyRecords(body::kPositionMapCapacity - 1));
    EXPECT_EQ(fits.result, body::BodyPassResult::complete);
    EXPECT_EQ(fits.map->mappedCount, body::kPositionMapCapacity - 1);
    EXPECT_EQ(fits.honmon.size() % 2048, 0u);
}

}  // namespace
