// main: prepares the process (the console, the arguments), runs the
// conversion and ends with its exit code, or with the code of the reporter
// that ended it.
#include "book/reporters.h"
#include "cli/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    using namespace lexoconv;
    platform::startProcess(argc, argv);
    platform::exitProcess(book::exitCodeOf([&] { return cli::runConversion(argc, argv); }));
}
