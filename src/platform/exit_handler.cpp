// The exit handler of exitProcess, shared by both platforms. Only the fuzz
// harnesses set one; without it exitProcess ends the process as always.
#include "platform/platform.h"

namespace platform {

namespace {

ExitHandler exitHandler = nullptr;

}  // namespace

void setExitHandler(ExitHandler handler) { exitHandler = handler; }

void runExitHandler(int code) {
    if (exitHandler != nullptr) exitHandler(code);
}

}  // namespace platform
