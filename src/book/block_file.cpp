// Block file primitives and the buffered files; see block_file.h.
#include "book/block_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "book/ebz_writer.h"
#include "book/reporters.h"

namespace lexoconv::book {

// ---- Output files ---------------------------------------------------------------

OutputFile::OutputFile() = default;
// Defined here, where EbzWriter is a complete type, because the unique_ptr in OutputFile needs
// that to delete it. The buffer is not flushed: bytes still held in it are dropped unless
// closeOutput or flushBuffer ran first.
OutputFile::~OutputFile() { platform::closeFile(handle); }

namespace {

// Puts the write position at offset 0 with an empty buffer. It leaves length alone, so each caller
// sets it afterwards: 0 for a new file, the measured size for an update.
void prepareOutput(OutputFile& out, FileRole role, const std::string& path) {
    out.role = role;
    out.path = path;
    // Not cleared: only what is written is ever written out or read back.
    out.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kOutputBufferSize);
    out.used = 0;
    out.filled = 0;
    out.bufferStart = 0;
    out.systemPosition = -1;
}

[[noreturn]] void failWrite(const OutputFile& out) { reportWriteError(out.role, out.path); }

}  // namespace

void createOutput(OutputFile& out, FileRole role, const std::string& path) {
    platform::closeFile(out.handle);
    // The messages take role and path from the arguments, since out still holds its earlier values
    // until prepareOutput runs.
    if (!platform::openFile(out.handle, path, platform::OpenMode::create)) reportCreateError(role, path);
    prepareOutput(out, role, path);
    out.length = 0;
}

void createCompressedOutput(OutputFile& out, FileRole role, const std::string& plainPath,
                            std::optional<std::uint32_t> time) {
    platform::closeFile(out.handle);
    const std::string path = plainPath + kEbzSuffix;
    out.compressed = std::make_unique<EbzWriter>();
    if (!openEbzWriter(*out.compressed, path, time)) reportCreateError(role, path);
    prepareOutput(out, role, path);
    out.length = 0;
}

void createBookOutput(OutputFile& out, FileRole role, const std::string& plainPath,
                      const run::RunSettings& settings) {
    if (settings.compressBookFiles) {
        createCompressedOutput(out, role, plainPath, settings.bookFileTime);
    } else {
        createOutput(out, role, plainPath);
    }
}

bool openForUpdate(OutputFile& out, FileRole role, const std::string& path) {
    platform::closeFile(out.handle);
    if (!platform::openFile(out.handle, path, platform::OpenMode::update)) return false;
    prepareOutput(out, role, path);
    out.length = platform::fileSize(out.handle);
    // This test has to follow prepareOutput, because failWrite names the file from out.role and
    // out.path.
    if (out.length < 0) failWrite(out);
    return true;
}

namespace {

// Writes size bytes at bufferStart: where the handle stands already, or else
// in one call that names the offset (no seek of its own).
void writeAtBufferStart(OutputFile& out, const void* data, std::size_t size) {
    if (out.inMemory) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // For a memory output bufferStart grows in step with spilled, so outputTell still gives
        // the total number of bytes written.
        out.spilled.insert(out.spilled.end(), bytes, bytes + size);
        out.bufferStart += static_cast<std::int64_t>(size);
        return;
    }
    if (out.compressed) {
        const EbzSpan span{static_cast<std::uint64_t>(out.bufferStart), data, size};
        if (!writeEbz(*out.compressed, &span, 1)) failWrite(out);
        out.bufferStart += static_cast<std::int64_t>(size);
        out.length = std::max(out.length, out.bufferStart);
        return;
    }
    // A sequential write is possible only when the handle's offset is known to equal bufferStart.
    // After a positioned write the offset counts as unknown, so systemPosition stays at -1.
    bool inPlace = out.systemPosition == out.bufferStart;
    out.systemPosition = -1;
    if (inPlace ? !platform::writeFile(out.handle, data, size)
                : !platform::writeFileAt(out.handle, data, size, out.bufferStart)) {
        failWrite(out);
    }
    out.bufferStart += static_cast<std::int64_t>(size);
    if (inPlace) out.systemPosition = out.bufferStart;
    out.length = std::max(out.length, out.bufferStart);
}

}  // namespace

