// ConsoleCapture and consoleLineOpen (platform.h): the same on both
// platforms, which hand every byte they write to the console here first.
#include "platform/console_capture.h"

#include <string>

#include "platform/platform.h"

namespace lexoconv::platform {

namespace {

thread_local std::string* capturedConsole = nullptr;
// Whether the last byte this thread wrote left a line open (a progress
// line stands without its line end).
thread_local bool lineOpen = false;

}  // namespace

ConsoleCapture::ConsoleCapture(std::string& into) : previous(capturedConsole), previousLineOpen(lineOpen) {
    capturedConsole = &into;
    lineOpen = false;
}

ConsoleCapture::~ConsoleCapture() {
    capturedConsole = previous;
    lineOpen = previousLineOpen;
}

bool captureConsoleBytes(std::string_view bytes) {
    if (!bytes.empty()) lineOpen = bytes.back() != '\n';
    if (capturedConsole == nullptr) return false;
    capturedConsole->append(bytes);
    return true;
}

bool consoleCaptured() { return capturedConsole != nullptr; }

bool consoleLineOpen() { return lineOpen; }

}  // namespace lexoconv::platform
