// The progress line: what it shows, when it changes, and its closing line.
#include "run/progress.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

// What the console received, as Shift_JIS whatever the test's locale.
std::string capture(void (*body)()) {
    testing::internal::CaptureStdout();
    body();
    platform::flushConsole();
    std::string out = testing::internal::GetCapturedStdout();
    return platform::consoleIsUtf8() ? platform::utf8ToSjis(out) : out;
}

TEST(Progress, ShowsAChangeOnlyAndClosesWithAHundred) {
    std::string out = capture([] {
        run::Progress progress = run::startProgress("本文を変換中... ");
        for (std::int64_t done = 0; done < 7; ++done) run::showProgress(progress, done, 7);
        run::finishProgress(progress, " (7)");
    });
    std::string label = "\r" + testsupport::sjis("本文を変換中... ");
    std::string tail = testsupport::sjis("終了");
    std::string expected;
    for (int percent : {0, 14, 28, 42, 57, 71, 85}) expected += label + std::to_string(percent) + "%" + tail;
    expected += label + "100%" + tail + " (7)\n";
    EXPECT_EQ(out, expected);
}

TEST(Progress, AnEmptyTotalShowsZeroWithoutDividing) {
    std::string out = capture([] {
        run::Progress progress = run::startProgress("x ");
        run::showProgress(progress, 0, 0);
        run::showProgress(progress, 0, 0);
        // 64-bit arithmetic: a large file does not overflow
        run::showProgress(progress, std::int64_t{3} << 40, std::int64_t{4} << 40);
        run::finishProgress(progress);
    });
    std::string tail = testsupport::sjis("終了");
    EXPECT_EQ(out, "\rx 0%" + tail + "\rx 75%" + tail + "\rx 100%" + tail + "\n");
}

// A loop that calls showProgress only from nextProgressChange on shows the
// same lines as one that calls it for every step.
TEST(Progress, TheNextChangeIsWhereTheLineChanges) {
    for (std::int64_t total : {0, 1, 7, 99, 100, 101, 1000, 12345, 70001}) {
        run::Progress every = run::startProgress("x ");
        run::Progress skipping = run::startProgress("x ");
        std::int64_t next = run::nextProgressChange(skipping, total);
        testing::internal::CaptureStdout();
        for (std::int64_t done = 0; done <= total + total / 10; ++done) {
            int before = every.lastShown;
            run::showProgress(every, done, total);
            const bool changed = every.lastShown != before;
            EXPECT_EQ(changed, done >= next) << total << " at " << done;
            if (done >= next) {
                run::showProgress(skipping, done, total);
                next = run::nextProgressChange(skipping, total);
            }
            ASSERT_EQ(skipping.lastShown, every.lastShown) << total << " at " << done;
        }
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
