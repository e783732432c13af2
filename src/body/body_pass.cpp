// Reads the source body file (vodiriNN.dat) record by record and writes the
// converted entries into HONMON from bodyStartBlock on. Fills the PositionMap
// and BookLayout::bodyBlockCount.
#include "body/body_pass.h"

#include <limits>
#include <string>

#include "body/entry_converter.h"
#include "cli/progress.h"
#include "platform/platform.h"

namespace body {

namespace {

// The run's single record; every read overwrites it.
SourceRecord sourceRecord;

constexpr std::uint8_t kBeginText[2] = {0x1F, 0x02};
constexpr std::uint8_t kEndText[2] = {0x1F, 0x03};

// Offsets are kept in 32 signed bits (PositionMap, source index data offsets).
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

}  // namespace

BodyPassResult runBodyPass(book::InputFile& source, book::OutputFile& honmon, const cli::RunSettings& settings,
                           book::BookLayout& layout, PositionMap& map, SourceRecord& record) {
    std::int64_t size = book::fileLength(source);
    if (size > kMaxOffset) book::fatal(book::sjis("内部エラー: 変換元辞書ファイルが大きすぎます\n"), 1);

    book::seekBlock(honmon, layout.bodyStartBlock);
    book::writeBytes(honmon, kBeginText, sizeof kBeginText);

    cli::Progress progress = cli::startProgress("本文を変換中... ");
    map.mappedCount = 0;
    record.textLength = 0;
    std::int64_t m = 0;  // offset of the next record
    for (;;) {
        cli::showProgress(progress, m, size);
        std::int64_t o = book::outputTell(honmon);
        if (!readSourceRecord(record, source)) break;
        if (record.textLength > 0) {
            if (o > kMaxOffset) book::fatal(book::sjis("\n内部エラー: 変換先本文ファイルが大きすぎます\n"), 1);
            map.recordOffset[map.mappedCount] = static_cast<std::int32_t>(m);
            map.honmonOffset[map.mappedCount] = static_cast<std::int32_t>(o);
            convertEntry(record, honmon, settings);
            ++map.mappedCount;
            if (map.mappedCount == kPositionMapCapacity) {
                closeInput(source);
                platform::writeSystemText(book::sjis("\n内部エラー: ファイル位置バッファが足りません\n"));
                platform::flushConsole();
                return BodyPassResult::positionMapFull;
            }
        }
        m += kRecordHeaderSize + record.textLength;
    }

    book::writeBytes(honmon, kEndText, sizeof kEndText);
    book::padToBlock(honmon);
    layout.bodyBlockCount =
        static_cast<std::int32_t>(book::outputTell(honmon) / book::kBlockSize + 1 - layout.bodyStartBlock);
    closeInput(source);

    std::string count = std::to_string(map.mappedCount);
    cli::finishProgress(progress, " (" + count + book::sjis("項目)"));
    return BodyPassResult::complete;
}

BodyPassResult runBodyPass(book::InputFile& source, book::OutputFile& honmon) {
    return runBodyPass(source, honmon, cli::runSettings, book::bookLayout, positionMap, sourceRecord);
}

}  // namespace body
