// The console capture of both platform files (platform.h, ConsoleCapture):
// each hands the bytes it would write to the console here first.
#pragma once

#include <string_view>

namespace lexoconv::platform {

// Whether the calling thread captures its console; if so bytes were taken.
bool captureConsoleBytes(std::string_view bytes);
bool consoleCaptured();

}  // namespace lexoconv::platform
