// The body pass: reads every record of the source body file (vodiriNN.dat)
// in file order, has each record with text converted into HONMON from the
// body start block on, and fills the PositionMap and bodyBlockCount.
#pragma once

#include <cstdint>

#include "body/links.h"
#include "body/position_map.h"
#include "body/source_record.h"
#include "book/block_file.h"
#include "book/layout.h"
#include "run/settings.h"

namespace body {

// Reads the record at the source's current position into record: lengths in
// host order, textFileOffset, textLength, the text followed by zeros. Returns
// false when no complete 6-byte header is left (the end of the file; the
// bytes of a partial header must all be zero).
// Ends the run: more than kMaxRecordText text bytes ("\n内部エラー: バッファ
// サイズが足りません。\n", exit -1, source closed); a negative length, text
// cut off by the end of the file or a header cut off with anything but zeros
// in it ("\nエラー: 変換元辞書ファイルの項目が壊れています: %08X\n" with
// the record's offset, exit 1).
bool readSourceRecord(SourceRecord& record, book::InputFile& source);

// The steps of readSourceRecord, for a reader that keeps the text elsewhere:
// reads the record at the source's position, its text into text (room for
// kMaxRecordText bytes; nothing is written past the text), and says what it
// found. The failures are reported by reportRecordFailure, with the offset
// of the record's first byte.
enum class RecordRead { record, end, broken, tooLong };
RecordRead readRecord(book::InputFile& source, RecordLengths& lengths, std::uint8_t* text);
// The same checks for a reader that holds the file's bytes itself: the
// lengths of a whole 6-byte header (record, broken or tooLong), and what the
// count bytes left at the end of the file, fewer than a header, mean (end
// when they are all zero, else broken; a header with its text cut off is
// broken whatever it holds).
RecordRead decodeRecordHeader(const std::uint8_t* header, RecordLengths& lengths);
RecordRead endOfRecords(const std::uint8_t* rest, std::size_t count);
[[noreturn]] void reportRecordFailure(book::InputFile& source, RecordRead failure, std::int64_t recordOffset);
// Makes record the one at recordOffset once its text (textLengthOf(lengths)
// bytes, at most kMaxRecordText) is in recordText: the fields are set and the
// text is followed by zeros only.
void completeSourceRecord(SourceRecord& record, const RecordLengths& lengths, std::int64_t recordOffset);

enum class BodyPassResult {
    complete,       // every record converted, the body closed and padded
    positionMapFull // stopped after the kPositionMapCapacity-th entry; the run ends with -1
};

// source is open at offset 0, honmon open for writing. Writes begin text at
// bodyStartBlock, every converted entry, end text and zeros to a block
// boundary; fills map, sets layout.bodyBlockCount, closes source. Shows the
// progress line "本文を変換中... " and its closing line with the entry count.
// On positionMapFull nothing more is written (no end text, no fill). Under
// -l the entries' link targets and sites go to links. Entries are
// converted on worker threads, all joined before the pass returns or the run
// ends; the console and the book show them as if one after another.
// The threads the pass may use: at most workerLimit workers (never more
// than the processors the process may use, nor 8) and one writer. Fewer give the same book, slower.
struct PassThreads {
    unsigned workerLimit = 8;
    bool writer = true;
};
BodyPassResult runBodyPass(book::InputFile& source, book::OutputFile& honmon, const run::RunSettings& settings,
                           book::BookLayout& layout, PositionMap& map, LinkTable& links,
                           const PassThreads& threads = {});

}  // namespace body
