// The text of a CPU quota as the cgroups of Linux write it, read the same on
// both platforms (the Win32 side has no such quota and never calls it).
#include <charconv>
#include <cstdint>

#include "platform/platform.h"

namespace platform {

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

}  // namespace

unsigned quotaProcessorCount(std::string_view quotaAndPeriod) {
    std::int64_t quota = 0;
    std::int64_t period = 0;
    // "max" (v2) and -1 (v1) set no quota; so does text that is no quota.
    if (!takeNumber(quotaAndPeriod, quota) || !takeNumber(quotaAndPeriod, period)) return 0;
    if (quota <= 0 || period <= 0) return 0;
    const std::int64_t processors = quota / period + (quota % period != 0 ? 1 : 0);
    return processors > 0xFFFF ? 0xFFFF : static_cast<unsigned>(processors);
}

}  // namespace platform
