// Cross-reference links: fills the LinkTable during the body pass (targets,
// their keys in the string pool, sites) and, in the link pass, reads the
// reference texts back from the source body file (vodiriNN.dat) and writes
// the targets' positions over the placeholders in HONMON.
#include "body/links.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "body/escape.h"
#include "cli/progress.h"

namespace body {

LinkTable linkTable;

namespace {

constexpr std::uint8_t kDoubleByteStart = 0xFE;
constexpr std::uint8_t kRunEnd = 0xFF;
constexpr std::size_t kArrowSize = 2;  // "⇒", Shift_JIS 81 CB
// The most a site's 8-bit length lets the pass read back.
constexpr std::size_t kMaxReferenceBytes = 255;

// HONMON offsets are kept in 32 signed bits, as in the PositionMap.
std::int32_t checkedHonmonOffset(std::int64_t offset) {
    if (offset > std::numeric_limits<std::int32_t>::max()) {
        book::fatal(book::sjis("\n内部エラー: 変換先本文ファイルが大きすぎます\n"), 1);
    }
    return static_cast<std::int32_t>(offset);
}

const std::uint8_t* keyOf(const LinkTable& table, const LinkTarget& target) {
    return table.stringPool + target.keyOffset;
}

// The key against a target's string over the key's length: negative when
// the key sorts before it, 0 when the string begins with the key.
int compareKey(const std::uint8_t* key, std::size_t keyLength, const std::uint8_t* target) {
    for (std::size_t i = 0; i < keyLength; ++i) {
        // The key holds no zero, so the target's end sorts below any key byte.
        if (key[i] != target[i]) return key[i] < target[i] ? -1 : 1;
    }
    return 0;
}

}  // namespace

// ---- Body pass hooks ------------------------------------------------------------------

void captureLinkTarget(LinkTable& table, const std::uint8_t* text, std::int32_t textLength,
                       std::int32_t headwordLength, std::int64_t honmonOffset) {
    std::int32_t i = table.targetCount;
    std::int32_t start = table.poolUsed;
    headwordLength = std::max<std::int32_t>(headwordLength, 0);
    if (start + headwordLength >= kStringPoolSize) {
        book::fatal(book::sjis("\n内部エラー: リンク先文字列バッファのサイズが足りません\n"), 1);
    }
    LinkTarget& target = table.targets[i];
    target.keyOffset = start;
    target.honmonOffset = checkedHonmonOffset(honmonOffset);

    // The byte at index 0 (a decoration byte, as a rule) is never part of
    // the key, nor a 0xFE at index 1 that opens a double-byte headword.
    std::int32_t first = textLength > 1 && text[1] == kDoubleByteStart ? 2 : 1;
    const std::uint8_t* from = text + first;
    std::int32_t available = std::max(textLength - first, 0);
    auto limit = static_cast<std::size_t>(std::min(headwordLength, available));
    const void* zero = std::memchr(from, 0, limit);
    std::size_t copied = zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - from) : limit;
    std::uint8_t* to = table.stringPool + start;
    std::memcpy(to, from, copied);
    std::memset(to + copied, 0, static_cast<std::size_t>(headwordLength) - copied + 1);

    if (i >= kLinkTargetCapacity - 1) {
        book::fatal(book::sjis("\n内部エラー: リンク先情報バッファのサイズが足りません\n"), 1);
    }
    table.targetCount = i + 1;
    table.poolUsed = start + headwordLength + 1;
}

void captureLinkTarget(LinkTable& table, const SourceRecord& record, book::OutputFile& honmon) {
    captureLinkTarget(table, record.recordText, record.textLength, record.headwordLength, book::outputTell(honmon));
}

void openLinkSite(ReferenceLog& log, std::int32_t arrowOffset) { log.openArrowOffset = arrowOffset; }

void closeLinkSite(ReferenceLog& log, std::int32_t p, const SourceRecord& record, book::OutputFile& out) {
    ClosedReference reference;
    reference.arrowOffset = log.openArrowOffset;
    reference.placeholderOffset = book::outputTell(out);
    std::int64_t length = std::int64_t{record.textFileOffset} + p - log.openArrowOffset;
    reference.referenceLength = static_cast<std::uint8_t>(length & 0xFF);
    log.closed.push_back(reference);
    writeReferenceEnd(out, kPlaceholderBlock, 0);
}

