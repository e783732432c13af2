// The shared part of the fuzz harnesses: work directory, exit guard, settings.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "book/reporters.h"
#include "platform/platform.h"

using namespace lexoconv;

namespace lexoconv::fuzz {

namespace {

// Gives the harnesses one private temporary directory, plain file helpers, settings and a way to
// report a failed check. initialize() runs once before the inputs; freshDir() then hands out
// emptied directories below the one that workDir() makes on first use, in /dev/shm where that
// exists. parseSettings() goes through the real command line parser, so option rules apply as in a
// normal run. Failures end in finding(), which aborts.
std::string makeWorkDir() {
    std::error_code ignored;
    std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "lexoconv-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) finding("cannot make a work directory below " + base.string());
    return pattern + "/";
}

std::string& workDirStorage() {
    static std::string dir;
    return dir;
}

void removeWorkDir() {
    std::error_code ignored;
    if (!workDirStorage().empty()) std::filesystem::remove_all(workDirStorage(), ignored);
}

}  // namespace

void initialize() {
    // Only stdout is silenced; stderr stays open for finding(). Flushing first sends text already
    // buffered to the real stdout.
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        std::fflush(stdout);
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    workDir();
}

const std::string& workDir() {
    std::string& dir = workDirStorage();
    if (dir.empty()) {
        dir = makeWorkDir();
        // Registered after the static string was constructed, so at exit the handler runs before
        // that string is destroyed.
        std::atexit(removeWorkDir);
    }
    return dir;
}

// Whatever an earlier input left under this name is deleted. The result ends in a slash, so
// callers append file names directly.
std::string freshDir(std::string_view name) {
    std::string dir = workDir() + std::string(name);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir, ignored);
    return dir + "/";
}

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Also catches a file that did not open, since writing to a failed stream leaves it failed.
    if (!out) finding("cannot write the work file " + path);
}

void writeFile(const std::string& path, std::string_view bytes) {
    writeFile(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A file that cannot be opened reads as an empty string; fileExists() tells the two apart.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

void checkExitCode(int code) {
    if (code != book::kExitFailure && code != book::kExitInternalLimit) {
        finding("the program ended a run with exit code " + std::to_string(code));
    }
}

run::RunSettings parseSettings(std::string_view letters, int dictionary, const std::string& sourceDir,
                               const std::string& destDir) {
    std::vector<std::string> arguments = {"lexoconv"};
    for (char letter : letters) arguments.push_back(std::string("-") + letter);
    arguments.push_back(std::to_string(dictionary));
    arguments.push_back(sourceDir);
    arguments.push_back(destDir);
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, so that vector must not change until
    // parsing is done. The closing null is not counted in argc.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    cli::CommandLine line;
    Outcome outcome = runGuarded(
        [&] { cli::parseCommandLine(line, static_cast<int>(arguments.size()), argv.data()); });
    if (outcome.exited || line.dictionaries.size() != 1) finding("the harness's own command line was refused");
    return cli::bookSettings(line.typed, *line.dictionaries.front());
}

// Letters come out in table order: mask 0x5 has bits 0 and 2 set and gives "bn".
std::string conversionLetters(std::uint32_t mask) {
    static constexpr char kLetters[kConversionLetterCount + 1] = "bBnNirGRmMhegTwclC";
    std::string letters;
    for (int k = 0; k < kConversionLetterCount; ++k) {
        if ((mask >> k) & 1U) letters.push_back(kLetters[k]);
    }
    return letters;
}

int dictionaryNumber(std::size_t index) {
    // The remainder lets any input byte name a dictionary of the table.
    return run::kDictionaryTable[index % run::kDictionaryTable.size()].number;
}

// The inverse of dictionaryNumber(); number must be in the table, as the subtraction needs a
// pointer into it.
std::size_t dictionaryIndex(int number) {
    return static_cast<std::size_t>(run::findDictionary(number) - run::kDictionaryTable.data());
}

void finding(const std::string& what) {
    std::fprintf(stderr, "lexoconv fuzz finding: %s\n", what.c_str());
    std::fflush(stderr);
    // abort() runs no exit handlers, so the work directory stays behind after a finding.
    std::abort();
}

}  // namespace lexoconv::fuzz
