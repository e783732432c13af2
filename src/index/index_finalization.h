// The completion of the word-search index inside HONMON, after the body pass:
// reads index.tmp and list.tmp from the run's work directory, writes the
// top-level, middle-level and leaf pages and the candidate list into the
// blocks before the body, and deletes both work files. Reads BookLayout and
// the PositionMap; fills no table.
#pragma once

#include <cstdint>

#include "body/position_map.h"
#include "book/block_file.h"
#include "book/layout.h"
#include "run/settings.h"

namespace lexoconv::index {

// Copies every leaf page of index.tmp into HONMON, each text position looked
// up in map (an offset with no converted record: "\n内部エラー: インデックス参照が
// 解決できません: %08X\n", the entry points at the body start, the stage goes
// on) and each heading moved into the candidate list; builds the middle and
// top pages above the leaves; deletes index.tmp. Open failure: exit 1.
void finalizeIndex(book::OutputFile& honmon, const book::BookLayout& layout, const body::PositionMap& map,
                   const run::BookFiles& files);

// Copies listBlockCount blocks of list.tmp to HONMON from listStartBlock and
// deletes list.tmp. Open failure: exit 1.
void copyCandidateList(book::OutputFile& honmon, const book::BookLayout& layout, const run::BookFiles& files);

}  // namespace lexoconv::index