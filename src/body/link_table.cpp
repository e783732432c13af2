// The link table's body pass hooks: targets with their keys in the string
// pool, sites with their reference bytes; see link_table.h.
#include "body/link_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "body/escape.h"
#include "book/reporters.h"
#include "source/source_markup.h"

namespace lexoconv::body {

namespace {

// HONMON offsets are kept in 32 signed bits, as in the PositionMap.
std::int32_t checkedHonmonOffset(std::int64_t offset) {
    if (offset > std::numeric_limits<std::int32_t>::max()) {
        book::reportTooLarge(book::FileRole::bookBody, {}, book::After::progress);
    }
    return static_cast<std::int32_t>(offset);
}

}  // namespace

// The two pool positions go back together with the counts: the next key is written at poolUsed and
// the next site's bytes at referencesUsed.
void clearLinkTable(LinkTable& table) {
    table.targetCount = 0;
    table.poolUsed = 0;
    table.siteCount = 0;
    table.referencesUsed = 0;
}

// Writes exactly headwordLength + 1 bytes at to, however short the text is, so the caller must
// have that much room. With text 05 FE 82 A0 and headwordLength 4, first is 2, two bytes are
// copied and three zeros follow.
void writeLinkKey(std::uint8_t* to, const std::uint8_t* text, std::int32_t textLength, std::int32_t headwordLength) {
    headwordLength = std::max<std::int32_t>(headwordLength, 0);
    // The byte at index 0 (a decoration byte, as a rule) is never part of
    // the key, nor a kEnterDoubleByte at index 1 that opens a double-byte
    // headword.
    std::int32_t first = textLength > 1 && text[1] == source::kEnterDoubleByte ? 2 : 1;
    const std::uint8_t* from = text + first;
    // A text of 0 or 1 bytes leaves nothing available, so nothing is read and the key is all
    // zeros.
    std::int32_t available = std::max(textLength - first, 0);
    auto limit = static_cast<std::size_t>(std::min(headwordLength, available));
    const void* zero = std::memchr(from, 0, limit);
    std::size_t copied = zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - from) : limit;
    std::memcpy(to, from, copied);
    // copied is at most headwordLength, so at least one zero is written and the key is always
    // terminated.
    std::memset(to + copied, 0, static_cast<std::size_t>(headwordLength) - copied + 1);
}

namespace {

// Adds the next target, its key written into the pool by writeKey(to).
template <typename WriteKey>
void addLinkTarget(LinkTable& table, std::int32_t headwordLength, std::int64_t honmonOffset, WriteKey writeKey) {
    std::int32_t i = table.targetCount;
    std::int32_t start = table.poolUsed;
    // Clamped as in writeLinkKey, so that poolUsed moves on by just the bytes the key takes.
    headwordLength = std::max<std::int32_t>(headwordLength, 0);
    // The sum is the index of the key's closing zero, which must lie inside the pool: from 849,990
    // a length of 9 fits, a length of 10 does not.
    if (start + headwordLength >= kStringPoolSize) {
        book::reportLinkKeysFull();
    }
    LinkTarget& target = table.targets[i];
    target.keyOffset = start;
    target.honmonOffset = checkedHonmonOffset(honmonOffset);
    writeKey(table.stringPool + start);
    // Tested after the write, which is still in bounds: index 35,999 is the array's last slot.
    if (i >= kLinkTargetCapacity - 1) {
        book::reportLinkTargetsFull();
    }
    table.targetCount = i + 1;
    table.poolUsed = start + headwordLength + 1;
}

}  // namespace

void captureLinkTarget(LinkTable& table, const std::uint8_t* text, std::int32_t textLength,
                       std::int32_t headwordLength, std::int64_t honmonOffset) {
    addLinkTarget(table, headwordLength, honmonOffset,
                  [&](std::uint8_t* to) { writeLinkKey(to, text, textLength, headwordLength); });
}

