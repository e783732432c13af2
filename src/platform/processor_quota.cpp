// The CPU quota of the process's cgroup: the walk from the process's group
// up its hierarchy, and the text of a quota as the cgroups of Linux write it.
// Plain text handling, built on both platforms; only the POSIX side calls
// it (on Linux), with its reader of the system's files.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lexoconv::platform {

namespace {

// The number at the start of text and the blanks after it; false when text
// does not begin with one.
bool takeNumber(std::string_view& text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{}) return false;
    text.remove_prefix(static_cast<std::size_t>(at - text.data()));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
    return true;
}

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

bool listHas(std::string_view list, std::string_view name) {
    for (std::string_view item : splitAt(list, ',')) {
        if (item == name) return true;
    }
    return false;
}

// Where a cgroup's files lie: the directory of the process's group, and the
// mount point of its hierarchy, where the walk up the groups ends.
struct CgroupPlace {
    std::string group;
    std::string top;
};

// The process's group in the hierarchy of cgroup v2 (version 2) or in the
// v1 hierarchy that holds the cpu controller (version 1), from the lines
// "id:controllers:path" of /proc/self/cgroup (groups) and those of
// /proc/self/mountinfo (mounts: the mount's root in field 4, its mount point
// in field 5, then after " - " the file system type and, two fields on, its
// options). False where there is none.
bool findCgroup(int version, std::string_view groups, std::string_view mounts, CgroupPlace& place) {
    std::string path;
    bool member = false;
    for (std::string_view line : splitAt(groups, '\n')) {
        std::vector<std::string_view> fields = splitAt(line, ':');
        if (fields.size() < 3) continue;
        bool matches = version == 2 ? fields[0] == "0" && fields[1].empty() : listHas(fields[1], "cpu");
        if (matches) {
            // The path may hold colons of its own.
            path = std::string(line.substr(fields[0].size() + fields[1].size() + 2));
            member = true;
            break;
        }
    }
    if (!member) return false;
    for (std::string_view line : splitAt(mounts, '\n')) {
        std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        std::vector<std::string_view> fields = splitAt(line.substr(0, dash), ' ');
        std::vector<std::string_view> tail = splitAt(line.substr(dash + 3), ' ');
        if (fields.size() < 5 || tail.size() < 3) continue;
        bool matches = version == 2 ? tail[0] == "cgroup2" : tail[0] == "cgroup" && listHas(tail[2], "cpu");
        if (!matches) continue;
        // Inside a cgroup namespace the mount's root is the group itself.
        std::string_view root = fields[3];
        std::string_view relative = path;
        if (root != "/" && relative.starts_with(root) &&
            (relative.size() == root.size() || relative[root.size()] == '/')) {
            relative.remove_prefix(root.size());
        }
        place.top = std::string(fields[4]);
        place.group = place.top;
        if (relative != "/") place.group += relative;  // "" or "/name..."
        return true;
    }
    return false;
}

}  // namespace

unsigned cgroupQuotaProcessors(int version, std::string_view groups, std::string_view mounts,
                               ReadSystemFile read) {
    CgroupPlace place;
    if (!findCgroup(version, groups, mounts, place)) return 0;
    unsigned fewest = 0;
    std::string group = place.group;
    for (;;) {
        std::string text = version == 2 ? read(group + "/cpu.max")
                                        : read(group + "/cpu.cfs_quota_us") + " " + read(group + "/cpu.cfs_period_us");
        unsigned processors = quotaProcessorCount(text);
        if (processors > 0 && (fewest == 0 || processors < fewest)) fewest = processors;
        // group is top followed by "/name" parts.
        if (group.size() <= place.top.size()) break;
        group.resize(group.rfind('/'));
    }
    return fewest;
}

unsigned quotaProcessorCount(std::string_view quotaAndPeriod) {
    std::int64_t quota = 0;
    std::int64_t period = 0;
    // "max" (v2) and -1 (v1) set no quota; so does text that is no quota.
    if (!takeNumber(quotaAndPeriod, quota) || !takeNumber(quotaAndPeriod, period)) return 0;
    if (quota <= 0 || period <= 0) return 0;
    const std::int64_t processors = quota / period + (quota % period != 0 ? 1 : 0);
    return processors > 0xFFFF ? 0xFFFF : static_cast<unsigned>(processors);
}

}  // namespace lexoconv::platform