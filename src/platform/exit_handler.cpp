// exitProcess, its preparation and its handler, the same on both platforms.
// Only the fuzz harnesses set a handler; without one exitProcess ends the
// process.
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

ExitHandler exitHandler = nullptr;
ExitPreparation exitPreparation = nullptr;
ExitCleanup exitCleanup = nullptr;

}  // namespace

void setExitHandler(ExitHandler handler) { exitHandler = handler; }

void setExitPreparation(ExitPreparation prepare) { exitPreparation = prepare; }

void setExitCleanup(ExitCleanup cleanup) { exitCleanup = cleanup; }

void exitProcess(int code) {
    if (ExitPreparation prepare = exitPreparation; prepare != nullptr) {
        exitPreparation = nullptr;
        prepare();
    }
    if (ExitCleanup cleanup = exitCleanup; cleanup != nullptr && code != 0) {
        exitCleanup = nullptr;
        cleanup();
    }
    flushConsole();
    if (exitHandler != nullptr) exitHandler(code);
    std::exit(code);
}

}  // namespace platform
