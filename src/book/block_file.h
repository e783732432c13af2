// The file layer: the buffered input and output files every stage uses,
// their big-endian writes, 2048-byte blocks and seeks. Each file keeps its
// role, and a failure of the system's calls on it ends the run through the
// reporter of that failure (book/reporters.h) with the role and the path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/byte_order.h"
#include "book/reporters.h"
#include "platform/platform.h"
#include "run/settings.h"

namespace lexoconv::book {

struct EbzWriter;
struct PreparedSlices;

// ---- Output files ----------------------------------------------------------------
// A buffered writer with position queries and seeks; writes are collected in
// memory and reach the system in large pieces. Every failure of the system
// calls ends the run through reportWriteError with the file's role and path.

struct OutputFile {
    platform::FileHandle handle;
    FileRole role{};  // set by the open: names the file in messages
    std::string path;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::size_t used = 0;          // the write position, as an index into buffer
    std::size_t filled = 0;        // buffer bytes held beyond used, after a seek back into it
    std::int64_t bufferStart = 0;  // file offset of buffer[0]
    // The file's length without the buffer's bytes: fileLength adds them, so
    // that a write need not track it.
    std::int64_t length = 0;
    std::int64_t systemPosition = -1;  // the handle's offset when known, else -1
    // A memory output has no file: what leaves the buffer is kept here.
    bool inMemory = false;
    std::vector<std::uint8_t> spilled;
    // The compressed form of a book file (book/ebz_writer.h): what leaves
    // the buffer goes to its writer, and handle stays closed.
    std::unique_ptr<EbzWriter> compressed;

    OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // releases the handle; only closeOutput reports errors
};

inline constexpr std::size_t kOutputBufferSize = 1 << 18;

// Creates (or truncates) the file, "wb"; reportCreateError on failure.
void createOutput(OutputFile& out, FileRole role, const std::string& path);
// Opens an existing file for reading and writing, "r+b"; false on failure.
bool openForUpdate(OutputFile& out, FileRole role, const std::string& path);
// Creates the compressed form of the file at plainPath, plainPath + ".ebz"
// (book/ebz_file.h), which takes the writes, seeks and patches that the
// plain file would and holds the same bytes; path and the messages name the
// .ebz. The header records time, or when none is given the time of the
// close. No reads or lengths set. reportCreateError on failure.
void createCompressedOutput(OutputFile& out, FileRole role, const std::string& plainPath,
                            std::optional<std::uint32_t> time);
// A file of the book (HONMON, a gaiji font) at plainPath: the plain file,
// or under -z its compressed form.
void createBookOutput(OutputFile& out, FileRole role, const std::string& plainPath,
                      const run::RunSettings& settings);

// An output into memory, empty; it takes writes only (no seeks, reads or
// lengths) and never fails. Its buffer is not cleared first, so that only
// the pages written become resident. resetMemoryOutput empties it again.
void createMemoryOutput(OutputFile& out);
void resetMemoryOutput(OutputFile& out);
// The first count bytes held by the memory output, as at most two pieces
// (what left the buffer, then the buffer); returns how many.
std::size_t heldPieces(const OutputFile& memory, std::int64_t count, platform::WritePiece pieces[2]);
// Tells out, whose buffer is empty, that bytes up to offset were written into
// its file apart from it (platform::writeFileAt on its handle, from another
// thread, say); its next write goes there.
void markWrittenTo(OutputFile& out, std::int64_t offset);

void flushBuffer(OutputFile& out);
// Writes a piece larger than the buffer straight to the file (buffer empty).
void writeThrough(OutputFile& out, const void* data, std::size_t size);
// Writes the pieces one after another from offset, apart from the buffer
// (which must hold nothing there): from another thread, say, while the
// file's own thread leaves it alone. False on failure, which the caller
// reports; markWrittenTo then tells the file. For a compressed file, the
// slices that book::prepareSlices prepared from the same pieces, when
// given (and compressed), are written in their place (book/ebz_writer.h:
// what the pieces leave past their last slice boundary is the stream's to
// write).
bool writePiecesAt(OutputFile& out, const platform::WritePiece* pieces, std::size_t count, std::int64_t offset,
                   PreparedSlices* prepared = nullptr);

inline void writeBytes(OutputFile& out, const void* data, std::size_t size) {
    if (size > kOutputBufferSize - out.used) {
        flushBuffer(out);
        if (size >= kOutputBufferSize) {
            writeThrough(out, data, size);
            return;
        }
    }
    std::memcpy(out.buffer.get() + out.used, data, size);
    out.used += size;
}

inline void writeByte(OutputFile& out, std::uint8_t byte) {
    if (out.used == kOutputBufferSize) flushBuffer(out);
    out.buffer[out.used++] = byte;
}

// Room for size more bytes (size <= kOutputBufferSize): where they go. The
// caller stores at most size bytes there and then calls commitOutput with
// the count stored, before any other call on the file.
inline std::uint8_t* reserveOutput(OutputFile& out, std::size_t size) {
    if (size > kOutputBufferSize - out.used) flushBuffer(out);
    return out.buffer.get() + out.used;
}
inline void commitOutput(OutputFile& out, std::size_t count) { out.used += count; }

inline std::int64_t outputTell(const OutputFile& out) {
    return out.bufferStart + static_cast<std::int64_t>(out.used);
}

// Positions the next write at offset (which may lie past the end). A seek
// back into the bytes still in the buffer costs no system call.
void outputSeek(OutputFile& out, std::int64_t offset);
void writeBE16(OutputFile& out, std::uint16_t value);
void writeBE32(OutputFile& out, std::uint32_t value);
// Zeros up to the next multiple of 2048; at offset 0 one whole block.
void padToBlock(OutputFile& out);
// Positions at byte (n - 1) * 2048; n >= 1.
void seekBlock(OutputFile& out, std::int32_t n);
// The length of the file in bytes; the write position is unchanged.
std::int64_t fileLength(const OutputFile& out);
// Reads size bytes at offset into data (zeros past the end); returns the count
// that the file really held. For files opened for update.
std::size_t readAt(OutputFile& out, std::int64_t offset, void* data, std::size_t size);
// Sets the file's length; the write position moves to the new end if past it.
void setLength(OutputFile& out, std::int64_t length);
// size bytes from data, to be written at offset by patchOutput.
struct OutputPatch {
    std::int64_t offset = 0;
    const void* data = nullptr;
    std::size_t size = 0;
};
// Writes the patches into the file in order, each with a positioned write
// (where patches overlap, the later one's bytes stay), the buffer flushed
// first; the write position stays. reportWriteError on failure.
void patchOutput(OutputFile& out, const OutputPatch* patches, std::size_t count);
// Flushes and closes; reportWriteError on any failure.
void closeOutput(OutputFile& out);

// ---- Input files -------------------------------------------------------------------
// A buffered reader with seeks inside its window at no cost. The length is
// measured once at open: the disc does not change under us.

struct InputFile {
    platform::FileHandle handle;
    FileRole role{};  // set by the open
    std::string path;
    std::unique_ptr<std::uint8_t[]> buffer;
    // Bytes of buffer: kInputBufferSize, or the file's length when shorter
    // (at least 1), so that the many small font files cost no large buffers.
    std::size_t capacity = 0;
    std::size_t filled = 0;        // valid bytes in buffer
    std::size_t cursor = 0;        // next byte to hand out
    std::int64_t bufferStart = 0;  // file offset of buffer[0]
    std::int64_t length = 0;
    std::int64_t systemPosition = -1;  // the handle's offset when known, else -1

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
};

inline constexpr std::size_t kInputBufferSize = 1 << 18;

// Opens for reading, "rb"; reportOpenError on failure.
void openInput(InputFile& in, FileRole role, const std::string& path);
// The same, returning false instead of ending the run; mode readOwn for a
// file of the volume itself.
bool tryOpenInput(InputFile& in, FileRole role, const std::string& path,
                  platform::OpenMode mode = platform::OpenMode::read);

// Reads up to size bytes; fewer only at the end of the file. Bytes not read
// are left as they were in data. reportReadError when the system fails.
std::size_t readBytes(InputFile& in, void* data, std::size_t size);
// The next byte, or -1 at the end of the file.
int readByte(InputFile& in);
// The next size bytes (size <= kInputBufferSize) in place, without copying
// them out: returns where they stand in the buffer and sets available to
// how many of them the file holds (fewer than size only at its end). The
// position does not move; skipInput moves it. Valid until the next call on
// the file. reportReadError when the system fails.
const std::uint8_t* peekInput(InputFile& in, std::size_t size, std::size_t& available);
// Moves the position over count bytes that peekInput made available.
inline void skipInput(InputFile& in, std::size_t count) { in.cursor += count; }

inline std::int64_t inputTell(const InputFile& in) {
    return in.bufferStart + static_cast<std::int64_t>(in.cursor);
}
// Positions the next read at offset (past the end, reads return nothing).
void inputSeek(InputFile& in, std::int64_t offset);
void seekBlock(InputFile& in, std::int32_t n);
inline std::int64_t fileLength(const InputFile& in) { return in.length; }
void closeInput(InputFile& in);

}  // namespace lexoconv::book