// exitProcess, its preparation, its cleanup and its handler, and the files
// the process holds open: the same on both platforms. Only the fuzz
// harnesses set a handler; without one exitProcess ends the process.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/open_files.h"
#include "platform/platform.h"

namespace lexoconv::platform {

namespace {

ExitHandler exitHandler = nullptr;
ExitPreparation exitPreparation = nullptr;
ExitCleanup exitCleanup = nullptr;

std::mutex openFilesMutex;
std::vector<std::intptr_t> openFiles;

// Closes every file still open; the handles that own them are never used
// again, as the process ends.
void closeOpenFiles() {
    std::vector<std::intptr_t> open;
    {
        std::lock_guard lock(openFilesMutex);
        open.swap(openFiles);
    }
    for (std::intptr_t value : open) {
        FileHandle file{value};
        closeFile(file);
    }
}

}  // namespace

void noteFileOpened(FileHandle file) {
    std::lock_guard lock(openFilesMutex);
    openFiles.push_back(file.value);
}

void noteFileClosed(FileHandle file) {
    std::lock_guard lock(openFilesMutex);
    auto found = std::find(openFiles.begin(), openFiles.end(), file.value);
    if (found != openFiles.end()) openFiles.erase(found);
}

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
        // A handler returns into code that still owns its files.
        if (exitHandler == nullptr) closeOpenFiles();
        cleanup();
    }
    flushConsole();
    if (exitHandler != nullptr) exitHandler(code);
    std::exit(code);
}

}  // namespace lexoconv::platform