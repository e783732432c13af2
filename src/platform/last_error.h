// What both platform files share of the failures (platform.h, "Failures"):
// each public call clears the last error as it begins, and records the
// system's code when it fails.
#pragma once

#include "platform/platform.h"

namespace lexoconv::platform {

void clearLastError();
// Records the system's code of the failure just met (errno on POSIX,
// GetLastError() on Windows) as the last error; returns false, for a
// `return recordFailure();` at the place of the failure.
bool recordFailure();

}  // namespace lexoconv::platform
