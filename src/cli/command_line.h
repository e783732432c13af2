// The command line: the option table, the parsing of the arguments into
// RunSettings and the three informational outputs (usage, version, list).
#pragma once

#include <array>
#include <string>

#include "run/settings.h"

namespace lexoconv::cli {

// One row of the option table (22 rows; table order is display order).
struct OptionEntry {
    char letter;
    bool run::RunSettings::*flag;
    const char* description;  // UTF-8 here; shown as Shift_JIS
};

inline constexpr int kOptionCount = 22;
extern const std::array<OptionEntry, kOptionCount> kOptionTable;

// Fills settings from the arguments or ends the process (usage, version and
// list outputs with exit 0; argument errors with exit 1).
void parseCommandLine(run::RunSettings& settings, int argc, char** argv);
// Sets the flag of the first row whose letter matches; 0 when found, else 1.
int findOption(run::RunSettings& settings, char letter);
// Appends the separator unless the last byte is '/', ':' or '\'.
void normalizeDirectory(std::string& path);

[[noreturn]] void printUsage();
[[noreturn]] void printVersion();
[[noreturn]] void printDictionaryList();

}  // namespace lexoconv::cli