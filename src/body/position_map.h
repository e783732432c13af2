// PositionMap: where the converted text of each source record went. The body
// pass fills it in source file order; the index finalization looks source
// offsets up in it, the link pass uses its count and order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lexoconv::body {

// Converted records a run can hold; the pass stops when the map is full.
inline constexpr std::int32_t kPositionMapCapacity = 80000;

// Entry i describes the i-th converted record (records without text have no
// entry). recordOffset is strictly ascending; all offsets are non-negative and
// below 2^31.
struct PositionMap {
    // Byte offset in the source body file of the record's first length byte.
    std::int32_t recordOffset[kPositionMapCapacity] = {};
    // Byte offset in HONMON where the record's converted text begins.
    std::int32_t honmonOffset[kPositionMapCapacity] = {};
    std::int32_t mappedCount = 0;  // entries in use
};

// Binary search for the record that begins at sourceOffset (a source index's
// data offset). Returns its entry number, or -1 when no converted record
// begins there (offsets of 2^31 and above are never found).
std::int32_t findRecord(const PositionMap& map, std::uint32_t sourceOffset);

// A lookup over a filled map for many searches: the entries of the records
// that begin in each stretch of 2^shift source bytes, with about one record
// per stretch. Valid while the map does not change.
struct RecordLookup {
    const PositionMap* map = nullptr;
    int shift = 0;
    // Stretch b holds the entries firstEntry[b] .. firstEntry[b + 1] - 1.
    std::vector<std::int32_t> firstEntry;
};
void buildRecordLookup(RecordLookup& lookup, const PositionMap& map);
// The same answer as findRecord on the lookup's map.
std::int32_t findRecord(const RecordLookup& lookup, std::uint32_t sourceOffset);
// The same answers for count offsets at once, found[i] for offsets[i]. The
// lookups of a batch overlap their memory accesses, which for offsets in no
// particular order (an index sorted by key) are mostly cache misses.
void findRecords(const RecordLookup& lookup, const std::uint32_t* offsets, std::int32_t* found, std::size_t count);

}  // namespace lexoconv::body