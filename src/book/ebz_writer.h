// The writer of a book file's compressed form (book/ebz_file.h) from writes
// at any offsets of the plain file, as the stages write HONMON: the body
// first, from its first block on, then the index pages and the candidate
// list into the blocks before it, block 1, and under -l patches of 8 bytes
// inside the body. The .ebz must hold its slices in file order after a
// table whose width follows the plain length, which only the end tells; so
// each slice is compressed as soon as all its bytes are written, and goes
// into a work file beside the .ebz ("<name>.ebz.slices") in the order it
// was made (held in a room while they fit in one: a gaiji font needs no
// work file). A write into a slice made before makes it anew (the old one
// stays unused in the work file). At the end, the .ebz is written in file
// order: the header, the table, the slices copied from the work file, which
// then goes. The plain file is never written, nor read back.
//
// The slices written through writeEbz (a flush of a buffered file, the
// patches of the links) go into rounds of up to kRoomSlices, their bytes
// copied: one round is compressed on the pool while the writing goes on
// into the other. The pool has a thread for every processor the run may use
// but one (platform::usableProcessorCount), kMaxCompressingThreads in all at
// most, started at the first round of the run and kept for the run; the
// thread that waits for a round compresses too. It is the process's, and
// its threads end with it. The body pass's workers compress the slices of
// its batches themselves, each batch once its place is known
// (prepareSlices, compressPrepared), and its writer only stores them
// (writeEbzPrepared). Every thread that compresses borrows a compressor of
// the bank, and the rooms come from the bank too.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "book/ebz_file.h"
#include "platform/platform.h"

namespace lexoconv::book {

// The work file's name: the .ebz's, and this after it.
inline constexpr const char* kEbzWorkSuffix = ".slices";

// At most this many threads compress at once (the pool and the thread that
// waits for it, the body pass's workers, the writing thread): each holds a
// compressor with 200 KiB of tables, and the whole disc's run must stay
// within 16 MB. Measured on a machine of 15 processors shared with other
// work (medians of the whole disc under -z): 8 threads 2.62 times the plain
// run's time and 14.0 MiB at the peak, 10 threads 2.31 and 14.5 MiB, 12
// threads 2.24 and 15.1 MiB, 15 threads 2.44 and 15.9 MiB; a peak varies by
// a megabyte from run to run.
inline constexpr unsigned kMaxCompressingThreads = 10;

// ---- Slices and the pool -------------------------------------------------------------

// A slice to compress.
struct SliceJob {
    std::uint64_t slice = 0;
    const std::uint8_t* plain = nullptr;  // its kEbzSliceSize bytes
    std::size_t bytesInFile = 0;          // of them, within the plain file
    std::uint8_t* slot = nullptr;         // kEbzSliceSize bytes of a room
    // Set by the compression.
    const std::uint8_t* stored = nullptr;
    std::uint16_t storedSize = 0;
    std::uint32_t adler = 1;
};

// Rooms for slices, kRoomSlices slots of kEbzSliceSize each, taken from the
// bank and given back: the few a run needs at a time are made once and
// serve every book, so that none is freed and allocated again for each
// (the allocator would keep the freed ones resident).
inline constexpr std::size_t kRoomSlices = 64;
struct SliceRoom {
    std::unique_ptr<std::uint8_t[]> bytes;
    SliceRoom() = default;
    SliceRoom(SliceRoom&&) noexcept = default;
    SliceRoom& operator=(SliceRoom&& other) noexcept;
    ~SliceRoom();  // gives the room back
};
SliceRoom takeRoom();

// A compressor of the bank, borrowed for a while and given back: compressors
// keep 200 KiB of tables each, so there are only as many as threads
// compress at once, kMaxCompressingThreads at most (a thread waits for one
// to come back).
struct BorrowedCompressor {
    SliceCompressor compressor;
    BorrowedCompressor();
    ~BorrowedCompressor();
    BorrowedCompressor(const BorrowedCompressor&) = delete;
    BorrowedCompressor& operator=(const BorrowedCompressor&) = delete;
};

// Jobs handed to the pool together, each with a slot. Its threads (and the
// thread that waits for them) take kSlicesTaken jobs at a time and store
// their slices one after another from the first one's slot (a room holds
// whole such pieces), so that only as much of a room is touched as the
// stored slices take.
inline constexpr std::size_t kSlicesTaken = 16;
struct CompressionRequest {
    SliceJob* jobs = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> nextJob{0};   // the first not taken yet
    std::atomic<std::size_t> jobsLeft{0};  // not done yet, taken or not
    // Under the pool's mutex: the threads at work on it, and whether it
    // waits in the pool's queue.
    std::size_t joined = 0;
    bool queued = false;
};

// ---- The writer ---------------------------------------------------------------------

enum class SliceState : std::uint8_t {
    none,      // not a byte written yet
    partial,   // some bytes written, held in EbzWriter::partial
    complete,  // all written, held there until the next round
    pending,   // all written, its bytes in a round (filling or compressing)
    made,      // in the work file
};

struct SliceRecord {
    std::int64_t storedAt = 0;  // in the work file, once made
    std::uint32_t adler = 1;    // of the slice's bytes within the plain file
    std::uint16_t storedSize = 0;
    SliceState state = SliceState::none;
};
static_assert(sizeof(SliceRecord) == 16);

// The records of a file's slices, kept in rooms of the bank (8192 records a
// room): as the file grows, no block is allocated anew.
struct SliceTable {
    std::vector<SliceRoom> rooms;
    std::uint64_t count = 0;
};
SliceRecord& sliceAt(SliceTable& table, std::uint64_t slice);
// Grows the table to count records (new ones untouched: state none).
void growSliceTable(SliceTable& table, std::uint64_t count);

// A slice not written whole yet: its bytes (zeros where none was written)
// and which of them were.
struct PartialSlice {
    std::array<std::uint8_t, kEbzSliceSize> bytes{};
    std::bitset<kEbzSliceSize> written;
};

// Slices compressed on the pool together while the writing goes on: their
// bytes copied into the plain room, their stored forms into the stored
// room, job k in slot k of each. A writer fills one round while the other
// is compressed.
struct SliceRound {
    std::vector<SliceJob> jobs;  // at most kRoomSlices
    SliceRoom plain;
    SliceRoom stored;
    CompressionRequest request;
    bool compressing = false;
};

struct EbzWriter {
    std::string path;      // the .ebz
    std::string workPath;  // path + kEbzWorkSuffix
    platform::FileHandle file;
    platform::FileHandle work;  // open for reading and writing, once made
    SliceRoom held;  // what it holds, until it is made
    std::int64_t workLength = 0;
    std::uint64_t plainLength = 0;  // the end of the furthest write
    // The time the header records; when not given, the time of finishEbz.
    std::optional<std::uint32_t> time;
    SliceTable slices;
    std::map<std::uint64_t, PartialSlice> partial;
    // The complete ones among them, in the order they became so: they join
    // the round when it is compressed, so that the patches of one slice,
    // written one after another, make it anew once.
    std::vector<std::uint64_t> completed;
    std::array<SliceRound, 2> rounds;
    std::size_t filling = 0;  // the round slices are added to
    // At the end, the buffer through which the table and the slices are
    // written.
    SliceRoom room;

