// The .ebz header and slice table, one slice's compression, the Adler-32
// sums and the reader of a whole file; see ebz_file.h. The slices are
// compressed by libdeflate where the build has it (LEXOCONV_LIBDEFLATE), by
// zlib otherwise: both write the same kind of zlib stream.
#include "book/ebz_file.h"

#include <algorithm>
#include <cstring>

#include "book/byte_order.h"

#ifdef LEXOCONV_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace lexoconv::book {

namespace {

// Field offsets of the header (see the table in ebz_file.h).
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kFormAt = 5;
constexpr std::size_t kPlainLengthAt = 9;
constexpr std::size_t kAdlerAt = 14;
constexpr std::size_t kTimeAt = 18;
static_assert(kTimeAt + 4 == kEbzHeaderSize);
static_assert(kPlainLengthAt + 5 == kAdlerAt);

// The level of every slice's stream. Measured on the benchmark disc's
// books, 2048-byte slices, one processor: libdeflate level 1 188 MB/s for a
// third of the bytes (0.37), level 6 103 MB/s for 0.35; zlib level 1 82 MB/s
// for 0.38. Level 1 keeps a compressed disc within twice the plain one's time.
constexpr int kCompressionLevel = 1;

}  // namespace

std::array<std::uint8_t, kEbzHeaderSize> encodeEbzHeader(const EbzHeader& header) {
    std::array<std::uint8_t, kEbzHeaderSize> bytes = {};
    std::memcpy(bytes.data() + kMagicAt, kEbzMagic.data(), kEbzMagic.size());
    bytes[kFormAt] = static_cast<std::uint8_t>(kEbzForm << 4 | (header.level & 0x0F));
    putSliceOffset(bytes.data() + kPlainLengthAt, 5, header.plainLength);
    putBE32(bytes.data() + kAdlerAt, header.adler);
    putBE32(bytes.data() + kTimeAt, header.time);
    return bytes;
}

std::optional<EbzHeader> decodeEbzHeader(const std::uint8_t* bytes) {
    if (std::memcmp(bytes + kMagicAt, kEbzMagic.data(), kEbzMagic.size()) != 0) return std::nullopt;
    if (bytes[kFormAt] >> 4 != kEbzForm || (bytes[kFormAt] & 0x0F) > kEbzMaxLevel) return std::nullopt;
    EbzHeader header;
    header.level = bytes[kFormAt] & 0x0F;
    header.plainLength = readSliceOffset(bytes + kPlainLengthAt, 5);
    header.adler = readBE32(bytes + kAdlerAt);
    header.time = readBE32(bytes + kTimeAt);
    return header;
}

// ---- The slice table -------------------------------------------------------------------

std::size_t sliceOffsetWidth(std::uint64_t plainLength) {
    if (plainLength < (std::uint64_t{1} << 16)) return 2;
    if (plainLength < (std::uint64_t{1} << 24)) return 3;
    if (plainLength < (std::uint64_t{1} << 32)) return 4;
    return 5;
}

std::uint64_t sliceCountOf(std::uint64_t plainLength, std::size_t sliceSize) {
    return (plainLength + sliceSize - 1) / sliceSize;
}

std::uint64_t firstSliceAt(std::uint64_t plainLength, std::size_t sliceSize) {
    return kEbzHeaderSize + (sliceCountOf(plainLength, sliceSize) + 1) * sliceOffsetWidth(plainLength);
}

void putSliceOffset(std::uint8_t* at, std::size_t width, std::uint64_t offset) {
    for (std::size_t i = width; i-- > 0;) {
        at[i] = static_cast<std::uint8_t>(offset);
        offset >>= 8;
    }
}

std::uint64_t readSliceOffset(const std::uint8_t* at, std::size_t width) {
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < width; ++i) offset = offset << 8 | at[i];
    return offset;
}

// ---- Adler-32 ---------------------------------------------------------------------------

std::uint32_t adler32Of(std::uint32_t adler, const std::uint8_t* data, std::size_t size) {
#ifdef LEXOCONV_LIBDEFLATE
    return libdeflate_adler32(adler, data, size);
#else
    // zlib takes lengths of 32 bits.
    while (size > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        adler = static_cast<std::uint32_t>(::adler32(adler, data, piece));
        data += piece;
        size -= piece;
    }
    return adler;
#endif
}

std::uint32_t combineAdler32(std::uint32_t adlerA, std::uint32_t adlerB, std::uint64_t lengthB) {
    // A sum is a | b << 16, both modulo 65521: a is 1 plus the bytes, b the
    // sum of a after each byte. Over A then B, a is aA + aB - 1, and each of
    // B's lengthB steps adds aA - 1 more to b.
    constexpr std::uint64_t kBase = 65521;
    const std::uint64_t aA = adlerA & 0xFFFF;
    const std::uint64_t bA = adlerA >> 16;
    const std::uint64_t aB = adlerB & 0xFFFF;
    const std::uint64_t bB = adlerB >> 16;
    const std::uint64_t steps = lengthB % kBase;
    const std::uint64_t a = (aA + aB + kBase - 1) % kBase;
    const std::uint64_t b = (bA + bB + steps * aA + kBase - steps) % kBase;
    return static_cast<std::uint32_t>(b << 16 | a);
}

