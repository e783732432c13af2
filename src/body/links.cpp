// The link pass: sorts the LinkTable's targets, finds each site's target and
// writes the targets' positions over the placeholders in HONMON; see links.h.
#include "body/links.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "body/escape.h"
#include "book/byte_order.h"
#include "run/progress.h"
#include "platform/platform.h"
#include "source/source_markup.h"

namespace lexoconv::body {

namespace {

constexpr std::size_t kArrowSize = 2;  // "⇒", Shift_JIS 81 CB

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

// A target in the sort, packed in 64 bits: its key's first kPrefixBytes
// bytes as one big-endian number (zeros after the key's end) above its index
// in targets before the sort. Numbers whose prefixes differ order their keys
// as strcmp does.
constexpr int kPrefixBytes = 6;
constexpr int kEntryBits = 16;
static_assert(kLinkTargetCapacity <= (1 << kEntryBits));
using SortItem = std::uint64_t;

SortItem sortItem(const std::uint8_t* key, std::int32_t entry) {
    std::uint64_t prefix = 0;
    for (int i = 0; i < kPrefixBytes; ++i) {
        prefix = prefix << 8 | key[i];
        if (key[i] == 0) {
            prefix <<= 8 * (kPrefixBytes - 1 - i);
            break;
        }
    }
    return prefix << kEntryBits | static_cast<std::uint64_t>(entry);
}
std::uint64_t prefixOf(SortItem item) { return item >> kEntryBits; }
std::int32_t entryOf(SortItem item) { return static_cast<std::int32_t>(item & ((1u << kEntryBits) - 1)); }

// Stable sort by prefix: one counting pass per prefix byte, lowest first; a
// byte that all items share needs no pass.
void radixSortByPrefix(std::vector<SortItem>& items) {
    std::vector<SortItem> other(items.size());
    for (int shift = kEntryBits; shift < kEntryBits + 8 * kPrefixBytes; shift += 8) {
        std::size_t starts[257] = {};
        for (SortItem item : items) ++starts[((item >> shift) & 0xFF) + 1];
        if (std::find(std::begin(starts), std::end(starts), items.size()) != std::end(starts)) continue;
        for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
        for (SortItem item : items) other[starts[(item >> shift) & 0xFF]++] = item;
        items.swap(other);
    }
}

// Within [begin, end), sorted by the prefixes of the key bytes from depth
// on: every run of equal prefixes whose last byte is not 0 (keys that go on)
// is sorted by the prefixes of the bytes after them, down to the keys' ends.
// Runs are short, and each item carries its entry, so std::sort keeps the
// entry order of equal keys.
void sortTiedRuns(const LinkTable& table, std::vector<SortItem>::iterator begin, std::vector<SortItem>::iterator end,
                  int depth) {
    for (auto run = begin; run != end;) {
        std::uint64_t prefix = prefixOf(*run);
        auto runEnd = std::find_if(run, end, [prefix](SortItem item) { return prefixOf(item) != prefix; });
        if (runEnd - run > 1 && (prefix & 0xFF) != 0) {
            int next = depth + kPrefixBytes;
            for (auto item = run; item != runEnd; ++item) {
                *item = sortItem(keyOf(table, table.targets[entryOf(*item)]) + next, entryOf(*item));
            }
            std::sort(run, runEnd);
            sortTiedRuns(table, run, runEnd, next);
        }
        run = runEnd;
    }
}

// Puts targets[entryOf(order[i])] at i for every i, cycle by cycle, without
// a second table; order is used up.
void permuteTargets(LinkTarget* targets, std::vector<SortItem>& order) {
    constexpr SortItem kPlaced = ~SortItem{0};
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == kPlaced) continue;
        LinkTarget first = targets[start];
        std::size_t at = start;
        for (;;) {
            auto from = static_cast<std::size_t>(entryOf(order[at]));
            order[at] = kPlaced;
            if (from == start) break;
            targets[at] = targets[from];
            at = from;
        }
        targets[at] = first;
    }
}

}  // namespace

void sortLinkTargets(LinkTable& table) {
    std::int32_t count = std::clamp<std::int32_t>(table.targetCount, 0, kLinkTargetCapacity);
    // The order of a stable sort by strcmp, reached without comparing keys
    // byte by byte: a stable radix sort by the prefixes, then each run of
    // equal prefixes that do not end their keys sorted by the next bytes.
    std::vector<SortItem> items(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        items[static_cast<std::size_t>(i)] = sortItem(keyOf(table, table.targets[i]), i);
    }
    radixSortByPrefix(items);
    sortTiedRuns(table, items.begin(), items.end(), 0);
    permuteTargets(table.targets, items);
}

bool referenceText(const std::uint8_t* bytes, std::size_t count, const std::uint8_t*& key, std::size_t& keyLength) {
    if (count < kArrowSize) return false;
    std::size_t begin = kArrowSize;
    while (begin < count && bytes[begin] == source::kLeaveRun) ++begin;
    std::size_t end = begin;
    while (end < count && bytes[end] != 0) ++end;
    key = bytes + begin;
    keyLength = end - begin;
    return true;
}

namespace {

constexpr int kSearchPrefixBytes = 8;

// The first kSearchPrefixBytes bytes at key, fewer when a zero or keyLength
// ends them first, as a big-endian number padded with zeros.
std::uint64_t searchPrefix(const std::uint8_t* key, std::size_t keyLength) {
    std::uint64_t prefix = 0;
    int i = 0;
    for (; i < kSearchPrefixBytes && static_cast<std::size_t>(i) < keyLength && key[i] != 0; ++i) {
        prefix = prefix << 8 | key[i];
    }
    return i == 0 ? 0 : prefix << (8 * (kSearchPrefixBytes - i));
}

// Probes index range / 2 of the remaining range; order(probe) is negative
// when the key sorts before the target, 0 when the target begins with it.
template <typename Order>
std::int32_t searchTargets(std::int32_t count, Order order) {
    std::int32_t first = 0;
    std::int32_t range = count;
    while (range > 0) {
        std::int32_t probe = first + range / 2;
        int result = order(probe);
        if (result == 0) return probe;
        if (result < 0) {
            range = range / 2;
        } else {
            first = probe + 1;
            range = range - range / 2 - 1;
        }
    }
    return -1;
}

}  // namespace

