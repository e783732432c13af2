/*
 * Runs work in forked children whose standard output comes back through a pipe, and folds the way
 * they ended into one exit code. runInChild is the base: the runLexoconv functions hand it a body
 * that sets variables or limits and then turns into the binary by exec, so those settings reach
 * the child alone and the test process keeps its own. startLexoconv and finishLexoconv cut the
 * same course in two, so that a test can act while the program runs; a started process needs its
 * finish, which closes the pipe and reaps the child. The rest are small helpers for temporary
 * trees and file bytes.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "book/reporters.h"
#include "platform/platform.h"

using namespace lexoconv;

namespace lexoconv::testsupport {

namespace {

// A sanitizer report in a sanitized binary ends it with kSanitizerExitCode
// (unless the options name a code already), never with the 1 of a refusal.
void setSanitizerExitCode(const char* variable) {
    const char* current = std::getenv(variable);
    std::string options = current != nullptr ? current : "";
    // An exit code already chosen wins. Otherwise the setting joins the others after a ':', so
    // "detect_leaks=0" becomes "detect_leaks=0:exitcode=86".
    if (options.find("exitcode=") != std::string::npos) return;
    if (!options.empty()) options += ':';
    options += "exitcode=" + std::to_string(kSanitizerExitCode);
    setenv(variable, options.c_str(), 1);
}

}  // namespace

void runAsProgram(const std::function<void()>& body) {
    const int code = book::exitCodeOf([&] {
        body();
        return 0;
    });
    // _exit flushes no stdio buffer, so what body printed would be lost without this. _exit itself
    // is wanted because the child is a copy of the test process, whose exit handlers and static
    // destructors must not run a second time.
    std::fflush(stdout);
    _exit(code);
}

RunResult runInChild(const std::function<void()>& body) {
    // Text still in the stdout buffer would be copied by fork and come out again at the head of
    // the child's captured output.
    std::fflush(stdout);
    int pipeFds[2];
    RunResult result;
    // Without a pipe the result keeps exitCode -1, a value no ended child yields.
    if (pipe(pipeFds) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        runAsProgram(body);
    }
    // read reports the end only once no write end is open, so the parent has to give up its own.
    // The output is drained before waitpid, since a child that fills the pipe would otherwise
    // block and never end.
    close(pipeFds[1]);
    char chunk[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives 128 plus its number, as shells do: SIGKILL (9) becomes 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

namespace {

// In a child: becomes lexoconv with args, in the environment as it is.
[[noreturn]] void execLexoconvAsIs(const std::vector<std::string>& args) {
    setSanitizerExitCode("ASAN_OPTIONS");
    setSanitizerExitCode("UBSAN_OPTIONS");
    std::vector<char*> argv;
    std::string program = LEXOCONV_BINARY;
    argv.push_back(program.data());
    // execv wants pointers to non-const characters, hence the copies. They are complete before
    // their addresses are taken, so no pointer is moved from under argv.
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed; 127 is what a shell gives for a command it cannot find.
    _exit(127);
}

// In a child: becomes lexoconv with args under LC_ALL=locale.
[[noreturn]] void execLexoconv(const std::vector<std::string>& args, const std::string& locale) {
    setenv("LC_ALL", locale.c_str(), 1);
    execLexoconvAsIs(args);
}

}  // namespace

RunResult runLexoconv(const std::vector<std::string>& args, const std::string& locale) {
    return runInChild([&] { execLexoconv(args, locale); });
}

RunResult runLexoconvWithLocaleVariables(const std::vector<std::string>& args,
                                         const std::vector<std::pair<std::string, std::string>>& variables) {
    return runInChild([&] {
        // LC_ALL overrides the other two, so an inherited one would hide what the test sets. For
        // the same reason the call below is execLexoconvAsIs, as execLexoconv would set LC_ALL
        // again.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
        for (const auto& [name, value] : variables) setenv(name.c_str(), value.c_str(), 1);
        execLexoconvAsIs(args);
    });
}

RunResult runLexoconvWithFileSizeLimit(const std::vector<std::string>& args, std::int64_t limitBytes) {
    return runInChild([&] {
        // By default the signal ends the process at the limit; ignored (which
        // exec keeps) it leaves the write to fail with EFBIG.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes; the hard one stays as getrlimit found it, and a limitBytes
        // above it makes setrlimit fail. Exec keeps the limit.
        limit.rlim_cur = static_cast<rlim_t>(limitBytes);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::printf("setrlimit(RLIMIT_FSIZE) failed\n");
            std::fflush(stdout);
            _exit(127);
        }
        execLexoconv(args, "C");
    });
}

RunResult runLexoconvWithAddressSpaceLimit(const std::vector<std::string>& args, std::int64_t limitBytes) {
    return runInChild([&] {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // The limit outlasts exec and so counts the program's own image and libraries too, not
        // just what it allocates.
        limit.rlim_cur = static_cast<rlim_t>(limitBytes);
        if (setrlimit(RLIMIT_AS, &limit) != 0) {
            std::printf("setrlimit(RLIMIT_AS) failed\n");
            std::fflush(stdout);
            _exit(127);
        }
        execLexoconv(args, "C");
    });
}

FaultedRun runLexoconvWithFaults(const std::vector<std::string>& args, const std::string& faults) {
    // The child leaves by exec or _exit and never runs this destructor, so the directory lasts
    // until the parent has read the file in it.
    TempDir scratch;
    const std::string seen = scratch / "seen";
    FaultedRun faulted;
    faulted.run = runInChild([&] {
        setenv("LD_PRELOAD", LEXOCONV_FAULT_LIBRARY, 1);
        setenv("LEXOCONV_FAULT", faults.c_str(), 1);
        setenv("LEXOCONV_FAULT_SEEN", seen.c_str(), 1);
        // The sanitizers' runtime wants to come first; the library only
        // passes calls on to it.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // An empty first part is harmless. setSanitizerExitCode later appends to this value, so
        // the order of the two does not matter.
        setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        execLexoconv(args, "C");
    });
    // Places count from 0, so the number of ';' is the place of the last fault: "a;b" gives "1\n".
    // The newline put before the file's text makes whole lines match, so that "11\n" is not taken
    // for "1\n".
    const std::string last = std::to_string(std::count(faults.begin(), faults.end(), ';')) + "\n";
    const std::string fired = "\n" + readFileBytes(seen);
    faulted.fired = fired.find("\n" + last) != std::string::npos;
    return faulted;
}

RunningLexoconv startLexoconv(const std::vector<std::string>& args) {
    std::fflush(stdout);
    RunningLexoconv running;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return running;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execLexoconv(args, "C");
    }
    close(pipeFds[1]);
    running.pid = child;
    running.output = pipeFds[0];
    return running;
}

RunResult finishLexoconv(RunningLexoconv& running,
                         const std::function<bool(const std::string&, std::int64_t)>& killWhen, int timeoutSeconds) {
    RunResult result;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    };
    bool killed = false;
    for (;;) {
        if (!killed && ((killWhen && killWhen(result.output, elapsed())) || elapsed() > timeoutSeconds * 1000000LL)) {
            kill(running.pid, SIGKILL);
            killed = true;
        }
        pollfd ready{running.output, POLLIN, 0};
        // A wait of at most 1 ms lets killWhen and the timeout be asked again while the program is
        // silent. At the end of the output poll returns at once and read gives 0, which leaves the
        // loop; after a kill the loop goes on until then, so output already in the pipe is kept.
        if (poll(&ready, 1, 1) == 0) continue;
        char chunk[4096];
        ssize_t n = read(running.output, chunk, sizeof chunk);
        if (n <= 0) break;
        result.output.append(chunk, static_cast<size_t>(n));
    }
    close(running.output);
    int status = 0;
    waitpid(running.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The pid is reaped and the descriptor closed; both numbers may be given out again, so the
    // caller must not keep them.
    running = {};
    return result;
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the six X in place, so the pattern has to be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "lexoconv-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path = made != nullptr ? made : pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Removing the contents needs write and search permission on the directory, which a test may
    // have taken away. Errors are dropped, as a destructor must not throw.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

void refuseWrites(std::intptr_t& descriptor, const std::string& path) {
    ::close(static_cast<int>(descriptor));
    // The new descriptor may have another number than the closed one, so the caller's variable is
    // updated. The file must exist, as nothing here creates it.
    descriptor = ::open(path.c_str(), O_RDONLY);
}

std::string readFileBytes(const std::string& path) {
    // A file that cannot be opened reads as empty; runLexoconvWithFaults counts on this when no
    // fault fired and its file was never made.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

void makeDirectories(const std::string& path) { std::filesystem::create_directories(path); }

std::string sjis(const std::string& utf8) { return platform::utf8ToSjis(utf8); }

}  // namespace lexoconv::testsupport
