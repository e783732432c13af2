// The read-ahead of a set's source indexes; see index_read_ahead.h.
#include "index/index_read_ahead.h"

#include <system_error>

namespace lexoconv::index {

IndexReadAhead::~IndexReadAhead() {
    // Destroying a joinable std::thread ends the process, and the reading still writes into reads.
    if (thread.joinable()) thread.join();
}

ReadIndex& takeReadIndex(IndexReadAhead& ahead, std::size_t k) {
    ReadIndex& read = ahead.reads[k % 2];
    // reading starts at 0, so for book 0 only joinable() tells that no thread was begun.
    if (ahead.thread.joinable() && ahead.reading == k) {
        ahead.thread.join();
    } else {
        readIndex(read, ahead.books[k]);
    }
    read.keepRoom = k + 2 < ahead.books.size();
    if (k + 1 < ahead.books.size()) {
        ReadIndex& next = ahead.reads[(k + 1) % 2];
        const run::RunSettings& settings = ahead.books[k + 1];
        // If no thread starts, ahead.thread stays unjoinable and the next call reads book k + 1 in
        // place.
        try {
            ahead.thread = std::thread([&next, &settings] { readIndex(next, settings); });
            ahead.reading = k + 1;
        } catch (const std::system_error&) {
        }
    }
    return read;
}

}  // namespace lexoconv::index