std::int32_t findLinkTarget(const LinkTable& table, const std::uint8_t* key, std::size_t keyLength) {
    std::int32_t count = std::clamp<std::int32_t>(table.targetCount, 0, kLinkTargetCapacity);
    return searchTargets(count, [&](std::int32_t probe) {
        return compareKey(key, keyLength, keyOf(table, table.targets[probe]));
    });
}

std::vector<std::uint64_t> targetPrefixes(const LinkTable& table) {
    std::int32_t count = std::clamp<std::int32_t>(table.targetCount, 0, kLinkTargetCapacity);
    std::vector<std::uint64_t> prefixes(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        prefixes[static_cast<std::size_t>(i)] = searchPrefix(keyOf(table, table.targets[i]), kSearchPrefixBytes);
    }
    return prefixes;
}

std::int32_t findLinkTarget(const LinkTable& table, const std::vector<std::uint64_t>& prefixes,
                            const std::uint8_t* key, std::size_t keyLength) {
    std::int32_t count = std::clamp<std::int32_t>(table.targetCount, 0, kLinkTargetCapacity);
    count = std::min(count, static_cast<std::int32_t>(prefixes.size()));
    // Over the key's first bytes (it holds no zero) the numbers compare as
    // the bytes do, a target's end below any key byte. Only a key longer than
    // the prefix whose first bytes all match goes on into the pool.
    const std::size_t covered = std::min<std::size_t>(keyLength, kSearchPrefixBytes);
    const std::uint64_t mask = covered == 0 ? 0 : ~std::uint64_t{0} << (8 * (kSearchPrefixBytes - covered));
    const std::uint64_t wanted = searchPrefix(key, keyLength);
    return searchTargets(count, [&](std::int32_t probe) {
        std::uint64_t target = prefixes[static_cast<std::size_t>(probe)] & mask;
        if (wanted != target) return wanted < target ? -1 : 1;
        if (keyLength <= kSearchPrefixBytes) return 0;
        return compareKey(key + kSearchPrefixBytes, keyLength - kSearchPrefixBytes,
                          keyOf(table, table.targets[probe]) + kSearchPrefixBytes);
    });
}

namespace {

// Each recorded site's new end: the position of the entry its reference text
// names in the sorted table, or, when it names none, the position of the
// entry that holds it (a reader that follows it stays where it is).
std::vector<ReferenceEnd> findReferenceEnds(const LinkTable& table) {
    const std::vector<std::uint64_t> prefixes = targetPrefixes(table);
    std::int32_t siteCount = std::clamp<std::int32_t>(table.siteCount, 0, kLinkSiteCapacity);
    std::vector<ReferenceEnd> ends(static_cast<std::size_t>(siteCount));
    for (std::int32_t j = 0; j < siteCount; ++j) {
        const LinkSite& site = table.sites[j];
        std::int32_t found = -1;
        const std::uint8_t* key = nullptr;
        std::size_t keyLength = 0;
        if (referenceText(table.referencePool + site.referenceAt, site.referenceCount, key, keyLength)) {
            found = findLinkTarget(table, prefixes, key, keyLength);
        }
        const book::Position position =
            book::positionOf(found >= 0 ? table.targets[found].honmonOffset : site.entryOffset);
        ends[static_cast<std::size_t>(j)] = referenceEnd(position.block, position.offset);
    }
    return ends;
}

// The sites' ends: those the sort ahead found for the table, or found now.
std::vector<ReferenceEnd> sortedReferenceEnds(LinkTable& table, LinkSortAhead* ahead) {
    if (ahead != nullptr && ahead->table == &table) {
        ahead->thread.join();
        ahead->table = nullptr;
        return std::move(ahead->ends);
    }
    sortLinkTargets(table);
    return findReferenceEnds(table);
}

}  // namespace

LinkSortAhead::~LinkSortAhead() {
    if (thread.joinable()) thread.join();
}

void startSortingLinkTargets(LinkSortAhead& ahead, LinkTable& table) {
    try {
        ahead.thread = std::thread([&ahead, &table] {
            sortLinkTargets(table);
            ahead.ends = findReferenceEnds(table);
        });
    } catch (const std::system_error&) {
        return;
    }
    ahead.table = &table;
}

void resolveLinks(book::OutputFile& honmon, LinkTable& table, LinkSortAhead* ahead) {
    const std::vector<ReferenceEnd> ends = sortedReferenceEnds(table, ahead);  // shows nothing
    run::Progress progress = run::startProgress("リンクを更新中... ");
    const auto siteCount = static_cast<std::int32_t>(ends.size());
    std::vector<book::OutputPatch> patches(ends.size());
    for (std::int32_t j = 0; j < siteCount; ++j) {
        run::showProgress(progress, j, siteCount);
        const ReferenceEnd& end = ends[static_cast<std::size_t>(j)];
        patches[static_cast<std::size_t>(j)] = {table.sites[j].placeholderOffset, end.data(), end.size()};
    }
    book::patchOutput(honmon, patches.data(), patches.size());
    run::finishProgress(progress, " (" + std::to_string(siteCount) + book::sjis("件)"));
}

}  // namespace lexoconv::body