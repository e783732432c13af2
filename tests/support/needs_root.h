// Tests that need root (mounting a file system, say) and where they may
// skip. Under a plain user such a test skips with a reason that begins with
// kNeedsRoot; scripts/test passes that skip for a plain user, names it with
// its reason in its last line, and fails it as root, where nothing may skip.
#pragma once

#include <unistd.h>

#include <string>

namespace lexoconv::testsupport {

inline constexpr char kNeedsRoot[] = "needs root: ";

// "" as root; otherwise the skip reason "needs root: " and why. A test:
//   if (std::string why = testsupport::needsRoot("mounting a tmpfs"); !why.empty()) GTEST_SKIP() << why;
inline std::string needsRoot(const std::string& why) { return geteuid() == 0 ? "" : kNeedsRoot + why; }

}  // namespace lexoconv::testsupport