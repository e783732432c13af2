// ConsoleCapture (platform.h): the same on both platforms.
#include "platform/console_capture.h"

#include <string>

#include "platform/platform.h"

namespace lexoconv::platform {

namespace {

thread_local std::string* capturedConsole = nullptr;

}  // namespace

ConsoleCapture::ConsoleCapture(std::string& into) : previous(capturedConsole) { capturedConsole = &into; }

ConsoleCapture::~ConsoleCapture() { capturedConsole = previous; }

bool captureConsoleBytes(std::string_view bytes) {
    if (capturedConsole == nullptr) return false;
    capturedConsole->append(bytes);
    return true;
}

bool consoleCaptured() { return capturedConsole != nullptr; }

}  // namespace lexoconv::platform
