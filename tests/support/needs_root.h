// Tests that need root (mounting a file system, say) and where they may
// skip. Under a plain user such a test skips with a reason that begins with
// kNeedsRoot; scripts/test passes that skip for a plain user, names it with
// its reason in its last line, and fails it as root, where nothing may skip.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

inline constexpr char kNeedsRoot[] = "needs root: ";

// "" as root; otherwise the skip reason "needs root: " and why.
inline std::string needsRoot(const std::string& why) { return geteuid() == 0 ? "" : kNeedsRoot + why; }

}  // namespace testsupport

// Skips the running test unless it runs as root; why says what needs root.
#define LEXOCONV_SKIP_UNLESS_ROOT(why)                                                             \
    do {                                                                                           \
        if (std::string reason_ = testsupport::needsRoot(why); !reason_.empty()) GTEST_SKIP() << reason_; \
    } while (false)
