// Index conversion; see index_conversion.h. Reads the source index through
// source_index.h, writes index.tmp (leaf pages, one per block) and list.tmp
// (1F 02, one converted display text + 1F 0A per entry, 1F 03, zeros to a
// block boundary).
#include "index/index_conversion.h"

#include <cstdio>
#include <cstring>

#include "body/escape.h"
#include "book/block_file.h"
#include "charset/char_map.h"
#include "charset/jis.h"
#include "run/progress.h"
#include "index/index_page.h"

namespace search {

namespace {

// Progress is counted in whole units of this many bytes.
constexpr std::int64_t kProgressUnit = 256;

// The Japanese-English dictionary: display texts end at their last tab, and
// -R drops its romanised keys.
constexpr std::int32_t kJapaneseEnglish = 37;

// Finnish-English and Swedish-English: three full-width marks of their keys
// stand for letters and become Greek codes that sort after every Latin letter.
struct KeySubstitution {
    std::uint16_t from;
    std::uint16_t to;
};
constexpr KeySubstitution kNordicKeySubstitutions[] = {
    {0x214F, 0x2621},  // ］ (from "]") to Α
    {0x2130, 0x2641},  // ＾ (from "^") to α
    {0x2132, 0x264F},  // ＿ (from "_") to ο
};

bool usesNordicKeys(std::int32_t dictionary) { return dictionary == 32 || dictionary == 34; }

// Room for a key of 255 single-byte characters: two bytes each and a zero.
constexpr std::size_t kJisKeyCapacity = 2 * source::kEntryFieldCapacity + 1;
constexpr std::size_t kDisplayTextCapacity = charset::encodedHeadwordCapacity(source::kEntryFieldCapacity - 1);

void substituteNordicKeys(std::uint8_t* key, std::int32_t length) {
    for (std::int32_t i = 0; i + 1 < length; i += 2) {
        std::uint16_t unit = static_cast<std::uint16_t>((key[i] << 8) | key[i + 1]);
        for (const KeySubstitution& s : kNordicKeySubstitutions) {
            if (unit == s.from) {
                key[i] = static_cast<std::uint8_t>(s.to >> 8);
                key[i + 1] = static_cast<std::uint8_t>(s.to);
                break;
            }
        }
    }
}

// Cuts the display text at its last tab (the tab and what follows go).
void cutAtLastTab(source::SourceIndexEntry& entry) {
    const void* tab = nullptr;
    // memchr from the front, tab after tab: texts hold few tabs, and memchr
    // is much faster than a loop over the bytes.
    for (const void* next = std::memchr(entry.text, 0x09, entry.textLength); next != nullptr;) {
        tab = next;
        const std::uint8_t* after = static_cast<const std::uint8_t*>(tab) + 1;
        next = std::memchr(after, 0x09, static_cast<std::size_t>(entry.text + entry.textLength - after));
    }
    if (tab == nullptr) return;
    auto i = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(tab) - entry.text);
    std::memset(entry.text + i, 0, static_cast<std::size_t>(entry.textLength - i));
    entry.textLength = static_cast<std::uint8_t>(i);
}

// The leaf key of a source key into jis (kJisKeyCapacity bytes): JIS codes,
// cut to whole characters when they would not fit the length byte; the Nordic
// substitutions where they apply. Returns its length.
std::int32_t makeLeafKey(const source::SourceIndexEntry& entry, std::int32_t dictionary, std::uint8_t* jis) {
    std::int32_t length = static_cast<std::int32_t>(charset::mixedTextToJis(jis, entry.key));
    if (length > kMaxKeyLength) length = kCutKeyLength;
    if (usesNordicKeys(dictionary)) substituteNordicKeys(jis, length);
    return length;
}

}  // namespace

std::string indexWorkPath(const run::RunSettings& settings) { return settings.destDir + "index.tmp"; }
std::string listWorkPath(const run::RunSettings& settings) { return settings.destDir + "list.tmp"; }

bool isIndexed(const source::SourceIndexEntry& entry, const run::RunSettings& settings) {
    const std::int32_t dictionary = settings.dictionary->number;
    if (entry.dictionaryNumber != dictionary) return false;
    if (entry.kind > 1) return false;
    if (!settings.compoundIndex && (entry.key[0] == '&' || entry.key[0] == '%')) return false;
    if (settings.dropRomaji && dictionary == kJapaneseEnglish && entry.key[0] < 0x80) return false;
    return true;
}

IndexCounts convertIndex(const run::RunSettings& settings) {
    const std::int32_t dictionary = settings.dictionary->number;
    source::SourceIndex index;
    source::openSourceIndex(index, run::sourceIndexPath(settings));
    book::OutputFile pages;
    book::createOutput(pages, book::sjis("索引用一時ファイル"), indexWorkPath(settings));
    book::OutputFile list;
    book::createOutput(list, book::sjis("候補リスト用一時ファイル"), listWorkPath(settings));

    body::beginText(list);
    LeafPageWriter writer;
    beginLeafPages(writer, pages);

    run::Progress progress = run::startProgress("索引を変換中... ");
    const std::int64_t units = index.length / kProgressUnit;
    std::int64_t consumed = 0;
    std::int64_t unitShown = -1;  // the percentage changes only with the unit count
    source::SourceIndexEntry entry;
    // Filled afresh for every entry, up to the lengths that are written.
    std::uint8_t jis[kJisKeyCapacity] = {};
    std::uint8_t display[kDisplayTextCapacity] = {};
    for (;;) {
        if (consumed / kProgressUnit != unitShown) {
            unitShown = consumed / kProgressUnit;
            run::showProgress(progress, unitShown, units);
        }
        if (!source::readSourceIndexEntry(index, entry)) break;
        consumed += static_cast<std::int64_t>(source::kEntryFixedSize) + entry.keyLength + entry.textLength;
        if (!isIndexed(entry, settings)) continue;

        book::Position heading = book::positionOf(book::outputTell(list));
        if (dictionary == kJapaneseEnglish) cutAtLastTab(entry);
        std::size_t displayLength = charset::encodeHeadwordText(display, entry.text);
        book::writeBytes(list, display, displayLength);
        body::writeNewline(list);

        std::int32_t keyLength = makeLeafKey(entry, dictionary, jis);
        addLeafEntry(writer, jis, keyLength, book::Position{entry.dataOffset, 0}, heading);
    }

    IndexCounts counts;
    counts.leafPageCount = finishLeafPages(writer);
    counts.entryCount = writer.entryCount;
    source::closeSourceIndex(index);
    book::closeOutput(pages);
    body::endText(list);
    book::padToBlock(list);
    counts.listBlockCount = static_cast<std::int32_t>(book::outputTell(list) / book::kBlockSize);
    book::closeOutput(list);

    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " (%d", counts.entryCount);
    run::finishProgress(progress, std::string(suffix) + book::sjis("件)"));
    return counts;
}

}  // namespace search