    EbzWriter() = default;
    EbzWriter(const EbzWriter&) = delete;
    EbzWriter& operator=(const EbzWriter&) = delete;
    // Waits for a round still compressing, closes the files; only finishEbz
    // completes the .ebz.
    ~EbzWriter();
};

// Creates the .ebz at path (empty until finishEbz); false when it cannot be
// made.
bool openEbzWriter(EbzWriter& writer, const std::string& path, std::optional<std::uint32_t> time);

// size bytes of the plain file at offset.
struct EbzSpan {
    std::uint64_t offset = 0;
    const void* data = nullptr;
    std::size_t size = 0;
};
// Takes the spans' bytes into the plain file, in order (where two overlap,
// the later one's bytes stay); the spans' memory is free again on return
// (what is not compressed yet was copied). False when the work file cannot
// be written or read back.
bool writeEbz(EbzWriter& writer, const EbzSpan* spans, std::size_t count);

// Makes the slices not made yet (bytes never written are zeros, the last
// slice filled up with zeros), writes the .ebz, closes it and removes the
// work file. False on any failure.
bool finishEbz(EbzWriter& writer);

// ---- A stream of pieces compressed ahead ----------------------------------------------
// The body pass writes its batches one after another. As each is merged,
// prepareSlices gathers the slices it completes: the bytes the batch before
// left over (the stream's carry), then the batch's, up to the last slice
// boundary they reach; what lies past it is the next carry. The pass's
// workers compress them (compressPrepared) while others convert, and its
// writer stores them (writeEbzPrepared); the last carry is written as any
// bytes once the stream ends.

// What a stream left over: the bytes from its last slice boundary on.
struct SliceStream {
    std::uint64_t carryAt = 0;
    std::size_t carrySize = 0;
    std::array<std::uint8_t, kEbzSliceSize> carry{};
};

// One piece's slices, prepared. Kept from one piece to the next (its rooms
// only grow).
struct PreparedSlices {
    std::vector<SliceJob> jobs;
    std::vector<SliceRoom> rooms;  // job k's slot in rooms[k / kRoomSlices]
    // The bytes of slices that lie across the carry and a piece or across
    // two pieces, joined.
    std::vector<std::uint8_t> joined;
    // Bytes written as any bytes before the slices (the end of a slice
    // begun apart from the stream, or a carry the piece does not continue).
    std::vector<EbzSpan> loose;
    std::vector<std::uint8_t> looseBytes;
};

// Gathers the slices that the stream's carry and the pieces (count of them,
// one after another from offset) complete, and leaves the rest in the
// carry. The pieces must stay as they are until the prepared slices are
// written.
void prepareSlices(PreparedSlices& prepared, SliceStream& stream, std::uint64_t offset,
                   const platform::WritePiece* pieces, std::size_t count);
// Compresses the prepared slices, on any one thread; each room takes its
// slices one after another, so that only as much of it is touched as they
// take.
void compressPrepared(PreparedSlices& prepared, SliceCompressor& compressor);
// Stores the compressed slices (a slice written before is made anew from
// their bytes). False as writeEbz.
bool writeEbzPrepared(EbzWriter& writer, PreparedSlices& prepared);

}  // namespace lexoconv::book
