// Reads the source headword index; see source_index.h.
#include "source/source_index.h"

#include <cstring>

namespace source {

namespace {

// Reads exactly size bytes at the current position; false when the file ends
// first. The buffer is zeroed beforehand, so a short read leaves no garbage.
bool readWhole(SourceIndex& index, std::uint8_t* data, std::size_t size) {
    std::memset(data, 0, size);
    return book::readBytes(index.file, data, size) == size;
}

void seekToEnd(SourceIndex& index) { book::inputSeek(index.file, index.length); }

}  // namespace

void openSourceIndex(SourceIndex& index, const std::string& path) {
    book::openInput(index.file, book::sjis("変換元索引ファイル"), path);
    index.length = book::fileLength(index.file);

    std::uint8_t header[kSourceIndexHeaderSize] = {};
    if (!readWhole(index, header, sizeof header)) {
        seekToEnd(index);
        return;
    }
    std::int64_t directory =
        static_cast<std::int64_t>(book::readBE32(header + kDirectoryBlockNumberOffset)) * kSourceIndexBlockSize;
    if (directory >= index.length) {
        seekToEnd(index);
        return;
    }
    book::inputSeek(index.file, directory);
    std::uint8_t fields[kDirectoryFieldsSize] = {};
    if (!readWhole(index, fields, sizeof fields)) {
        seekToEnd(index);
        return;
    }
    std::int64_t stream =
        static_cast<std::int64_t>(book::readBE32(fields + kStreamBlockNumberOffset)) * kSourceIndexBlockSize +
        book::readBE16(fields + kStreamByteOffsetOffset);
    book::inputSeek(index.file, stream < index.length ? stream : index.length);
}

bool readSourceIndexEntry(SourceIndex& index, SourceIndexEntry& entry) {
    std::uint8_t fixed[kEntryFixedSize] = {};
    if (!readWhole(index, fixed, sizeof fixed)) {
        seekToEnd(index);
        return false;
    }
    entry.dictionaryNumber = fixed[kDictionaryNumberOffset];
    entry.dataOffset = book::readBE32(fixed + kDataOffsetOffset);
    entry.kind = static_cast<std::int16_t>(book::readBE16(fixed + kKindOffset));
    entry.extra = book::readBE32(fixed + kExtraOffset);
    entry.keyLength = fixed[kKeyLengthOffset];
    entry.textLength = fixed[kTextLengthOffset];
    // Both buffers hold 256 bytes, so a length byte can never overrun them.
    std::memset(entry.key, 0, sizeof entry.key);
    std::memset(entry.text, 0, sizeof entry.text);
    if (book::readBytes(index.file, entry.key, entry.keyLength) != entry.keyLength ||
        book::readBytes(index.file, entry.text, entry.textLength) != entry.textLength) {
        seekToEnd(index);  // the stream has ended for good, later calls too
        return false;
    }
    return true;
}

void closeSourceIndex(SourceIndex& index) { book::closeInput(index.file); }

}  // namespace source
