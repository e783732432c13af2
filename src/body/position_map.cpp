// The run's PositionMap and its lookup by source offset.
#include "body/position_map.h"

#include <cstdint>
#include <limits>

namespace body {

PositionMap positionMap;

std::int32_t findRecord(const PositionMap& map, std::uint32_t sourceOffset) {
    if (sourceOffset > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    std::int32_t wanted = static_cast<std::int32_t>(sourceOffset);
    std::int32_t low = 0;
    std::int32_t high = map.mappedCount - 1;
    while (low <= high) {
        std::int32_t middle = low + (high - low) / 2;
        std::int32_t found = map.recordOffset[middle];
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
