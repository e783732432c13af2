// Index finalization and the candidate-list copy; see index_finalization.h.
//
// HONMON from indexStartBlock (T = 1 top page, M middle pages, L leaves):
//   indexStartBlock              the top page, one entry per middle page
//   indexStartBlock + T + e      middle page e, listing leaves 60e .. 60e + 59
//   indexStartBlock + T + M + j  leaf page j, page j + 1 of index.tmp
// Each upper entry carries the last key found under its child.
#include "index/index_finalization.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "book/byte_order.h"
#include "book/reporters.h"
#include "platform/platform.h"
#include "run/progress.h"
#include "index/index_conversion.h"
#include "index/index_page.h"

namespace lexoconv::index {

namespace {

// An upper page in memory: its entries are added in order, the header last.
struct UpperPage {
    std::uint8_t bytes[kPageSize] = {};
    std::int32_t entryCount = 0;
};

void addUpperEntry(UpperPage& page, const IndexUpperEntry& entry) {
    assert(page.entryCount < kUpperPageEntries);
    encodeUpperEntry(entry, page.bytes + kPageHeaderSize + page.entryCount * kUpperEntrySize);
    ++page.entryCount;
}

void writeUpperPage(book::OutputFile& honmon, std::int32_t block, UpperPage& page, std::uint8_t flags) {
    auto header = encodePageHeader(IndexPageHeader{flags, static_cast<std::uint8_t>(kUpperKeySize),
                                                   static_cast<std::uint16_t>(page.entryCount)});
    std::memcpy(page.bytes, header.data(), header.size());
    book::seekBlock(honmon, block);
    book::writeBytes(honmon, page.bytes, sizeof page.bytes);
}

// Leaf entries a page can hold: the smallest entry has an empty key.
constexpr std::int32_t kMaxPageEntries = (kPageSize - kPageHeaderSize) / kLeafEntryOverhead;

// The text position of a leaf entry whose record was found at entry found of
// the map, or -1 for none: "\n内部エラー: インデックス参照が解決できません: %08X\n"
// with its source offset, and the body start.
book::Position resolvedTextPosition(std::int32_t found, std::uint32_t sourceOffset, const book::BookLayout& layout,
                                    const body::PositionMap& map) {
    if (found >= 0) return book::positionOf(map.honmonOffset[found]);
    book::warnUnresolvedIndexReference(sourceOffset);
    return book::Position{static_cast<std::uint32_t>(layout.bodyStartBlock), 0};
}

// Rewrites one leaf page of index.tmp in place for HONMON, only the two
// positions of each entry; returns where the key of its last entry stands in
// the page and its length (0 for an empty page). The entries' records are
// looked up together; the messages come in entry order, and those of the
// entries before a damaged one come before the damage is reported.
void rewriteLeafPage(std::uint8_t* page, const book::BookLayout& layout, const body::RecordLookup& records,
                     const std::uint8_t*& lastKey, std::int32_t& lastKeyLength) {
    IndexPageHeader header = decodePageHeader(page);
    if (header.keyLength != 0 || (header.flags & kLeafLayer) == 0) book::reportDamagedWorkFile();
    // Where each whole entry's text position stands, up to the first entry
    // that runs past the page (see IndexLeafEntry).
    std::int32_t textAt[kMaxPageEntries] = {};
    std::uint32_t sourceOffset[kMaxPageEntries] = {};
    std::int32_t whole = 0;
    bool damaged = false;
    std::int32_t at = kPageHeaderSize;
    lastKey = page + at;
    lastKeyLength = 0;
    for (std::uint16_t k = 0; k < header.entryCount; ++k) {
        if (kPageSize - at < kLeafEntryOverhead || page[at] + kLeafEntryOverhead > kPageSize - at) {
            damaged = true;
            break;
        }
        std::int32_t keyLength = page[at];
        textAt[whole] = at + 1 + keyLength;
        sourceOffset[whole] = book::readBE32(page + textAt[whole]);
        ++whole;
        lastKey = page + at + 1;
        lastKeyLength = keyLength;
        at += keyLength + kLeafEntryOverhead;
    }
    std::int32_t found[kMaxPageEntries] = {};
    body::findRecords(records, sourceOffset, found, static_cast<std::size_t>(whole));
    const auto listOffset = static_cast<std::uint32_t>(layout.listStartBlock - 1);
    for (std::int32_t k = 0; k < whole; ++k) {
        std::uint8_t* text = page + textAt[k];
        std::uint8_t* heading = text + book::kPositionSize;
        book::putPosition(text, resolvedTextPosition(found[k], sourceOffset[k], layout, *records.map));
        book::putBE32(heading, book::readBE32(heading) + listOffset);
    }
    if (damaged) book::reportDamagedWorkFile();
    std::memset(page + at, 0, static_cast<std::size_t>(kPageSize - at));
}

}  // namespace

void finalizeIndex(book::OutputFile& honmon, const book::BookLayout& layout, const body::PositionMap& map,
                   const run::BookFiles& files) {
    std::string path = run::indexWorkPath(files);
    book::InputFile work;
    book::openInput(work, book::FileRole::indexWork, path);

    const std::int32_t leaves = layout.leafPageCount;
    const std::int32_t firstMiddle = layout.indexStartBlock + layout.topPageCount;
    const std::int32_t firstLeaf = firstMiddle + layout.middlePageCount;
    assert(layout.topPageCount == 1 && leaves <= book::kMaxLeafPages);

    body::RecordLookup records;
    body::buildRecordLookup(records, map);
    UpperPage top;
    UpperPage middle;
    run::Progress progress = run::startProgress("索引を更新中... ");
    book::seekBlock(work, 1);
    for (std::int32_t j = 0; j < leaves; ++j) {
        run::showProgress(progress, j, leaves);
        // Page j + 1 of index.tmp is copied into HONMON's buffer, where
        // writeBytes would have put it, and rewritten there.
        std::size_t available = 0;
        const std::uint8_t* source = book::peekInput(work, kPageSize, available);
        if (available != kPageSize) book::reportDamagedWorkFile();
        book::seekBlock(honmon, firstLeaf + j);
        std::uint8_t* page = book::reserveOutput(honmon, kPageSize);
        std::memcpy(page, source, kPageSize);
        book::skipInput(work, kPageSize);
        const std::uint8_t* lastKey = nullptr;
        std::int32_t lastKeyLength = 0;
        rewriteLeafPage(page, layout, records, lastKey, lastKeyLength);
        IndexUpperEntry leafEntry = upperEntryFor(lastKey, lastKeyLength, static_cast<std::uint32_t>(firstLeaf + j));
        book::commitOutput(honmon, kPageSize);

        addUpperEntry(middle, leafEntry);
        bool lastLeaf = j == leaves - 1;
        if (j % kUpperPageEntries == kUpperPageEntries - 1 || lastLeaf) {
            std::int32_t e = j / kUpperPageEntries;
            std::uint8_t flags = static_cast<std::uint8_t>((e == 0 ? kFirstPage : 0) | (lastLeaf ? kLastPage : 0));
            writeUpperPage(honmon, firstMiddle + e, middle, flags);
            middle = UpperPage{};
            IndexUpperEntry middleEntry = leafEntry;
            middleEntry.childBlock = static_cast<std::uint32_t>(firstMiddle + e);
            addUpperEntry(top, middleEntry);
        }
    }
    writeUpperPage(honmon, layout.indexStartBlock, top, kFirstPage | kLastPage);

    book::closeInput(work);
    platform::deleteFile(path);
    run::finishProgress(progress);
}

void copyCandidateList(book::OutputFile& honmon, const book::BookLayout& layout, const run::BookFiles& files) {
    std::string path = run::listWorkPath(files);
    book::InputFile work;
    book::openInput(work, book::FileRole::listWork, path);
    book::seekBlock(honmon, layout.listStartBlock);
    run::Progress progress = run::startProgress("候補リストを更新中... ");
    for (std::int32_t k = 0; k < layout.listBlockCount; ++k) {
        run::showProgress(progress, k, layout.listBlockCount);
        // Straight from the work file's buffer into HONMON's; a block the
        // file does not hold whole is filled with zeros.
        std::size_t available = 0;
        const std::uint8_t* block = book::peekInput(work, book::kBlockSize, available);
        if (available == book::kBlockSize) {
            book::writeBytes(honmon, block, book::kBlockSize);
        } else {
            std::uint8_t filled[book::kBlockSize] = {};
            std::memcpy(filled, block, available);
            book::writeBytes(honmon, filled, sizeof filled);
        }
        book::skipInput(work, available);
    }
    book::closeInput(work);
    platform::deleteFile(path);
    run::finishProgress(progress);
}

}  // namespace lexoconv::index