void createMemoryOutput(OutputFile& out) {
    platform::closeFile(out.handle);
    out.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kOutputBufferSize);
    out.inMemory = true;
    resetMemoryOutput(out);
}

// Keeps the buffer and the capacity of spilled for the next use; only the counts go back to zero.
// Pieces handed out earlier by heldPieces no longer describe valid contents after this.
void resetMemoryOutput(OutputFile& out) {
    out.used = 0;
    out.filled = 0;
    out.bufferStart = 0;
    out.length = 0;
    out.spilled.clear();
}

// The pieces point into the memory output's own storage, so they hold only until its next write or
// reset. With 262144 bytes spilled and count 262200, the first piece has 262144 bytes and the
// second the first 56 of the buffer. A count of 0 gives no pieces. The caller must not ask for
// more than was written, as count is not checked against used.
std::size_t heldPieces(const OutputFile& memory, std::int64_t count, platform::WritePiece pieces[2]) {
    auto spilled = static_cast<std::int64_t>(memory.spilled.size());
    std::size_t n = 0;
    if (std::min(count, spilled) > 0) {
        pieces[n++] = {memory.spilled.data(), static_cast<std::size_t>(std::min(count, spilled))};
    }
    if (count > spilled) pieces[n++] = {memory.buffer.get(), static_cast<std::size_t>(count - spilled)};
    return n;
}

void markWrittenTo(OutputFile& out, std::int64_t offset) {
    // bufferStart alone is the write position only while used is 0, which is why the buffer must
    // be empty here. The length only grows, so marking an offset inside the file does not shorten
    // it.
    out.bufferStart = offset;
    out.length = std::max(out.length, offset);
    out.systemPosition = -1;
}

void flushBuffer(OutputFile& out) {
    // After a seek back, used is smaller than filled, and the bytes between them are still
    // unwritten data. Both parts go out together.
    std::size_t size = std::max(out.used, out.filled);
    if (size == 0) return;
    std::int64_t position = out.bufferStart + static_cast<std::int64_t>(out.used);
    out.used = 0;
    out.filled = 0;
    writeAtBufferStart(out, out.buffer.get(), size);
    // The write moved bufferStart to the end of what was written; this returns it to the logical
    // position. With 100 bytes buffered from offset 0 and a seek back to 40, all 100 are written
    // and the next write still lands at 40.
    out.bufferStart = position;
}

void writeThrough(OutputFile& out, const void* data, std::size_t size) { writeAtBufferStart(out, data, size); }

bool writePiecesAt(OutputFile& out, const platform::WritePiece* pieces, std::size_t count, std::int64_t offset,
                   PreparedSlices* prepared) {
    // Neither length nor the write position is touched here, so the file's own thread must call
    // markWrittenTo afterwards. A plain file ignores prepared.
    if (!out.compressed) return platform::writeFileAt(out.handle, pieces, count, offset);
    if (prepared != nullptr) return writeEbzPrepared(*out.compressed, *prepared);
    // The pieces are contiguous in the file: each span starts where the one before it ended, and
    // all of them go to the writer in one call.
    std::vector<EbzSpan> spans(count);
    for (std::size_t k = 0; k < count; ++k) {
        spans[k] = {static_cast<std::uint64_t>(offset), pieces[k].data, pieces[k].size};
        offset += static_cast<std::int64_t>(pieces[k].size);
    }
    return writeEbz(*out.compressed, spans.data(), spans.size());
}

