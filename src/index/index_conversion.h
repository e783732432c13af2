// The index conversion: reads the source headword index, keeps the entries of
// the run's dictionary and writes the leaf pages into index.tmp and the
// candidate list into list.tmp, both in the run's work directory. The text
// positions still hold source body offsets; the finalization resolves them.
// The keys are folded as the reader folds a query and the leaves stand in key
// order; the candidate lines stand in the order of the leaves.
#pragma once

#include <cstdint>
#include <string>

#include "run/settings.h"
#include "source/source_index.h"

namespace lexoconv::index {

// What the conversion hands to the book layout and to its closing line.
struct IndexCounts {
    std::int32_t leafPageCount = 0;  // at least 1
    std::int32_t listBlockCount = 0; // at least 1
    std::int32_t entryCount = 0;     // entries written
};

// Whether an entry of the source index goes into this book's index: its
// dictionary, a kind of at most 1, compound keys ("&", "%") only under -c, and
// under -R for dictionary 37 no romanised keys (first byte below 0x80).
bool isIndexed(const source::SourceIndexEntry& entry, const run::RunSettings& settings);

// Converts the run's source index (sourceIndexPath) into the two work files,
// showing "索引を変換中... " and its closing line with the entry count. The
// leaf entries and their lines are held in memory until all are read, then
// sorted. Ends the run when a file cannot be opened or created (exit 1).
IndexCounts convertIndex(const run::RunSettings& settings, const run::BookFiles& files);

}  // namespace lexoconv::index