// ---- One slice --------------------------------------------------------------------------

#ifdef LEXOCONV_LIBDEFLATE
struct SliceCodecState {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(kCompressionLevel);
    ~SliceCodecState() { libdeflate_free_compressor(compressor); }
};
#else
// A slice is 2048 bytes, so no match reaches further back than a window of
// 2^11; a smaller hash (memory level 6) costs the ratio nothing measurable
// and clears a quarter of the memory for each slice.
struct SliceCodecState {
    z_stream stream{};
    bool ready = deflateInit2(&stream, kCompressionLevel, Z_DEFLATED, 11, 6, Z_DEFAULT_STRATEGY) == Z_OK;
    ~SliceCodecState() {
        if (ready) deflateEnd(&stream);
    }
};
#endif

SliceCompressor::SliceCompressor() = default;
SliceCompressor::~SliceCompressor() = default;
SliceCompressor::SliceCompressor(SliceCompressor&&) noexcept = default;
SliceCompressor& SliceCompressor::operator=(SliceCompressor&&) noexcept = default;

std::size_t storeSlice(SliceCompressor& compressor, const std::uint8_t* plain, std::uint8_t* stored) {
    if (!compressor.state) compressor.state = std::make_unique<SliceCodecState>();
    SliceCodecState& state = *compressor.state;
    std::size_t size = 0;
#ifdef LEXOCONV_LIBDEFLATE
    // 0 when the stream does not fit in one byte less than the slice.
    if (state.compressor != nullptr) {
        size = libdeflate_zlib_compress(state.compressor, plain, kEbzSliceSize, stored, kEbzSliceSize - 1);
    }
#else
    if (state.ready && deflateReset(&state.stream) == Z_OK) {
        state.stream.next_in = const_cast<Bytef*>(plain);
        state.stream.avail_in = kEbzSliceSize;
        state.stream.next_out = stored;
        state.stream.avail_out = kEbzSliceSize - 1;
        if (deflate(&state.stream, Z_FINISH) == Z_STREAM_END) size = kEbzSliceSize - 1 - state.stream.avail_out;
    }
#endif
    // A compressor that could not be made stores every slice plain: the
    // file is still right, only larger.
    if (size == 0) {
        std::memcpy(stored, plain, kEbzSliceSize);
        return kEbzSliceSize;
    }
    return size;
}

bool restoreSlice(const std::uint8_t* stored, std::size_t storedSize, std::uint8_t* plain, std::size_t sliceSize) {
    if (storedSize == sliceSize) {
        std::memcpy(plain, stored, sliceSize);
        return true;
    }
    if (storedSize > sliceSize) return false;
#ifdef LEXOCONV_LIBDEFLATE
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) return false;
    std::size_t inflated = 0;
    const libdeflate_result result =
        libdeflate_zlib_decompress(decompressor, stored, storedSize, plain, sliceSize, &inflated);
    libdeflate_free_decompressor(decompressor);
    return result == LIBDEFLATE_SUCCESS && inflated == sliceSize;
#else
    uLongf inflated = static_cast<uLongf>(sliceSize);
    return ::uncompress(plain, &inflated, stored, static_cast<uLong>(storedSize)) == Z_OK && inflated == sliceSize;
#endif
}

// ---- A whole file -----------------------------------------------------------------------

std::optional<EbzContents> decodeEbz(const std::uint8_t* bytes, std::size_t size) {
    if (size < kEbzHeaderSize) return std::nullopt;
    const std::optional<EbzHeader> header = decodeEbzHeader(bytes);
    if (!header) return std::nullopt;
    const std::size_t sliceSize = sliceSizeOf(header->level);
    const std::uint64_t count = sliceCountOf(header->plainLength, sliceSize);
    const std::size_t width = sliceOffsetWidth(header->plainLength);
    // The table must lie within the file before anything is sized by it.
    if ((size - kEbzHeaderSize) / width < count + 1) return std::nullopt;
    const std::uint8_t* table = bytes + kEbzHeaderSize;
    EbzContents contents{*header, {}};
    contents.plain.resize(static_cast<std::size_t>(count) * sliceSize);
    std::uint64_t start = readSliceOffset(table, width);
    if (start < firstSliceAt(header->plainLength, sliceSize)) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t end = readSliceOffset(table + (i + 1) * width, width);
        if (end < start || end > size ||
            !restoreSlice(bytes + start, static_cast<std::size_t>(end - start),
                          contents.plain.data() + i * sliceSize, sliceSize)) {
            return std::nullopt;
        }
        start = end;
    }
    // The last slice ends the file.
    if (start != size) return std::nullopt;
    contents.plain.resize(static_cast<std::size_t>(header->plainLength));
    if (adler32Of(1, contents.plain.data(), contents.plain.size()) != header->adler) return std::nullopt;
    return contents;
}

}  // namespace lexoconv::book
