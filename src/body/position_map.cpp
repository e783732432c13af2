// The run's PositionMap and its lookup by source offset.
#include "body/position_map.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace lexoconv::body {

std::int32_t findRecord(const PositionMap& map, std::uint32_t sourceOffset) {
    if (sourceOffset > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    const std::int64_t wanted = static_cast<std::int32_t>(sourceOffset);
    std::int32_t low = 0;
    std::int32_t high = map.mappedCount - 1;
    // Record offsets grow about evenly through the file, so a probe placed
    // by interpolation lands near the record; every other probe halves the
    // range, which bounds the steps by twice those of a binary search.
    bool interpolate = true;
    while (low <= high) {
        const std::int64_t first = map.recordOffset[low];
        const std::int64_t last = map.recordOffset[high];
        if (wanted < first || wanted > last) return -1;
        std::int32_t middle = low + (high - low) / 2;
        if (interpolate && last > first) {
            middle = low + static_cast<std::int32_t>((wanted - first) * (high - low) / (last - first));
        }
        interpolate = !interpolate;
        const std::int64_t found = map.recordOffset[middle];
        if (found == wanted) return middle;
        if (found < wanted) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

void buildRecordLookup(RecordLookup& lookup, const PositionMap& map) {
    lookup.map = &map;
    lookup.shift = 0;
    lookup.firstEntry.assign(1, 0);
    const std::int32_t count = map.mappedCount;
    if (count <= 0) return;
    const std::int64_t last = map.recordOffset[count - 1];
    while ((last >> lookup.shift) + 1 > count) ++lookup.shift;
    const std::int64_t stretches = (last >> lookup.shift) + 1;
    lookup.firstEntry.assign(static_cast<std::size_t>(stretches + 1), count);
    std::int32_t i = 0;
    for (std::int64_t b = 0; b < stretches; ++b) {
        while (i < count && (static_cast<std::int64_t>(map.recordOffset[i]) >> lookup.shift) < b) ++i;
        lookup.firstEntry[static_cast<std::size_t>(b)] = i;
    }
}

std::int32_t findRecord(const RecordLookup& lookup, std::uint32_t sourceOffset) {
    if (lookup.map == nullptr || lookup.firstEntry.size() < 2) return -1;
    const std::uint64_t b = sourceOffset >> lookup.shift;
    if (b + 1 >= lookup.firstEntry.size()) return -1;
    const std::int32_t* offsets = lookup.map->recordOffset;
    const std::int32_t* first = offsets + lookup.firstEntry[b];
    const std::int32_t* end = offsets + lookup.firstEntry[b + 1];
    const std::int64_t wanted = sourceOffset;
    const std::int32_t* found =
        std::lower_bound(first, end, wanted, [](std::int32_t offset, std::int64_t w) { return offset < w; });
    if (found == end || *found != wanted) return -1;
    return static_cast<std::int32_t>(found - offsets);
}

namespace {

// A hint that p will be read soon; nothing where the compiler has no such hint.
inline void prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

}  // namespace

void findRecords(const RecordLookup& lookup, const std::uint32_t* offsets, std::int32_t* found, std::size_t count) {
    if (lookup.map == nullptr || lookup.firstEntry.size() < 2) {
        std::fill(found, found + count, -1);
        return;
    }
    // Each pass asks for what the next one reads, for the whole batch: the
    // stretch, the stretch's first record offset, the record's HONMON offset.
    const std::size_t stretches = lookup.firstEntry.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t b = offsets[i] >> lookup.shift;
        if (b < stretches) prefetch(&lookup.firstEntry[b]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t b = offsets[i] >> lookup.shift;
        if (b < stretches && lookup.firstEntry[b] < lookup.firstEntry[b + 1]) {
            prefetch(&lookup.map->recordOffset[lookup.firstEntry[b]]);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        found[i] = findRecord(lookup, offsets[i]);
        if (found[i] >= 0) prefetch(&lookup.map->honmonOffset[found[i]]);
    }
}

}  // namespace lexoconv::body