// What the confinement of both platform files shares (platform.h,
// "Confinement"): the table of held directories, each a path prefix and the
// system's handle, and the lookups in it. Only the thread that runs the
// stages works on the volume, and the table changes only outside a set's
// books (the volume opened, the staging begun, the commit), when no other
// thread opens files (the next book's source index is read, and looked up
// here, only during a book): so the table has no lock.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lexoconv::platform {

inline std::string withSeparator(const std::string& path) {
    return !path.empty() && path.back() == kSeparator ? path : path + kSeparator;
}

// Held: a record with the fields prefix (the path and a separator) and
// readsToo (reads below it are confined as well). The one that holds path
// deepest down, nullptr for none.
template <typename Held>
const Held* heldAbove(const std::vector<Held>& table, const std::string& path, bool reading) {
    const Held* found = nullptr;
    for (const Held& held : table) {
        if ((reading && !held.readsToo) || path.size() <= held.prefix.size() ||
            path.compare(0, held.prefix.size(), held.prefix) != 0) {
            continue;
        }
        if (found == nullptr || held.prefix.size() > found->prefix.size()) found = &held;
    }
    return found;
}

// The one that path itself names, or the table's end.
template <typename Held>
typename std::vector<Held>::iterator heldAt(std::vector<Held>& table, const std::string& path) {
    const std::string prefix = withSeparator(path);
    return std::find_if(table.begin(), table.end(), [&](const Held& held) { return held.prefix == prefix; });
}

}  // namespace lexoconv::platform