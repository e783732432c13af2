// main: prepares the process (the console, the arguments), runs the
// conversion and returns its exit code, or the code of the reporter that
// ended it. This is the one place where a failure becomes an exit code: by
// the time it returns, every scope of the run has closed its files, joined
// its threads and, for a run that did not commit, taken its staging away.
#include "book/reporters.h"
#include "cli/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    using namespace lexoconv;
    platform::startProcess(argc, argv);
    const int code = book::exitCodeOf([&] { return cli::runConversion(argc, argv); });
    platform::flushConsole();
    return code;
}
