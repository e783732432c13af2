// The files the process holds open, kept by openFile and closeFile of both
// platform files: a run that fails closes them before its exit cleanup
// takes its staged files away (Windows removes no directory that holds an
// open file).
#pragma once

#include "platform/platform.h"

namespace lexoconv::platform {

void noteFileOpened(FileHandle file);
void noteFileClosed(FileHandle file);

}  // namespace lexoconv::platform