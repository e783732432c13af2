// The progress convention shared by every stage: a line "\r<label>N%終了"
// only when the integer percentage changes, then a closing line with 100.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lexoconv::run {

struct Progress {
    std::string label;  // Shift_JIS, e.g. "本文を変換中... "
    int lastShown = -1;
};

// label is UTF-8 in the sources ("本文を変換中... ").
Progress startProgress(std::string_view utf8Label);
// Shows done * 100 / total (64-bit) when it differs from the last one shown;
// a total of 0 shows 0.
void showProgress(Progress& progress, std::int64_t done, std::int64_t total);
// For a caller whose done only grows: the least done whose percentage differs
// from the last one shown. Below it showProgress shows nothing, so a loop of
// many small steps can skip the call (and its division).
std::int64_t nextProgressChange(const Progress& progress, std::int64_t total);
// Shows a fixed percentage when it differs from the last one shown.
void showPercent(Progress& progress, int percent);
// "\r<label>100%終了" + Shift_JIS suffix (e.g. " (12件)") + "\n".
void finishProgress(const Progress& progress, std::string_view sjisSuffix = {});

}  // namespace lexoconv::run