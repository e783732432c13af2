// The command line: the option table, the parsing of the arguments into
// the options as typed and the books they name, each book's RunSettings,
// and the three informational outputs (usage, version, list).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// The options that came after the 22 of the table's two columns, each shown
// on a line of its own below them.
inline constexpr int kLaterOptionCount = 1;
extern const std::array<OptionEntry, kLaterOptionCount> kLaterOptions;

// What the number argument names: one dictionary (read as a decimal prefix,
// "7x" is 7), "all" (in any letter case: every dictionary whose body file
// is on the disc) or a comma-separated list of numbers of the table, each
// all digits ("1,36,37"). A list and "all" make a set: its books go into the
// volume in table order, each once, and a summary line ends the run.
enum class Selection { one, list, all };

// What the command line asks for: the books converted (or deleted, -d), or
// one of the three informational outputs, which end the run with exit 0
// (the usage also when no argument is given).
enum class Request { books, usage, version, list };

// The command line as the user typed it: the option flags before any
// dictionary's overrides (-d has cleared -C), the two paths normalised;
// typed.dictionary and typed.bookName stay unset (bookSettings sets them).
struct CommandLine {
    Request request = Request::books;
    run::RunSettings typed;
    Selection selection = Selection::one;
    // One, or the list's, in table order; empty for all.
    std::vector<const run::DictionaryInfo*> dictionaries;
};

// Fills line from the arguments; an informational output asked for leaves
// the rest unread (line.request says which). Argument errors end the run
// through their reporters (exit 1).
void parseCommandLine(CommandLine& line, int argc, char** argv);
// The number argument as parseCommandLine reads it; false (dictionaries
// unspecified) when it names no dictionary of the table.
bool readDictionaries(std::string_view argument, Selection& selection,
                      std::vector<const run::DictionaryInfo*>& dictionaries);
// One book's settings: the options as typed, with the overrides of its
// dictionary (-G for 16 only, -R for 16 and 37, -l for 37), its dictionary
// and its book name "VODIRI%02d".
run::RunSettings bookSettings(const run::RunSettings& typed, const run::DictionaryInfo& dictionary);
// Sets the flag of the first row of either table whose letter matches; 0
// when found, else 1.
int findOption(run::RunSettings& settings, char letter);
// The time SOURCE_DATE_EPOCH gives, as text (decimal seconds since 1970,
// within the 32 bits the .ebz header holds); nullopt for none (unset or
// empty). Ends the run with reportBadSourceDateEpoch on any other text.
std::optional<std::uint32_t> readSourceDateEpoch(const char* text);
// Appends the separator unless the last byte is '/', ':' or '\'.
void normalizeDirectory(std::string& path);

void printUsage();
void printVersion();
void printDictionaryList();

}  // namespace lexoconv::cli