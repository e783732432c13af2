// The run's PositionMap and its lookup by source offset.
#include "body/position_map.h"

#include <cstdint>
#include <limits>

namespace body {

PositionMap positionMap;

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

}  // namespace body