void outputSeek(OutputFile& out, std::int64_t offset) {
    if (offset < 0) failWrite(out);
    if (offset == outputTell(out)) return;
    std::size_t held = std::max(out.used, out.filled);
    // The end of the held bytes counts as inside, so a seek back followed by a seek to the end
    // again needs no flush. filled remembers how far the data reaches while used moves to the new
    // position.
    if (offset >= out.bufferStart && offset <= out.bufferStart + static_cast<std::int64_t>(held)) {
        out.filled = held;
        out.used = static_cast<std::size_t>(offset - out.bufferStart);
        return;
    }
    flushBuffer(out);
    // Nothing is written for a gap when offset lies past the end; only the next write reaches the
    // file there.
    out.bufferStart = offset;
}

void writeBE16(OutputFile& out, std::uint16_t value) {
    std::uint8_t bytes[2];
    putBE16(bytes, value);
    writeBytes(out, bytes, sizeof bytes);
}

void writeBE32(OutputFile& out, std::uint32_t value) {
    std::uint8_t bytes[4];
    putBE32(bytes, value);
    writeBytes(out, bytes, sizeof bytes);
}

void padToBlock(OutputFile& out) {
    static const std::uint8_t zeros[kBlockSize] = {};
    std::int64_t p = outputTell(out);
    std::int64_t q = (p - 1) / kBlockSize;  // truncates toward zero: p = 0 gives q = 0
    // At p = 2049, q is 1 and 2047 zeros follow; at p = 2048, q is 0 and none do. At p = 0 the
    // truncation gives q = 0 and therefore a full 2048 zeros.
    std::int64_t count = kBlockSize * (q + 1) - p;
    writeBytes(out, zeros, static_cast<std::size_t>(count));
}

void seekBlock(OutputFile& out, std::int32_t n) {
    // The widening comes before the multiplication because block 1048577 already starts at 2^31,
    // beyond a 32-bit int. A value of n below 1 gives a negative offset, which ends the run in
    // outputSeek.
    outputSeek(out, static_cast<std::int64_t>(n - 1) * kBlockSize);
}

std::int64_t fileLength(const OutputFile& out) {
    // length may lag behind the buffer or already lie beyond it, so the larger end counts. With
    // length 4096, bufferStart 4096 and 50 bytes used the result is 4146; with bufferStart 1000 it
    // stays 4096.
    return std::max(out.length, out.bufferStart + static_cast<std::int64_t>(std::max(out.used, out.filled)));
}

std::size_t readAt(OutputFile& out, std::int64_t offset, void* data, std::size_t size) {
    assert(!out.compressed);
    std::memset(data, 0, size);
    // Buffered bytes must be in the file before it is read, or the read would return older
    // contents. The flush also keeps the write position, which the seek below does not affect.
    flushBuffer(out);
    out.systemPosition = -1;
    if (!platform::seekFile(out.handle, offset)) return 0;
    std::int64_t got = platform::readFile(out.handle, data, size);
    if (got < 0) reportReadError(out.role, out.path);
    return static_cast<std::size_t>(got);
}

void setLength(OutputFile& out, std::int64_t length) {
    assert(!out.compressed);
    flushBuffer(out);
    if (!platform::truncateFile(out.handle, length)) failWrite(out);
    out.length = length;
    // After the flush used is 0, so bufferStart is the write position. Cutting to 4096 with the
    // position at 5000 moves it to 4096; a position before the cut stays.
    if (out.bufferStart > length) out.bufferStart = length;
}

void patchOutput(OutputFile& out, const OutputPatch* patches, std::size_t count) {
    // Flushing first keeps older buffered bytes from being written over a patch later.
    flushBuffer(out);
    out.systemPosition = -1;
    if (out.compressed) {
        // All at once: a slice that several patches touch is made anew once.
        std::vector<EbzSpan> spans(count);
        for (std::size_t i = 0; i < count; ++i) {
            spans[i] = {static_cast<std::uint64_t>(patches[i].offset), patches[i].data, patches[i].size};
            out.length = std::max(out.length, patches[i].offset + static_cast<std::int64_t>(patches[i].size));
        }
        if (!writeEbz(*out.compressed, spans.data(), spans.size())) failWrite(out);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!platform::writeFileAt(out.handle, patches[i].data, patches[i].size, patches[i].offset)) failWrite(out);
        out.length = std::max(out.length, patches[i].offset + static_cast<std::int64_t>(patches[i].size));
    }
}

