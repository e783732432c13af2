// Fuzzes the source index reader and the index stages over an arbitrary
// source index file: conversion into index.tmp and list.tmp, the book
// layout, the finalization into HONMON (with a PositionMap of records at
// every 16th source offset, so some references resolve and some do not),
// the candidate-list copy and the index table.
//
// The file header's first bytes are not read by the program; the harness
// takes its choices from them:
//   byte 0  bit 0: -c (compound keys), bit 1: -R (romanised keys dropped)
//   byte 1  dictionary, an index into the table
// After a run that returned: both work files are gone and HONMON ends where
// the layout puts the start of the body.
#include <filesystem>

#include "body/position_map.h"
#include "book/block_file.h"
#include "body_text_check.h"
#include "book/layout.h"
#include "charset/jis.h"
#include "fuzz_support.h"
#include "index/index_conversion.h"
#include "index/index_finalization.h"

using namespace lexoconv;

namespace {

body::PositionMap map;

std::uint32_t be32(const std::string& bytes, std::size_t at) {
    return book::readBE32(bytes.data() + at);
}

// The leaf pages as a reader walks them: every entry inside its page, the
// counts as the headers say, keys of whole JIS X 0208 codes in ascending
// byte order, text positions at the body start or at a mapped record,
// headings inside the list.
void checkLeafPages(const std::string& honmon, const book::BookLayout& layout) {
    const std::int32_t firstLeaf = layout.indexStartBlock + layout.topPageCount + layout.middlePageCount;
    const std::int32_t listEnd = layout.listStartBlock + layout.listBlockCount;
    std::string previousKey;
    for (std::int32_t j = 0; j < layout.leafPageCount; ++j) {
        const std::size_t page = static_cast<std::size_t>(firstLeaf + j - 1) * book::kBlockSize;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(honmon.data()) + page;
        if ((bytes[0] & 0x80) == 0 || bytes[1] != 0) fuzz::finding("leaf page header " + std::to_string(j));
        const std::uint16_t count = book::readBE16(bytes + 2);
        std::size_t at = 4;
        for (std::uint16_t e = 0; e < count; ++e) {
            const std::size_t n = bytes[at];
            if (at + 1 + n + 12 > static_cast<std::size_t>(book::kBlockSize)) fuzz::finding("leaf entry past its page");
            if (n % 2 != 0) fuzz::finding("leaf key of an odd length");
            for (std::size_t k = 0; k < n; k += 2) {
                if (!charset::isJisCode(book::readBE16(bytes + at + 1 + k))) fuzz::finding("leaf key code not JIS");
            }
            std::string key(reinterpret_cast<const char*>(bytes + at + 1), n);
            if (key < previousKey) fuzz::finding("leaf key before the one ahead of it");
            previousKey = key;
            const std::uint32_t textBlock = be32(honmon, page + at + 1 + n);
            const std::uint32_t headingBlock = be32(honmon, page + at + 1 + n + 6);
            const std::uint16_t headingOffset = book::readBE16(bytes + at + 1 + n + 10);
            if (textBlock < static_cast<std::uint32_t>(layout.bodyStartBlock)) fuzz::finding("text before the body");
            if (headingBlock < static_cast<std::uint32_t>(layout.listStartBlock) ||
                headingBlock >= static_cast<std::uint32_t>(listEnd) || headingOffset >= book::kBlockSize) {
                fuzz::finding("heading outside the candidate list");
            }
            at += 1 + n + 12;
        }
    }
}

// The candidate list: begin text, converted display texts, end text, zeros.
void checkCandidateList(const std::string& honmon, const book::BookLayout& layout) {
    const std::size_t start = static_cast<std::size_t>(layout.listStartBlock - 1) * book::kBlockSize;
    const std::size_t end = static_cast<std::size_t>(layout.bodyStartBlock - 1) * book::kBlockSize;
    std::size_t last = honmon.find_last_not_of('\0', end - 1);
    if (honmon.compare(start, 2, "\x1F\x02") != 0 || last == std::string::npos || last < start + 3 ||
        honmon.compare(last - 1, 2, "\x1F\x03") != 0) {
        fuzz::finding("candidate list not framed by begin and end text");
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(honmon.data());
    std::string fault = fuzz::checkBodyText(bytes + start + 2, last - 1 - start - 2);
    if (!fault.empty()) fuzz::finding("candidate list: " + fault);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialize();
    map.mappedCount = 1000;
    for (std::int32_t i = 0; i < map.mappedCount; ++i) {
        map.recordOffset[i] = 16 * i;
        map.honmonOffset[i] = 2 + 40 * i;  // made relative to the body below
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string letters;
    if (size > 0 && (data[0] & 1)) letters += 'c';
    if (size > 0 && (data[0] & 2)) letters += 'R';
    const int dictionary = fuzz::dictionaryNumber(size > 1 ? data[1] : 0);

    const std::string src = fuzz::freshDir("index-src");
    const std::string dest = fuzz::freshDir("index-dest");
    const run::RunSettings settings = fuzz::parseSettings(letters, dictionary, src, dest);
    const std::string indexPath = run::sourceIndexPath(settings);
    std::filesystem::create_directories(std::filesystem::path(indexPath).parent_path());
    fuzz::writeFile(indexPath, data, size);

    const run::BookFiles files = run::bookFilesIn(dest, settings.bookName);
    book::BookLayout layout;
    fuzz::Outcome outcome = fuzz::runGuarded([&] {
        index::ReadIndex read;
        index::readIndex(read, settings);
        index::IndexCounts counts = index::convertIndex(files, read);
        book::computeBookLayout(layout, counts.leafPageCount, counts.listBlockCount);
        body::PositionMap& shifted = map;
        const std::int32_t bodyStart = (layout.bodyStartBlock - 1) * book::kBlockSize;
        for (std::int32_t i = 0; i < shifted.mappedCount; ++i) shifted.honmonOffset[i] = bodyStart + 2 + 40 * i;
        layout.bodyBlockCount = 1;

        book::OutputFile honmon;
        book::createOutput(honmon, book::FileRole::bookBody, dest + "HONMON");
        index::finalizeIndex(honmon, layout, map, files);
        index::copyCandidateList(honmon, layout, files);
        book::writeIndexTable(honmon, settings.dictionary->bookType, layout);
        book::closeOutput(honmon);
    });
    if (!outcome.exited) {
        if (fuzz::fileExists(run::indexWorkPath(files)) || fuzz::fileExists(run::listWorkPath(files))) {
            fuzz::finding("a work file was left behind");
        }
        std::string honmon = fuzz::readFile(dest + "HONMON");
        if (honmon.size() != static_cast<std::size_t>(layout.bodyStartBlock - 1) * book::kBlockSize) {
            fuzz::finding("HONMON's index and list do not end where the body begins");
        }
        checkLeafPages(honmon, layout);
        checkCandidateList(honmon, layout);
    }
    return 0;
}