void recordLinkSites(LinkTable& table, const ClosedReference* closed, std::size_t count, std::int64_t outputBase) {
    for (std::size_t k = 0; k < count && table.siteCount < kLinkSiteCapacity; ++k) {
        LinkSite& site = table.sites[table.siteCount];
        site.arrowOffset = closed[k].arrowOffset;
        site.placeholderOffset = checkedHonmonOffset(outputBase + closed[k].placeholderOffset);
        site.referenceLength = closed[k].referenceLength;
        ++table.siteCount;
    }
}

// ---- Link pass ----------------------------------------------------------------------------

void sortLinkTargets(LinkTable& table) {
    std::int32_t count = std::clamp<std::int32_t>(table.targetCount, 0, kLinkTargetCapacity);
    // Stable, so that equal keys keep entry order on every platform.
    std::stable_sort(table.targets, table.targets + count, [&table](const LinkTarget& a, const LinkTarget& b) {
        return std::strcmp(reinterpret_cast<const char*>(keyOf(table, a)),
                           reinterpret_cast<const char*>(keyOf(table, b))) < 0;
    });
}

bool referenceText(const std::uint8_t* bytes, std::size_t count, const std::uint8_t*& key, std::size_t& keyLength) {
    if (count < kArrowSize) return false;
    std::size_t begin = kArrowSize;
    while (begin < count && bytes[begin] == kRunEnd) ++begin;
    std::size_t end = begin;
    while (end < count && bytes[end] != 0) ++end;
    key = bytes + begin;
    keyLength = end - begin;
    return true;
}

std::int32_t findLinkTarget(const LinkTable& table, const std::uint8_t* key, std::size_t keyLength) {
    std::int32_t first = 0;
    std::int32_t range = std::clamp<std::int32_t>(table.targetCount, 0, kLinkTargetCapacity);
    while (range > 0) {
        std::int32_t probe = first + range / 2;
        int order = compareKey(key, keyLength, keyOf(table, table.targets[probe]));
        if (order == 0) return probe;
        if (order < 0) {
            range = range / 2;
        } else {
            first = probe + 1;
            range = range - range / 2 - 1;
        }
    }
    return -1;
}

void resolveLinks(book::OutputFile& honmon, const cli::RunSettings& settings, const book::BookLayout& layout,
                  LinkTable& table) {
    book::InputFile source;
    book::openInput(source, book::sjis("変換元辞書ファイル"), cli::sourceDataPath(settings));
    sortLinkTargets(table);

    cli::Progress progress = cli::startProgress("リンクを更新中... ");
    std::int32_t siteCount = std::clamp<std::int32_t>(table.siteCount, 0, kLinkSiteCapacity);
    for (std::int32_t j = 0; j < siteCount; ++j) {
        cli::showProgress(progress, j, siteCount);
        const LinkSite& site = table.sites[j];

        // Only what the file really holds is read; the rest of the buffer
        // stays zero and ends the text.
        std::uint8_t bytes[kMaxReferenceBytes + 1] = {};
        book::inputSeek(source, site.arrowOffset);
        std::size_t count = book::readBytes(source, bytes, site.referenceLength);

        std::int32_t found = -1;
        const std::uint8_t* key = nullptr;
        std::size_t keyLength = 0;
        if (referenceText(bytes, count, key, keyLength)) found = findLinkTarget(table, key, keyLength);

        book::outputSeek(honmon, site.placeholderOffset);
        if (found >= 0) {
            book::Position position = book::positionOf(table.targets[found].honmonOffset);
            writeReferenceEnd(honmon, position.block, position.offset);
        } else {
            writeReferenceEnd(honmon, static_cast<std::uint32_t>(layout.bodyStartBlock), 0);
        }
    }
    book::closeInput(source);
    cli::finishProgress(progress, " (" + std::to_string(siteCount) + book::sjis("件)"));
}

void resolveLinks(book::OutputFile& honmon) {
    resolveLinks(honmon, cli::runSettings, book::bookLayout, linkTable);
}

}  // namespace body