void closeOutput(OutputFile& out) {
    if (out.compressed) {
        flushBuffer(out);
        // The last buffered bytes must reach the writer before it finishes. Dropping the writer
        // afterwards makes a repeated call fall through to the handle test below, which returns at
        // once.
        if (!finishEbz(*out.compressed)) failWrite(out);
        out.compressed.reset();
        out.buffer.reset();
        return;
    }
    if (!out.handle.isOpen()) return;
    flushBuffer(out);
    if (!platform::closeFile(out.handle)) failWrite(out);
    out.buffer.reset();
}

// ---- Input files ------------------------------------------------------------------

InputFile::~InputFile() { platform::closeFile(handle); }

bool tryOpenInput(InputFile& in, FileRole role, const std::string& path, platform::OpenMode mode) {
    platform::closeFile(in.handle);
    if (!platform::openFile(in.handle, path, mode)) return false;
    in.role = role;
    in.path = path;
    in.filled = in.cursor = 0;
    in.bufferStart = 0;
    // A freshly opened handle stands at offset 0, so the first sequential read needs no seek.
    in.systemPosition = 0;
    in.length = platform::fileSize(in.handle);
    if (in.length < 0) reportReadError(in.role, in.path);
    // An empty file gets a 1-byte buffer, a 1000-byte file gets 1000 bytes, and a file of 1000000
    // bytes gets the full 262144.
    in.capacity = static_cast<std::size_t>(std::clamp<std::int64_t>(in.length, 1, kInputBufferSize));
    // Not cleared: only what a read filled is handed out.
    in.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(in.capacity);
    return true;
}

void openInput(InputFile& in, FileRole role, const std::string& path) {
    if (!tryOpenInput(in, role, path)) reportOpenError(role, path);
}

namespace {

// Empties the window at the current position and reads up to size bytes
// from there into data; returns the count (0 at the end of the file).
std::size_t readAtCurrent(InputFile& in, void* data, std::size_t size) {
    // Folding cursor into bufferStart keeps inputTell unchanged while the window is emptied.
    in.bufferStart += static_cast<std::int64_t>(in.cursor);
    in.cursor = in.filled = 0;
    if (in.bufferStart >= in.length) return 0;
    if (in.systemPosition != in.bufferStart) {
        in.systemPosition = -1;
        if (!platform::seekFile(in.handle, in.bufferStart)) reportReadError(in.role, in.path);
    }
    // The offset is marked unknown during the read and set again only once the count is known, so
    // the next sequential read can skip its seek.
    in.systemPosition = -1;
    std::int64_t got = platform::readFile(in.handle, data, size);
    if (got < 0) reportReadError(in.role, in.path);
    in.systemPosition = in.bufferStart + got;
    return static_cast<std::size_t>(got);
}

// Refills the window from the current position; false at the end of the file.
bool refill(InputFile& in) {
    in.filled = readAtCurrent(in, in.buffer.get(), in.capacity);
    return in.filled > 0;
}

// Reads straight into the caller's buffer once the window is used up: for
// large pieces the copy through the window costs more than it saves.
constexpr std::size_t kDirectRead = 16 * 1024;

std::size_t readDirect(InputFile& in, std::uint8_t* data, std::size_t size) {
    std::size_t got = readAtCurrent(in, data, size);
    // The bytes bypassed the window, so cursor stays 0 and the position has to advance through
    // bufferStart.
    in.bufferStart += static_cast<std::int64_t>(got);
    return got;
}

}  // namespace

