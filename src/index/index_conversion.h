// The index conversion: reads the source headword index, keeps the entries of
// the run's dictionary and writes the leaf pages into index.tmp and the
// candidate list into list.tmp, both in the run's work directory. The text
// positions still hold source body offsets; the finalization resolves them.
// The keys are folded as the reader folds a query and the leaves stand in key
// order; the candidate lines stand in the order of the leaves. The reading
// (readIndex) is apart from the writing (convertIndex), so that a set's next
// book can be read while the one before it converts.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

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

// The leaf entries of a run and the display texts of their candidate lines
// (as the source holds them: half the room of the converted text), held
// until they are sorted: the reader descends to a leaf page by comparing keys
// and reads the leaves in order, so they must stand in key order whatever
// order the source index has and however folding moved a key. The lines
// follow the leaves, so that a hit list in heading order (eblook's) is the
// reader's own order. An entry's key and text lie one after the other in one
// array of bytes: one offset for both, and one block of room for all (the
// held entries are a book's largest memory beside the body pass's batches).
struct HeldLeaf {
    std::uint32_t keyAt = 0;  // in HeldLeaves::bytes; the text follows the key, zero-terminated
    std::uint32_t dataOffset = 0;
    std::uint8_t keyLength = 0;
    bool compound = false;  // from a compound key (-c)
};
static_assert(sizeof(HeldLeaf) == 12, "one of about 80,000 held at once");

struct HeldLeaves {
    std::vector<std::uint8_t> bytes;
    std::vector<HeldLeaf> leaves;
};

// A book's source index as readIndex read it: its leaf entries, what the
// reading wrote to the console ("索引を変換中... " and its percentages, a
// reporter's message) and how it ended, all held for convertIndex.
struct ReadIndex {
    HeldLeaves held;
    std::string console;
    bool opened = false;  // the source index was opened
    // The RunFailure of the reporter that ended the reading, raised again in
    // the book's turn; null when the reading ended well.
    std::exception_ptr failure;
    // Set by the caller: the held entries' room is kept for a later reading
    // into this record, else convertIndex lets it go before the body pass.
    bool keepRoom = false;
};

// Reads the run's source index (sourceIndexPath) into read, in place of what
// it held (its room is kept), and never ends the run: what the reading shows
// and how it ends are held in read. Touches nothing of the volume or the
// console, so it may run on a thread of its own ahead of the book's turn.
void readIndex(ReadIndex& read, const run::RunSettings& settings);

// Converts what readIndex read into the two work files, showing the
// reading's lines in their place and the closing line with the entry count:
// the console and the files are as if the source index were read here. The
// leaf entries and their lines are sorted first. Ends the run as the reading
// ended, or when a file cannot be created (exit 1).
IndexCounts convertIndex(const run::BookFiles& files, ReadIndex& read);

}  // namespace lexoconv::index