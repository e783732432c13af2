// Index page records and the leaf page writer; see index_page.h.
#include "index/index_page.h"

#include <algorithm>
#include <cassert>

namespace lexoconv::index {

namespace {

// Shared by encodeLeafEntry and the leaf page writer, so both give the same bytes. It writes
// keyLength + 13 bytes and checks no bounds: the caller provides the room. For a 4-byte key the
// text position lands at byte 5, the heading position at byte 11, and the entry ends after 17
// bytes.
void encodeLeafFields(const std::uint8_t* key, std::int32_t keyLength, const book::Position& textPosition,
                      const book::Position& headingPosition, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(keyLength);
    // An empty key may come as a null pointer, which memcpy must not be given even for zero bytes.
    if (keyLength > 0) std::memcpy(out + 1, key, static_cast<std::size_t>(keyLength));
    book::putPosition(out + 1 + keyLength, textPosition);
    book::putPosition(out + 7 + keyLength, headingPosition);
}

}  // namespace

std::array<std::uint8_t, kPageHeaderSize> encodePageHeader(const IndexPageHeader& header) {
    std::array<std::uint8_t, kPageHeaderSize> bytes{};
    bytes[0] = header.flags;
    bytes[1] = header.keyLength;
    // A count of 157 is stored as the bytes 00 9D.
    book::putBE16(bytes.data() + 2, header.entryCount);
    return bytes;
}

IndexPageHeader decodePageHeader(const std::uint8_t* bytes) {
    return IndexPageHeader{bytes[0], bytes[1], book::readBE16(bytes + 2)};
}

void encodeLeafEntry(const IndexLeafEntry& entry, std::uint8_t* out) {
    encodeLeafFields(entry.key, entry.keyLength, entry.textPosition, entry.headingPosition, out);
}

bool decodeLeafEntry(const std::uint8_t* in, std::int32_t available, IndexLeafEntry& entry) {
    // The first test guarantees that in[0] can be read before the second uses it. A length byte of
    // 4 needs 17 available bytes. No length byte can overrun entry.key, which holds 255.
    if (available < kLeafEntryOverhead || in[0] + kLeafEntryOverhead > available) return false;
    entry.keyLength = in[0];
    std::memcpy(entry.key, in + 1, entry.keyLength);
    entry.textPosition = book::readPosition(in + 1 + entry.keyLength);
    entry.headingPosition = book::readPosition(in + 7 + entry.keyLength);
    return true;
}

IndexUpperEntry upperEntryFor(const std::uint8_t* key, std::int32_t keyLength, std::uint32_t childBlock) {
    IndexUpperEntry entry;
    // The entry's key starts as zeros, so a 4-byte key leaves 26 zero bytes behind it, while a
    // 40-byte key is cut to its first 30.
    std::memcpy(entry.key, key, static_cast<std::size_t>(std::clamp(keyLength, 0, kUpperKeySize)));
    entry.childBlock = childBlock;
    return entry;
}

void encodeUpperEntry(const IndexUpperEntry& entry, std::uint8_t* out) {
    std::memcpy(out, entry.key, kUpperKeySize);
    book::putBE32(out + kUpperKeySize, entry.childBlock);
}

IndexUpperEntry decodeUpperEntry(const std::uint8_t* in) {
    IndexUpperEntry entry;
    std::memcpy(entry.key, in, kUpperKeySize);
    entry.childBlock = book::readBE32(in + kUpperKeySize);
    return entry;
}

// ---- Leaf page writer ---------------------------------------------------------

namespace {

// Leaves the file position just behind the header it wrote, where a new page's first entry
// belongs. After rewriting an older header the caller has to seek before adding entries.
void writeHeaderAt(book::OutputFile& out, std::int32_t page, const IndexPageHeader& header) {
    book::seekBlock(out, page);
    auto bytes = encodePageHeader(header);
    book::writeBytes(out, bytes.data(), bytes.size());
}

}  // namespace

void beginLeafPages(LeafPageWriter& writer, book::OutputFile& out) {
    writer.out = &out;
    writer.page = 1;
    writer.pageEntryCount = 0;
    writer.entryCount = 0;
    writeHeaderAt(out, 1, IndexPageHeader{kLeafLayer | kFirstPage, 0, 0});
}

void addLeafEntry(LeafPageWriter& writer, const IndexLeafEntry& entry) {
    addLeafEntry(writer, entry.key, entry.keyLength, entry.textPosition, entry.headingPosition);
}

void addLeafEntry(LeafPageWriter& writer, const std::uint8_t* key, std::int32_t keyLength,
                  const book::Position& textPosition, const book::Position& headingPosition) {
    assert(keyLength >= 0 && keyLength <= kMaxKeyLength);
    book::OutputFile& out = *writer.out;
    // The fill level comes from the file position itself, so nothing else may move out between
    // calls. An open page has at least its 4 header bytes, so 0 means the previous entry ended
    // exactly at the block boundary.
    std::int32_t used = static_cast<std::int32_t>(book::outputTell(out) % kPageSize);
    std::int32_t size = keyLength + kLeafEntryOverhead;
    // An entry that fills the page exactly stays in it; the next one then
    // finds the position at a block boundary and opens a page without fill.
    if (used == 0 || kPageSize - used < size) {
        // The zeros must go out before the header is rewritten, because that moves the position
        // back to the start of the page.
        if (used != 0) book::padToBlock(out);
        std::uint8_t flags = writer.page == 1 ? kLeafLayer | kFirstPage : kLeafLayer;
        writeHeaderAt(out, writer.page, IndexPageHeader{flags, 0, writer.pageEntryCount});
        ++writer.page;
        // kLastPage stays unset here: only finishLeafPages knows that no page follows.
        writeHeaderAt(out, writer.page, IndexPageHeader{kLeafLayer, 0, 0});
        writer.pageEntryCount = 0;
    }
    // The buffer takes the entry where writeBytes would have put it: the
    // file's pieces go out at the same entries.
    std::uint8_t* at = book::reserveOutput(out, static_cast<std::size_t>(size));
    encodeLeafFields(key, keyLength, textPosition, headingPosition, at);
    book::commitOutput(out, static_cast<std::size_t>(size));
    ++writer.pageEntryCount;
    ++writer.entryCount;
}

std::int32_t finishLeafPages(LeafPageWriter& writer) {
    book::OutputFile& out = *writer.out;
    book::padToBlock(out);
    // A lone page carries all three flags, 0xE0. Without any entries, page 1 is still closed with
    // a count of 0, and the result is 1.
    std::uint8_t flags = writer.page == 1 ? kLeafLayer | kFirstPage | kLastPage : kLeafLayer | kLastPage;
    writeHeaderAt(out, writer.page, IndexPageHeader{flags, 0, writer.pageEntryCount});
    return writer.page;
}

}  // namespace lexoconv::index
