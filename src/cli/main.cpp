// main: prepares the process (the console, the arguments), runs the
// conversion and ends with its exit code.
#include "cli/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::startProcess(argc, argv);
    int code = cli::runConversion(argc, argv);
    platform::exitProcess(code);
}
