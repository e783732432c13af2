// exitProcess with a handler in place: the fuzz harnesses' way out.
#include <gtest/gtest.h>

#include "platform/platform.h"

using namespace lexoconv;

namespace {

struct Exited {
    int code;
};

[[noreturn]] void throwExit(int code) { throw Exited{code}; }

// The fuzz harnesses rely on the handler taking the place of the process's
// end; without one exitProcess ends the process with the code.
TEST(ExitHandler, TakesThePlaceOfTheProcessEnd) {
    platform::setExitHandler(throwExit);
    try {
        platform::exitProcess(-1);
        ADD_FAILURE() << "exitProcess returned";
    } catch (const Exited& exited) {
        EXPECT_EQ(exited.code, -1);
    }
    platform::setExitHandler(nullptr);
    EXPECT_EXIT(platform::exitProcess(1), testing::ExitedWithCode(1), "");
}

}  // namespace