std::size_t readBytes(InputFile& in, void* data, std::size_t size) {
    auto* at = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        // The window must be used up first, or its unread bytes would be skipped. A request for
        // 40000 bytes with 1000 left in the window copies those 1000, then reads the other 39000
        // directly. If the system returns fewer, the loop goes on, through the window once less
        // than 16384 is missing.
        if (in.cursor == in.filled && size - done >= kDirectRead) {
            std::size_t got = readDirect(in, at + done, size - done);
            if (got == 0) break;
            done += got;
            continue;
        }
        if (in.cursor == in.filled && !refill(in)) break;
        std::size_t chunk = std::min(size - done, in.filled - in.cursor);
        std::memcpy(at + done, in.buffer.get() + in.cursor, chunk);
        in.cursor += chunk;
        done += chunk;
    }
    return done;
}

int readByte(InputFile& in) {
    // Bytes come back as 0 to 255, so -1 cannot be mistaken for data.
    if (in.cursor == in.filled && !refill(in)) return -1;
    return in.buffer[in.cursor++];
}

const std::uint8_t* peekInput(InputFile& in, std::size_t size, std::size_t& available) {
    assert(size <= kInputBufferSize);
    if (in.filled - in.cursor < size) {
        // The unread bytes move to the front of the window and the file's
        // next bytes follow them.
        std::size_t kept = in.filled - in.cursor;
        // The two ranges may overlap, hence memmove. With cursor at 262100 in a full window of
        // 262144 bytes and size 100, the last 44 bytes move to the front, and reading continues at
        // index 44 from the file offset where the old window ended.
        std::memmove(in.buffer.get(), in.buffer.get() + in.cursor, kept);
        in.bufferStart += static_cast<std::int64_t>(in.cursor);
        in.cursor = 0;
        in.filled = kept;
        // The capacity bound matters for short files, whose buffer may be smaller than size.
        while (in.filled < size && in.filled < in.capacity) {
            std::int64_t at = in.bufferStart + static_cast<std::int64_t>(in.filled);
            if (at >= in.length) break;
            if (in.systemPosition != at) {
                in.systemPosition = -1;
                if (!platform::seekFile(in.handle, at)) reportReadError(in.role, in.path);
            }
            in.systemPosition = -1;
            std::int64_t got = platform::readFile(in.handle, in.buffer.get() + in.filled, in.capacity - in.filled);
            if (got < 0) reportReadError(in.role, in.path);
            if (got == 0) break;
            in.filled += static_cast<std::size_t>(got);
            in.systemPosition = at + got;
        }
    }
    available = std::min(size, in.filled - in.cursor);
    return in.buffer.get() + in.cursor;
}

void inputSeek(InputFile& in, std::int64_t offset) {
    // A negative offset means the end of the file, so reads after it return nothing.
    if (offset < 0) offset = in.length;
    // Landing exactly on the window's end leaves cursor equal to filled, and the next read refills
    // from there. A target outside the window costs no system call yet; the read that follows
    // seeks if the handle stands elsewhere.
    if (offset >= in.bufferStart && offset <= in.bufferStart + static_cast<std::int64_t>(in.filled)) {
        in.cursor = static_cast<std::size_t>(offset - in.bufferStart);
        return;
    }
    in.bufferStart = offset;
    in.cursor = in.filled = 0;
}

void seekBlock(InputFile& in, std::int32_t n) {
    // Block 3 starts at byte 4096. With n = 0 the offset is -2048, which inputSeek takes as the
    // end of the file.
    inputSeek(in, static_cast<std::int64_t>(n - 1) * kBlockSize);
}

void closeInput(InputFile& in) {
    platform::closeFile(in.handle);
    // Only the handle and the buffer are released; the length and position fields keep their
    // values, so the file must be opened again before any read.
    in.buffer.reset();
}

}  // namespace lexoconv::book
