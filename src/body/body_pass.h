// The body pass: reads every record of the source body file (vodiriNN.dat)
// in file order, has each record with text converted into HONMON from the
// body start block on, and fills the PositionMap and bodyBlockCount.
#pragma once

#include <climits>
#include <cstdint>

#include "body/link_table.h"
#include "body/position_map.h"
#include "book/block_file.h"
#include "book/layout.h"
#include "source/source_record.h"
#include "run/settings.h"

namespace lexoconv::body {

// source is open at offset 0, honmon open for writing. Writes begin text at
// bodyStartBlock, every converted entry, end text and zeros to a block
// boundary; fills map, sets layout.bodyBlockCount, closes source. Shows the
// progress line "本文を変換中... " and its closing line with the entry count.
// Under -l the entries' link targets and sites go to links. Entries are
// converted on worker threads, all joined before the pass returns or the run
// ends; the console and the book show them as if one after another.
// Ends the run with book::reportPositionMapFull at the kPositionMapCapacity-th
// entry (nothing after it is written: no end text, no fill), and through the
// reporters on a damaged or unreadable source and on a failed write.
// The threads the pass may use: at most workerLimit workers (never more
// than the processors the process may use, nor 8, nor into a compressed
// HONMON book::kMaxCompressingThreads) and one writer. Fewer give the same
// book, slower.
struct PassThreads {
    unsigned workerLimit = UINT_MAX;
    bool writer = true;
};
void runBodyPass(book::InputFile& source, book::OutputFile& honmon, const run::RunSettings& settings,
                 book::BookLayout& layout, PositionMap& map, LinkTable& links, const PassThreads& threads = {});

}  // namespace lexoconv::body