// The read-ahead of a set's source indexes: while book k converts, a thread
// of its own reads book k + 1's source index (index::readIndex), which is
// about a fifth of a book's time and touches nothing of the volume. What
// the reading shows and how it ends wait in its ReadIndex for the book's
// turn (convertIndex shows them there).
//
// The protocol, all of it here:
//   1. Book k reads into reads[k % 2]: the thread begun in book k - 1's turn
//      did it, or, when none could be begun, book k reads in its own turn.
//   2. At most one reading runs, and never into the record of the book
//      being converted: book k + 1's reading begins only once book k's
//      record is read (joined or read in place), and it goes into the other
//      record.
//   3. The thread is joined before its record is handed out, and when the
//      read-ahead goes, however the run leaves its loop of books.
//   4. reads[k % 2].keepRoom holds exactly when book k + 2 exists: that book
//      reads into the same record and reuses its room. The last two books,
//      and a book alone, let it go before their body pass (one book's peak
//      is then what it is without a set).
#pragma once

#include <cstddef>
#include <span>
#include <thread>

#include "index/index_conversion.h"
#include "run/settings.h"

namespace lexoconv::index {

struct IndexReadAhead {
    std::span<const run::RunSettings> books;  // the set, in its order
    ReadIndex reads[2];
    std::thread thread;  // reading book `reading` while joinable
    std::size_t reading = 0;

    explicit IndexReadAhead(std::span<const run::RunSettings> set) : books(set) {}
    IndexReadAhead(const IndexReadAhead&) = delete;
    IndexReadAhead& operator=(const IndexReadAhead&) = delete;
    ~IndexReadAhead();
};

// Book k's source index, read (books are taken in order, k = 0, 1, ...), and
// the reading of book k + 1's begun. The record stays valid until book
// k + 2 is taken.
ReadIndex& takeReadIndex(IndexReadAhead& ahead, std::size_t k);

}  // namespace lexoconv::index
