// Index conversion; see index_conversion.h. Reads the source index through
// source_index.h, writes index.tmp (leaf pages, one per block) and list.tmp
// (1F 02, one converted display text + 1F 0A per leaf entry in leaf order,
// 1F 03, zeros to a block boundary).
#include "index/index_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "body/escape.h"
#include "book/block_file.h"
#include "book/byte_order.h"
#include "book/reporters.h"
#include "charset/char_map.h"
#include "charset/jis.h"
#include "platform/platform.h"
#include "run/progress.h"
#include "index/headword_text.h"
#include "index/index_page.h"

namespace lexoconv::index {

namespace {

// The most room readIndex reserves ahead for what it holds, in bytes of the
// source index; beyond it the vectors grow as they need.
constexpr std::int64_t kMaxReservedRoom = std::int64_t{64} << 20;

// Progress is counted in whole units of this many bytes.
constexpr std::int64_t kProgressUnit = 256;
constexpr const char* kProgressLabel = "索引を変換中... ";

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
constexpr std::size_t kDisplayTextCapacity = encodedHeadwordCapacity(source::kEntryFieldCapacity - 1);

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

// The reader folds every query before it walks the index: blanks and the
// marks below are deleted and full-width a-z become A-Z. A key is stored
// folded the same way, or no query could reach what follows a blank or mark.
constexpr std::uint16_t kFoldedAwayCodes[] = {
    0x2121,  // blank
    0x2126,  // ・
    0x213E,  // ‐
    0x2147,  // ’ (from "'")
    0x215D,  // − (from "-")
};
constexpr std::uint16_t kSmallA = 0x2361;  // ａ; ｚ is 0x237A, the capitals 0x20 below
constexpr std::uint16_t kSmallZ = 0x237A;

bool isCompoundKey(const source::SourceIndexEntry& entry) { return entry.key[0] == '&' || entry.key[0] == '%'; }

// Folds the two-byte codes of key from byte `from` to `length` as the reader
// folds a query and moves them to the start of key. Returns the new length.
std::int32_t foldKey(std::uint8_t* key, std::int32_t from, std::int32_t length) {
    std::int32_t to = 0;
    for (std::int32_t i = from; i + 1 < length; i += 2) {
        auto unit = static_cast<std::uint16_t>((key[i] << 8) | key[i + 1]);
        if (std::find(std::begin(kFoldedAwayCodes), std::end(kFoldedAwayCodes), unit) != std::end(kFoldedAwayCodes)) {
            continue;
        }
        if (unit >= kSmallA && unit <= kSmallZ) unit = static_cast<std::uint16_t>(unit - 0x20);
        key[to++] = static_cast<std::uint8_t>(unit >> 8);
        key[to++] = static_cast<std::uint8_t>(unit);
    }
    return to;
}

// The leaf key of a source key into jis (kJisKeyCapacity bytes): JIS codes,
// the Nordic substitutions where they apply, folded as the reader folds a
// query, without the ＆ or ％ that opens a compound key (no user types it:
// "dog mite" finds "&DOG MITE"), cut to whole characters when they would not
// fit the length byte. Returns its length.
std::int32_t makeLeafKey(const source::SourceIndexEntry& entry, std::int32_t dictionary, std::uint8_t* jis) {
    std::int32_t length = static_cast<std::int32_t>(charset::mixedTextToJis(jis, entry.key));
    if (usesNordicKeys(dictionary)) substituteNordicKeys(jis, length);
    length = foldKey(jis, isCompoundKey(entry) ? 2 : 0, length);
    if (length > kMaxKeyLength) length = kCutKeyLength;
    return length;
}

// Shows what the reading wrote to the console, and ends the book as the
// reporter that ended the reading did: with its own RunFailure.
void showReadIndex(const ReadIndex& read) {
    platform::writeUserText(read.console);
    if (read.failure) std::rethrow_exception(read.failure);
}

void holdLeaf(HeldLeaves& held, const std::uint8_t* key, std::int32_t keyLength,
              const source::SourceIndexEntry& entry, bool compound) {
    held.leaves.push_back(HeldLeaf{static_cast<std::uint32_t>(held.bytes.size()), entry.dataOffset,
                                   static_cast<std::uint8_t>(keyLength), compound});
    held.bytes.insert(held.bytes.end(), key, key + keyLength);
    held.bytes.insert(held.bytes.end(), entry.text, entry.text + entry.textLength);
    held.bytes.push_back(0);
}

// Writes the held entries in the order of their keys as unsigned bytes, a
// key before every longer key it begins (the reader's comparison), each
// with its candidate line into list; equal keys keep their source order,
// ordinary keys before compound ones. An entry whose key and record are
// those of an earlier entry is left out, or the reader would list the entry
// twice (folding makes "O'CLOCK" and "OCLOCK" one key): so a compound key
// only adds to the index, and "%BUVOSI" leaves "BUVOSI" its own line.
void writeSortedLeaves(LeafPageWriter& writer, book::OutputFile& list, HeldLeaves& held) {
    const std::uint8_t* bytes = held.bytes.data();
    auto compare = [bytes](const HeldLeaf& a, const HeldLeaf& b) {
        auto common = static_cast<std::size_t>(std::min(a.keyLength, b.keyLength));
        int order = common == 0 ? 0 : std::memcmp(bytes + a.keyAt, bytes + b.keyAt, common);
        return order != 0 ? order : a.keyLength - b.keyLength;
    };
    std::vector<HeldLeaf>& leaves = held.leaves;
    auto before = [&](const HeldLeaf& a, const HeldLeaf& b) {
        int order = compare(a, b);
        return order != 0 ? order < 0 : !a.compound && b.compound;
    };
    // A disc's index is in key order already, as a rule: one look, no sort.
    if (!std::is_sorted(leaves.begin(), leaves.end(), before)) std::stable_sort(leaves.begin(), leaves.end(), before);
    std::vector<std::uint32_t> records;  // of the entries written for one key
    std::uint8_t display[kDisplayTextCapacity] = {};
    for (std::size_t k = 0; k < leaves.size(); ++k) {
        const HeldLeaf& leaf = leaves[k];
        if (k == 0 || compare(leaves[k - 1], leaf) != 0) records.clear();
        if (std::find(records.begin(), records.end(), leaf.dataOffset) != records.end()) continue;
        records.push_back(leaf.dataOffset);
        const book::Position heading = book::positionOf(book::outputTell(list));
        const std::uint8_t* key = bytes + leaf.keyAt;
        book::writeBytes(list, display, encodeHeadwordText(display, key + leaf.keyLength));
        body::writeNewline(list);
        addLeafEntry(writer, key, leaf.keyLength, book::Position{leaf.dataOffset, 0}, heading);
    }
}

}  // namespace


bool isIndexed(const source::SourceIndexEntry& entry, const run::RunSettings& settings) {
    const std::int32_t dictionary = settings.dictionary->number;
    if (entry.dictionaryNumber != dictionary) return false;
    if (entry.kind > 1) return false;
    if (!settings.compoundIndex && isCompoundKey(entry)) return false;
    if (settings.dropRomaji && dictionary == kJapaneseEnglish && entry.key[0] < 0x80) return false;
    return true;
}

void readIndex(ReadIndex& read, const run::RunSettings& settings) {
    read.held.bytes.clear();
    read.held.leaves.clear();
    read.console.clear();
    read.opened = false;
    read.failure = nullptr;
    platform::ConsoleCapture capture(read.console);
    try {
        const std::int32_t dictionary = settings.dictionary->number;
        source::SourceIndex index;
        source::openSourceIndex(index, run::sourceIndexPath(settings));
        read.opened = true;
        // Room for every entry the file could hold, up to a bound, taken only
        // as it is used: an entry's key (at most twice its source bytes), text
        // and zero take no more than the entry takes in the file while its key
        // has at most 22 bytes, so for any disc's index the vectors need not
        // copy themselves over as they grow; and no length read from a file
        // sizes what is reserved beyond the bound.
        HeldLeaves& held = read.held;
        const auto room = static_cast<std::size_t>(std::min(index.length, kMaxReservedRoom));
        held.leaves.reserve(room / source::kEntryFixedSize);
        held.bytes.reserve(room);

        run::Progress progress = run::startProgress(kProgressLabel);
        const std::int64_t units = index.length / kProgressUnit;
        std::int64_t consumed = 0;
        std::int64_t unitShown = -1;  // the percentage changes only with the unit count
        source::SourceIndexEntry entry;
        // Filled afresh for every entry, up to the length that is held.
        std::uint8_t jis[kJisKeyCapacity] = {};
        for (;;) {
            if (consumed / kProgressUnit != unitShown) {
                unitShown = consumed / kProgressUnit;
                run::showProgress(progress, unitShown, units);
            }
            if (!source::readSourceIndexEntry(index, entry)) break;
            consumed += static_cast<std::int64_t>(source::kEntryFixedSize) + entry.keyLength + entry.textLength;
            if (!isIndexed(entry, settings)) continue;

            if (dictionary == kJapaneseEnglish) cutAtLastTab(entry);
            std::int32_t keyLength = makeLeafKey(entry, dictionary, jis);
            holdLeaf(held, jis, keyLength, entry, isCompoundKey(entry));
        }
        source::closeSourceIndex(index);
    } catch (const book::RunFailure&) {
        read.failure = std::current_exception();
    }
}

IndexCounts convertIndex(const run::BookFiles& files, ReadIndex& read) {
    // The reading's lines and end where reading here would show them: the
    // work files are made once the source index is open, then it is read.
    if (!read.opened) showReadIndex(read);
    book::OutputFile pages;
    book::createOutput(pages, book::FileRole::indexWork, run::indexWorkPath(files));
    book::OutputFile list;
    book::createOutput(list, book::FileRole::listWork, run::listWorkPath(files));
    body::beginText(list);
    showReadIndex(read);

    LeafPageWriter writer;
    beginLeafPages(writer, pages);
    writeSortedLeaves(writer, list, read.held);
    if (!read.keepRoom) read.held = {};
    IndexCounts counts;
    counts.leafPageCount = finishLeafPages(writer);
    counts.entryCount = writer.entryCount;
    book::closeOutput(pages);
    body::endText(list);
    book::padToBlock(list);
    counts.listBlockCount = static_cast<std::int32_t>(book::outputTell(list) / book::kBlockSize);
    book::closeOutput(list);

    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " (%d", counts.entryCount);
    run::finishProgress(run::startProgress(kProgressLabel), std::string(suffix) + book::sjis("件)"));
    return counts;
}

}  // namespace lexoconv::index
