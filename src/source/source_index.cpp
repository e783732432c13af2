// Reads the source headword index; see source_index.h.
#include "source/source_index.h"

#include <algorithm>
#include <cstring>

#include "book/byte_order.h"
#include "book/reporters.h"

namespace lexoconv::source {

namespace {

// Reads exactly size bytes at the current position; false when the file ends
// first. The buffer is zeroed beforehand, so a short read leaves no garbage.
bool readWhole(SourceIndex& index, std::uint8_t* data, std::size_t size) {
    std::memset(data, 0, size);
    return book::readBytes(index.file, data, size) == size;
}

bool allZero(const std::uint8_t* data, std::size_t size) {
    return std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; });
}

// Closes the index and reports the damage found at offset. During the
// entries a progress line stands before the message.
[[noreturn]] void reportBrokenIndex(SourceIndex& index, std::int64_t offset, book::After after) {
    book::closeInput(index.file);
    book::reportDamagedIndex(index.file.path, offset, after);
}

}  // namespace

void openSourceIndex(SourceIndex& index, const std::string& path) {
    book::openInput(index.file, book::FileRole::sourceIndex, path);
    index.length = book::fileLength(index.file);
    if (index.length > kMaxSourceIndexLength) {
        book::closeInput(index.file);
        book::reportTooLarge(book::FileRole::sourceIndex, path, book::After::lineStart);
    }

    // A header or directory that the file does not hold, or that points
    // past its end, is a damaged index: converting it would give a book
    // that cannot be searched. A stream that starts at the very end is empty.
    std::uint8_t header[kSourceIndexHeaderSize] = {};
    if (!readWhole(index, header, sizeof header)) reportBrokenIndex(index, 0, book::After::lineStart);
    std::int64_t directory =
        static_cast<std::int64_t>(book::readBE32(header + kDirectoryBlockNumberOffset)) * kSourceIndexBlockSize;
    if (directory + static_cast<std::int64_t>(kDirectoryFieldsSize) > index.length) {
        reportBrokenIndex(index, kDirectoryBlockNumberOffset, book::After::lineStart);
    }
    book::inputSeek(index.file, directory);
    std::uint8_t fields[kDirectoryFieldsSize] = {};
    if (!readWhole(index, fields, sizeof fields)) reportBrokenIndex(index, directory, book::After::lineStart);
    std::int64_t stream =
        static_cast<std::int64_t>(book::readBE32(fields + kStreamBlockNumberOffset)) * kSourceIndexBlockSize +
        book::readBE16(fields + kStreamByteOffsetOffset);
    if (stream > index.length) reportBrokenIndex(index, directory + kStreamBlockNumberOffset, book::After::lineStart);
    book::inputSeek(index.file, stream);
}

bool readSourceIndexEntry(SourceIndex& index, SourceIndexEntry& entry) {
    const std::int64_t entryOffset = book::inputTell(index.file);
    // The entry is read in place from the file's buffer: the fixed part
    // first, then the whole entry once its lengths are known.
    std::size_t available = 0;
    const std::uint8_t* fixed = book::peekInput(index.file, kEntryFixedSize, available);
    if (available < kEntryFixedSize) {
        // The end of the file: zero fill after the last entry is the end of
        // the stream; a piece of an entry is an entry lost.
        if (!allZero(fixed, available)) reportBrokenIndex(index, entryOffset, book::After::progress);
        return false;
    }
    const std::size_t keyLength = fixed[kKeyLengthOffset];
    const std::size_t textLength = fixed[kTextLengthOffset];
    const std::size_t entrySize = kEntryFixedSize + keyLength + textLength;
    const std::uint8_t* bytes = book::peekInput(index.file, entrySize, available);
    if (available < entrySize) reportBrokenIndex(index, entryOffset, book::After::progress);  // key or text cut off

    entry.dictionaryNumber = bytes[kDictionaryNumberOffset];
    entry.dataOffset = book::readBE32(bytes + kDataOffsetOffset);
    entry.kind = static_cast<std::int16_t>(book::readBE16(bytes + kKindOffset));
    entry.extra = book::readBE32(bytes + kExtraOffset);
    // Both buffers hold 256 bytes, so a length byte can never overrun them.
    // Beyond its length each buffer holds zeros: only the bytes of the
    // previous, longer field need clearing.
    if (entry.keyLength > keyLength) std::memset(entry.key + keyLength, 0, entry.keyLength - keyLength);
    if (entry.textLength > textLength) std::memset(entry.text + textLength, 0, entry.textLength - textLength);
    entry.keyLength = static_cast<std::uint8_t>(keyLength);
    entry.textLength = static_cast<std::uint8_t>(textLength);
    std::memcpy(entry.key, bytes + kEntryFixedSize, keyLength);
    std::memcpy(entry.text, bytes + kEntryFixedSize + keyLength, textLength);
    book::skipInput(index.file, entrySize);
    return true;
}

void closeSourceIndex(SourceIndex& index) { book::closeInput(index.file); }

}  // namespace lexoconv::source