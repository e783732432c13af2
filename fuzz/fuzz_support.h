// What every fuzz harness shares: a work directory of its own per process,
// run settings made by the program's own command-line parser, and a guard
// under which the program's fatal ends (a reporter's book::RunFailure, caught
// as main catches it) come back as an outcome.
//
// A harness is one libFuzzer target (LLVMFuzzerTestOneInput) driving one
// untrusted input through the real code path. Expected outcomes are a normal
// return or one of the program's own exits; anything else (a sanitizer
// report, an exit code the program never uses, a broken invariant that a
// harness checks) is a finding and aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "book/reporters.h"
#include "cli/command_line.h"
#include "platform/platform.h"

namespace lexoconv::fuzz {

// Called from LLVMFuzzerInitialize of every harness: sends standard output
// (the program's messages and progress lines) to /dev/null, installs the
// exit handler, builds the character tables once.
void initialize();

// The process's own work directory (below /dev/shm when there is one, else
// the temporary directory), ending in '/'; removed when the process ends.
const std::string& workDir();
// A directory below workDir(), emptied and made afresh; ends in '/'.
std::string freshDir(std::string_view name);

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size);
void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

// How a guarded run ended.
struct Outcome {
    bool exited = false;  // a reporter ended the run
    int exitCode = 0;     // its code, when exited
};

// Runs body; a reporter's end of the run comes back here, once the scopes
// it left have undone their part, as it reaches main. An exit code other
// than 1 or -1 is a finding (abort).
template <class Body>
Outcome runGuarded(Body&& body);

// Settings parsed by cli::parseCommandLine from "lexoconv -x... N src dst",
// the letters taken from `letters` (each a known option letter).
run::RunSettings parseSettings(std::string_view letters, int dictionary, const std::string& sourceDir,
                               const std::string& destDir);

// The option letters of a conversion (no -d, -v, -V, -?), for harnesses
// that pick an option set from input bytes: bit k of mask selects letter k.
std::string conversionLetters(std::uint32_t mask);
inline constexpr int kConversionLetterCount = 18;

// The dictionary numbers of the table, in table order, and the place in it
// of a dictionary of the table.
int dictionaryNumber(std::size_t index);
std::size_t dictionaryIndex(int number);

// Ends the process with a message on standard error: a broken invariant.
[[noreturn]] void finding(const std::string& what);

// ---- implementation of runGuarded -------------------------------------------------
void checkExitCode(int code);

template <class Body>
Outcome runGuarded(Body&& body) {
    Outcome outcome;
    const int code = book::exitCodeOf([&] {
        body();
        return 0;
    });
    if (code != 0) {
        checkExitCode(code);
        outcome.exited = true;
        outcome.exitCode = code;
    }
    std::fflush(stdout);
    return outcome;
}

}  // namespace lexoconv::fuzz