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

#include "cli/progress.h"
#include "index/index_conversion.h"
#include "index/index_page.h"
#include "platform/platform.h"

namespace search {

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

[[noreturn]] void brokenWorkFile() {
    book::fatal(book::sjis("\n内部エラー: 索引用一時ファイルが壊れています\n"), 1);
}

// The text position of a leaf entry whose block still holds a source offset.
book::Position resolveTextPosition(std::uint32_t sourceOffset, const book::BookLayout& layout,
                                   const body::PositionMap& map) {
    std::int32_t found = body::findRecord(map, sourceOffset);
    if (found >= 0) return book::positionOf(map.honmonOffset[found]);
    char figure[16];
    std::snprintf(figure, sizeof figure, "%08X", static_cast<unsigned>(sourceOffset));
    platform::writeSystemText(book::sjis("\n内部エラー: インデックス参照が解決できません: ") + figure + "\n");
    return book::Position{static_cast<std::uint32_t>(layout.bodyStartBlock), 0};
}

// Rewrites one leaf page of index.tmp in place for HONMON; returns the key
// of its last entry through last (length 0 for an empty page).
void rewriteLeafPage(std::uint8_t* page, const book::BookLayout& layout, const body::PositionMap& map,
                     IndexLeafEntry& last) {
    IndexPageHeader header = decodePageHeader(page);
    if (header.keyLength != 0 || (header.flags & kLeafLayer) == 0) brokenWorkFile();
    std::int32_t at = kPageHeaderSize;
    last.keyLength = 0;
    for (std::uint16_t k = 0; k < header.entryCount; ++k) {
        IndexLeafEntry entry;
        if (!decodeLeafEntry(page + at, kPageSize - at, entry)) brokenWorkFile();
        entry.textPosition = resolveTextPosition(entry.textPosition.block, layout, map);
        entry.headingPosition.block += static_cast<std::uint32_t>(layout.listStartBlock - 1);
        encodeLeafEntry(entry, page + at);
        at += leafEntrySize(entry);
        last = entry;
    }
    std::memset(page + at, 0, static_cast<std::size_t>(kPageSize - at));
}

}  // namespace

void finalizeIndex(book::OutputFile& honmon, const book::BookLayout& layout, const body::PositionMap& map,
                   const cli::RunSettings& settings) {
    std::string path = indexWorkPath(settings);
    book::InputFile work;
    book::openInput(work, book::sjis("索引用一時ファイル"), path);

    const std::int32_t leaves = layout.leafPageCount;
    const std::int32_t firstMiddle = layout.indexStartBlock + layout.topPageCount;
    const std::int32_t firstLeaf = firstMiddle + layout.middlePageCount;
    assert(layout.topPageCount == 1 && leaves <= book::kMaxLeafPages);

    UpperPage top;
    UpperPage middle;
    cli::Progress progress = cli::startProgress("索引を更新中... ");
    for (std::int32_t j = 0; j < leaves; ++j) {
        cli::showProgress(progress, j, leaves);
        std::uint8_t page[kPageSize] = {};
        book::seekBlock(work, j + 1);
        if (book::readBytes(work, page, sizeof page) != sizeof page) brokenWorkFile();
        IndexLeafEntry last;
        rewriteLeafPage(page, layout, map, last);
        book::seekBlock(honmon, firstLeaf + j);
        book::writeBytes(honmon, page, sizeof page);

        IndexUpperEntry leafEntry =
            upperEntryFor(last.key, last.keyLength, static_cast<std::uint32_t>(firstLeaf + j));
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
    cli::finishProgress(progress);
}

void finalizeIndex(book::OutputFile& honmon) {
    finalizeIndex(honmon, book::bookLayout, body::positionMap, cli::runSettings);
}

void copyCandidateList(book::OutputFile& honmon, const book::BookLayout& layout, const cli::RunSettings& settings) {
    std::string path = listWorkPath(settings);
    book::InputFile work;
    book::openInput(work, book::sjis("候補リスト用一時ファイル"), path);
    book::seekBlock(honmon, layout.listStartBlock);
    cli::Progress progress = cli::startProgress("候補リストを更新中... ");
    for (std::int32_t k = 0; k < layout.listBlockCount; ++k) {
        cli::showProgress(progress, k, layout.listBlockCount);
        std::uint8_t block[book::kBlockSize] = {};
        book::readBytes(work, block, sizeof block);
        book::writeBytes(honmon, block, sizeof block);
    }
    book::closeInput(work);
    platform::deleteFile(path);
    cli::finishProgress(progress);
}

void copyCandidateList(book::OutputFile& honmon) { copyCandidateList(honmon, book::bookLayout, cli::runSettings); }

}  // namespace search