bool appendLinkKey(std::vector<std::uint8_t>& keys, const std::uint8_t* text, std::int32_t textLength,
                   std::int32_t headwordLength) {
    auto size = static_cast<std::size_t>(std::max<std::int32_t>(headwordLength, 0)) + 1;
    // The same limit as in addLinkTarget, with the closing zero counted in size; keys may reach
    // exactly kStringPoolSize bytes.
    if (keys.size() + size > static_cast<std::size_t>(kStringPoolSize)) return false;
    std::size_t at = keys.size();
    keys.resize(at + size);
    // The address is taken only after the resize, which may move the buffer.
    writeLinkKey(keys.data() + at, text, textLength, headwordLength);
    return true;
}

void captureLinkTargetKey(LinkTable& table, const std::uint8_t* key, std::int32_t headwordLength,
                          std::int64_t honmonOffset) {
    addLinkTarget(table, headwordLength, honmonOffset, [&](std::uint8_t* to) {
        // Copies the closing zero too, so headwordLength must be the one the key was made with.
        std::memcpy(to, key, static_cast<std::size_t>(std::max<std::int32_t>(headwordLength, 0)) + 1);
    });
}

void captureLinkTarget(LinkTable& table, const source::SourceRecord& record, book::OutputFile& honmon) {
    captureLinkTarget(table, record.recordText, record.textLength, record.headwordLength, book::outputTell(honmon));
}

void openLinkSite(ReferenceLog& log, std::int32_t arrowOffset) { log.openArrowOffset = arrowOffset; }

void closeLinkSite(ReferenceLog& log, std::int32_t p, const source::SourceRecord& record, book::OutputFile& out) {
    ClosedReference reference;
    reference.arrowOffset = log.openArrowOffset;
    // Read before writeReferenceEnd moves the output on, so it is the placeholder's first byte.
    reference.placeholderOffset = book::outputTell(out);
    // Both ends are source file offsets: text at 1,000, p 50 and an arrow at 1,030 give 20. A
    // distance of 300 is stored as 44.
    std::int64_t length = std::int64_t{record.textFileOffset} + p - log.openArrowOffset;
    reference.referenceLength = static_cast<std::uint8_t>(length & 0xFF);
    log.closed.push_back(reference);
    writeReferenceEnd(out, kPlaceholderBlock, 0);
}

void recordLinkSites(LinkTable& table, const ClosedReference* closed, std::size_t count, std::int64_t outputBase,
                     std::int64_t entryOffset, const SourceBytes& source) {
    for (std::size_t k = 0; k < count && table.siteCount < kLinkSiteCapacity; ++k) {
        LinkSite& site = table.sites[table.siteCount];
        site.arrowOffset = closed[k].arrowOffset;
        site.placeholderOffset = checkedHonmonOffset(outputBase + closed[k].placeholderOffset);
        site.entryOffset = checkedHonmonOffset(entryOffset);
        site.referenceLength = closed[k].referenceLength;

        // The pool has room for every site's longest reference.
        std::int64_t from = std::int64_t{site.arrowOffset} - source.fileOffset;
        std::size_t kept = 0;
        // A site whose arrow lies outside source is still recorded, with no bytes; referenceText
        // then refuses it and the link pass points it at its own entry.
        if (from >= 0 && static_cast<std::uint64_t>(from) < source.size) {
            // Cut at the end of source: 20 bytes wanted from index 90 of 100 keep 10.
            kept = std::min<std::size_t>(site.referenceLength, source.size - static_cast<std::size_t>(from));
            std::memcpy(table.referencePool + table.referencesUsed, source.data + from, kept);
        }
        site.referenceCount = static_cast<std::uint8_t>(kept);
        site.referenceAt = table.referencesUsed;
        // Moves on by the bytes kept, not by referenceLength, so the references lie in the pool
        // without gaps.
        table.referencesUsed += static_cast<std::int32_t>(kept);
        ++table.siteCount;
    }
}

}  // namespace lexoconv::body