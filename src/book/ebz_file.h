// The compressed form of a book file, "<name>.ebz", which EPWING readers
// open in place of the plain file (HONMON, GAI16H00 ...): its header, its
// slice table, the compression of one slice and the Adler-32 sums, and a
// reader of a whole file beside the writer's parts (decodeEbz, for the
// tests). Reads and writes no file; fills no process-wide table. The writer
// that makes such a file from the stages' writes is book/ebz_writer.h.
//
// The file: the header, the slice table, then the slices one after another.
// The plain file is cut into slices of 2048 << level bytes (the last one
// filled up with zeros); each is stored as a zlib stream of those bytes, or
// as the bytes themselves where the stream would not be shorter (a reader
// tells the two apart by the stored length alone).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lexoconv::book {

inline constexpr const char* kEbzSuffix = ".ebz";

// ---- EbzHeader ---------------------------------------------------------------------
// | offset | size | field        | meaning                                                |
// |      0 |    5 | magic        | the letters "EBZip"                                    |
// |      5 |    1 | form, level  | high four bits: the form, 1; low four bits: level 0..5 |
// |      6 |    3 | reserved     | zero                                                   |
// |      9 |    5 | plainLength  | the plain file's length in bytes, big-endian           |
// |     14 |    4 | adler        | Adler-32 of the plain file's bytes, big-endian         |
// |     18 |    4 | time         | the plain file's time, seconds since 1970, big-endian  |
// Host order in memory. The slice table follows at byte 22.
inline constexpr std::size_t kEbzHeaderSize = 22;
inline constexpr std::array<std::uint8_t, 5> kEbzMagic = {'E', 'B', 'Z', 'i', 'p'};
inline constexpr std::uint8_t kEbzForm = 1;
inline constexpr std::uint8_t kEbzMaxLevel = 5;
// The plain length takes 5 bytes.
inline constexpr std::uint64_t kEbzMaxPlainLength = (std::uint64_t{1} << 40) - 1;

struct EbzHeader {
    std::uint8_t level = 0;
    std::uint64_t plainLength = 0;
    std::uint32_t adler = 1;
    std::uint32_t time = 0;
};

// Encoder and decoder side by side; both convert plainLength, adler and time.
// The decoder refuses (nullopt) bytes without the magic, of another form, or
// with a level above kEbzMaxLevel.
std::array<std::uint8_t, kEbzHeaderSize> encodeEbzHeader(const EbzHeader& header);
std::optional<EbzHeader> decodeEbzHeader(const std::uint8_t* bytes);

// ---- The slice table -----------------------------------------------------------------
// n + 1 offsets of w bytes each, big-endian, at byte 22: offset i (from 0) is
// where slice i starts in the file, offset n where the last one ends, so
// slice i's stored length is offset i + 1 - offset i. n is the plain length
// over the slice size, rounded up; w follows the plain length (2 bytes below
// 2^16, 3 below 2^24, 4 below 2^32, else 5).

// lexoconv writes level 0: slices of one block.
inline constexpr std::size_t kEbzSliceSize = 2048;
inline constexpr std::size_t sliceSizeOf(std::uint8_t level) { return kEbzSliceSize << level; }

std::size_t sliceOffsetWidth(std::uint64_t plainLength);
std::uint64_t sliceCountOf(std::uint64_t plainLength, std::size_t sliceSize);
// Where the first slice starts: after the header and the table.
std::uint64_t firstSliceAt(std::uint64_t plainLength, std::size_t sliceSize);
// Offset i of the table, w bytes at `at`.
void putSliceOffset(std::uint8_t* at, std::size_t width, std::uint64_t offset);
std::uint64_t readSliceOffset(const std::uint8_t* at, std::size_t width);

// ---- Adler-32 -------------------------------------------------------------------------

// The sum of size bytes, continuing from adler (1 for none yet).
std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* data, std::size_t size);
// The sum of A then B from the sums of A and of B (lengthB bytes): the
// slices' sums make the file's, in whatever order the slices were made.
std::uint32_t combineAdler32(std::uint32_t adlerA, std::uint32_t adlerB, std::uint64_t lengthB);

// ---- One slice ----------------------------------------------------------------------

// The compressor's state, made at the first slice it stores and kept for
// the next ones (one for each thread that compresses).
struct SliceCodecState;
struct SliceCompressor {
    std::unique_ptr<SliceCodecState> state;
    SliceCompressor();
    ~SliceCompressor();
    SliceCompressor(SliceCompressor&&) noexcept;
    SliceCompressor& operator=(SliceCompressor&&) noexcept;
};

// Stores the kEbzSliceSize bytes of plain into stored (room for
// kEbzSliceSize bytes): the zlib stream when it is shorter, else the bytes
// themselves. Returns the stored length, at most kEbzSliceSize.
std::size_t storeSlice(SliceCompressor& compressor, const std::uint8_t* plain, std::uint8_t* stored);
// The sliceSize bytes that a stored slice holds, into plain; false when a
// stream of the stored length does not give exactly them.
bool restoreSlice(const std::uint8_t* stored, std::size_t storedSize, std::uint8_t* plain, std::size_t sliceSize);

// ---- A whole file -------------------------------------------------------------------

// The plain file a whole .ebz file holds, with its header; nullopt when the
// bytes are no such file (a header, a table or a slice that does not hold
// together, an Adler-32 that does not match). For the tests.
struct EbzContents {
    EbzHeader header;
    std::vector<std::uint8_t> plain;
};
std::optional<EbzContents> decodeEbz(const std::uint8_t* bytes, std::size_t size);

}  // namespace lexoconv::book
