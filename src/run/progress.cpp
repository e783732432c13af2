// The progress line of every stage; see progress.h.
#include "run/progress.h"

#include <cstdio>
#include <limits>

#include "platform/platform.h"

namespace lexoconv::run {

namespace {

void printLine(const Progress& progress, int percent) {
    char figure[16];
    std::snprintf(figure, sizeof figure, "%d%%", percent);
    std::string line = "\r" + progress.label + figure + platform::utf8ToSjis("終了");
    platform::writeSystemText(line);
}

}  // namespace

Progress startProgress(std::string_view utf8Label) { return Progress{platform::utf8ToSjis(utf8Label), -1}; }

void showPercent(Progress& progress, int percent) {
    if (percent == progress.lastShown) return;
    progress.lastShown = percent;
    printLine(progress, percent);
    platform::flushConsole();
}

void showProgress(Progress& progress, std::int64_t done, std::int64_t total) {
    int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    showPercent(progress, percent);
}

std::int64_t nextProgressChange(const Progress& progress, std::int64_t total) {
    // Before the first line is shown the limit is the smallest value, so a caller comparing done
    // against it calls showProgress at once, even for 0.
    if (progress.lastShown < 0) return std::numeric_limits<std::int64_t>::min();
    // Without a total showProgress computes 0 for every done, so growth of done cannot change the
    // figure.
    if (total <= 0) return std::numeric_limits<std::int64_t>::max();
    // The least done with done * 100 / total above the last percentage.
    std::int64_t above = std::int64_t{progress.lastShown + 1} * total;
    // The division rounds up. With 7 shown and a total of 130, above is 1040 and the result 11: 11
    // * 100 / 130 is 8, while 10 still gives 7.
    return above / 100 + (above % 100 != 0 ? 1 : 0);
}

void finishProgress(const Progress& progress, std::string_view sjisSuffix) {
    // Skips the check in showPercent, so the closing line is written even when 100 was the last
    // figure shown.
    printLine(progress, 100);
    platform::writeSystemText(sjisSuffix);
    platform::writeSystemText("\n");
    platform::flushConsole();
}

}  // namespace lexoconv::run
