// exitProcess and its handler, the same on both platforms. Only the fuzz
// harnesses set a handler; without one exitProcess ends the process.
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

ExitHandler exitHandler = nullptr;

}  // namespace

void setExitHandler(ExitHandler handler) { exitHandler = handler; }

void exitProcess(int code) {
    flushConsole();
    if (exitHandler != nullptr) exitHandler(code);
    std::exit(code);
}

}  // namespace platform
