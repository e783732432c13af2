// lastError and setLastError (platform.h): the same on both platforms; each
// platform file classifies its system's codes (recordFailure).
#include "platform/last_error.h"

namespace lexoconv::platform {

namespace {

thread_local SystemError lastFailure;

}  // namespace

SystemError lastError() { return lastFailure; }

void setLastError(SystemError error) { lastFailure = error; }

void clearLastError() { lastFailure = {}; }

}  // namespace lexoconv::platform
