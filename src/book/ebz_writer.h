// The writer of a book file's compressed form (book/ebz_file.h) from writes
// at any offsets of the plain file, as the stages write HONMON: the body
// first, from its first block on, then the index pages and the candidate
// list into the blocks before it, block 1, and under -l patches of 8 bytes
// inside the body. The .ebz must hold its slices in file order after a
// table whose width follows the plain length, which only the end tells; so
// each slice is compressed as soon as all its bytes are written, and goes
// into a work file beside the .ebz ("<name>.ebz.slices") in the order it
// was made. A write into a slice made before makes it anew (the old one
// stays unused in the work file). At the end, the .ebz is written in file
// order: the header, the table, the slices copied from the work file, which
// then goes. The plain file is never written, nor read back.
//
// The slices written together (a flush of a buffered file, a batch of the
// body pass, the patches of the links) are compressed together on every
// processor the run may use: a pool of threads, one fewer than the
// processors (platform::usableProcessorCount), started at the first large
// write of the run and kept for the run, with the writing thread as one of
// them. The pool is the process's; its threads end with it.
#pragma once

#include <array>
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

enum class SliceState : std::uint8_t {
    none,     // not a byte written yet
    partial,   // some bytes written, held in EbzWriter::partial
    complete,  // all written, held there until the next round
    pending,   // all written, in the round about to be compressed
    made,     // in the work file
};

struct SliceRecord {
    std::int64_t storedAt = 0;  // in the work file, once made
    std::uint32_t adler = 1;    // of the slice's bytes within the plain file
    std::uint16_t storedSize = 0;
    SliceState state = SliceState::none;
};

// A slice not written whole yet: its bytes (zeros where none was written)
// and which of them were.
struct PartialSlice {
    std::array<std::uint8_t, kEbzSliceSize> bytes{};
    std::bitset<kEbzSliceSize> written;
};

// A slice to compress, in the round under way.
struct SliceJob {
    std::uint64_t slice = 0;
    const std::uint8_t* plain = nullptr;  // its kEbzSliceSize bytes
    std::size_t bytesInFile = 0;          // of them, within the plain file
    // Set by the compression.
    std::uint32_t adler = 1;
    std::uint16_t storedSize = 0;
};

struct EbzWriter {
    std::string path;      // the .ebz
    std::string workPath;  // path + kEbzWorkSuffix
    platform::FileHandle file;
    platform::FileHandle work;  // open for reading and writing
    std::int64_t workLength = 0;
    std::uint64_t plainLength = 0;  // the end of the furthest write
    // The time the header records; when not given, the time of finishEbz.
    std::optional<std::uint32_t> time;
    std::vector<SliceRecord> slices;
    std::map<std::uint64_t, PartialSlice> partial;
    // The complete ones among them, in the order they became so: they join
    // the round when it is compressed, so that the patches of one slice,
    // written one after another, make it anew once.
    std::vector<std::uint64_t> completed;
    std::vector<SliceJob> round;
    // Room for the round's stored slices, kEbzSliceSize each; at the end
    // the buffer through which the slices are copied.
    std::unique_ptr<std::uint8_t[]> stored;

    EbzWriter() = default;
    EbzWriter(const EbzWriter&) = delete;
    EbzWriter& operator=(const EbzWriter&) = delete;
    ~EbzWriter();  // closes the files; only finishEbz completes the .ebz
};

// Creates the .ebz at path (empty until finishEbz) and its work file;
// false when either cannot be made.
bool openEbzWriter(EbzWriter& writer, const std::string& path, std::optional<std::uint32_t> time);

// size bytes of the plain file at offset.
struct EbzSpan {
    std::uint64_t offset = 0;
    const void* data = nullptr;
    std::size_t size = 0;
};
// Takes the spans' bytes into the plain file, in order (where two overlap,
// the later one's bytes stay); the spans' memory is free again on return.
// False when the work file cannot be written or read back.
bool writeEbz(EbzWriter& writer, const EbzSpan* spans, std::size_t count);

// Makes the slices not made yet (bytes never written are zeros, the last
// slice filled up with zeros), writes the .ebz, closes it and removes the
// work file. False on any failure.
bool finishEbz(EbzWriter& writer);

}  // namespace lexoconv::book
