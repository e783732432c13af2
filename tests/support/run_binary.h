// Runs the built lexoconv binary with arguments and an environment, and
// captures its standard output and exit code; and makes temporary trees.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lexoconv::testsupport {

// The exit code of a sanitized binary that reported an error (set through
// ASAN_OPTIONS and UBSAN_OPTIONS unless they name one): no program exit uses it.
inline constexpr int kSanitizerExitCode = 86;

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output, bytes as written
};

// Runs body as main runs the conversion and ends the process with the code
// main would return: a reporter's (book::RunFailure), or 0 for a body that
// returns. For death tests of the stages.
[[noreturn]] void runAsProgram(const std::function<void()>& body);

// Runs body in a child process with its standard output captured, as
// runAsProgram does.
RunResult runInChild(const std::function<void()>& body);

// Runs lexoconv with args under LC_ALL=locale (default C: Shift_JIS output).
RunResult runLexoconv(const std::vector<std::string>& args, const std::string& locale = "C");

// Runs lexoconv with LC_ALL, LC_CTYPE and LANG unset but for those given
// (name, value; an empty value is set as empty).
RunResult runLexoconvWithLocaleVariables(const std::vector<std::string>& args,
                                         const std::vector<std::pair<std::string, std::string>>& variables);

// Runs lexoconv as runLexoconv does (LC_ALL=C), no file it writes allowed to
// grow past limitBytes (RLIMIT_FSIZE, SIGXFSZ ignored): a write past the
// limit fails with EFBIG, as one fails with ENOSPC on a full file system, and
// needs no root to set up.
RunResult runLexoconvWithFileSizeLimit(const std::vector<std::string>& args, std::int64_t limitBytes);

// Runs lexoconv as runLexoconv does (LC_ALL=C) in no more address space
// than limitBytes (RLIMIT_AS): a reserve or an allocation sized from a file
// fails there instead of taking the machine's memory.
RunResult runLexoconvWithAddressSpaceLimit(const std::vector<std::string>& args, std::int64_t limitBytes);

// Runs lexoconv as runLexoconv does, with the library of
// support/fault_injection.cpp preloaded and the faults given (its
// LEXOCONV_FAULT, faults separated by ';'); fired says whether the last of
// them met its moment.
struct FaultedRun {
    RunResult run;
    bool fired = false;
};
FaultedRun runLexoconvWithFaults(const std::vector<std::string>& args, const std::string& faults);

// A lexoconv started in the background (LC_ALL=C), its output in a pipe.
struct RunningLexoconv {
    int pid = -1;
    int output = -1;
};
RunningLexoconv startLexoconv(const std::vector<std::string>& args);
// Reads the output until the process ends. When killWhen(output so far,
// microseconds since finishLexoconv began) holds (asked at every piece of
// output and every millisecond), or after timeoutSeconds, the process is
// killed with SIGKILL: exitCode is then 128 + 9.
RunResult finishLexoconv(RunningLexoconv& running,
                         const std::function<bool(const std::string&, std::int64_t)>& killWhen = {},
                         int timeoutSeconds = 60);

// A fresh directory below the system's temporary directory, removed with its
// contents when the object goes away.
struct TempDir {
    std::string path;  // without a trailing separator
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Makes every later write of an open file fail, as on a full disk: its
// descriptor is replaced by one open for reading only.
void refuseWrites(std::intptr_t& descriptor, const std::string& path);

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
void makeDirectories(const std::string& path);

// Shift_JIS bytes of a UTF-8 literal, for expected output.
std::string sjis(const std::string& utf8);

}  // namespace lexoconv::testsupport