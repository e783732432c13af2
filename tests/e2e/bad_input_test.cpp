// Bad discs and bad destinations, end to end through the binary: each row
// prepares a source tree or a destination, runs lexoconv and expects one
// message in the system's style and its exit code. In every row the run must
// not crash (a sanitized binary would end with kSanitizerExitCode), and a run
// that ends with 0 must have written its book whole.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/run_binary.h"

using testsupport::runLexoconv;
using testsupport::sjis;
using testsupport::TempDir;

namespace {

// A tmpfs mounted for one row, unmounted when the row ends. Mounting needs
// root; `skipReason` says why there is no mount.
struct TmpfsMount {
    std::string path;
    bool mounted = false;
    std::string skipReason;

    TmpfsMount(const std::string& where, const std::string& options, unsigned long flags = 0) : path(where) {
        testsupport::makeDirectories(path);
        if (geteuid() != 0) {
            skipReason = "mounting a tmpfs needs root";
            return;
        }
        if (::mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) != 0) {
            skipReason = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~TmpfsMount() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
};

// Fills the file system holding dir until it refuses another byte.
void fillUp(const std::string& dir) {
    int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> chunk(4096, 'x');
    for (std::size_t size = chunk.size(); size > 0;) {
        if (::write(fd, chunk.data(), size) < 0) size /= 2;
    }
    ::close(fd);
}

// A directory path of exactly `length` bytes below base (components of at
// most 100 bytes), created when `create` is set.
std::string longDirectory(const std::string& base, std::size_t length, bool create) {
    std::string path = base;
    while (path.size() < length) {
        std::size_t left = length - path.size() - 1;  // after the separator
        // Never leave a last component of 0 bytes.
        std::size_t part = left > 100 ? (left - 100 < 2 ? 50 : 100) : left;
        path += "/" + std::string(part, 'd');
    }
    if (create) testsupport::makeDirectories(path);
    return path;
}

// What a row runs and expects.
struct RunCase {
    std::vector<std::string> args;  // options, number, source, destination
    std::string message;            // UTF-8; the output must end with it (Shift_JIS)
    int exitCode = 1;
    std::string skipReason;         // set: the row is skipped with this reason
    // A run that ends with 0: checks that the book was written whole.
    std::function<void()> checkWhole;
};

RunCase runCase(std::vector<std::string> args, std::string message, int exitCode = 1) {
    RunCase run;
    run.args = std::move(args);
    run.message = std::move(message);
    run.exitCode = exitCode;
    return run;
}

struct Workspace {
    TempDir dir;
    std::vector<std::unique_ptr<TmpfsMount>> mounts;

    std::string source() const { return dir / "src"; }
    TmpfsMount& mount(const std::string& where, const std::string& options, unsigned long flags = 0) {
        mounts.push_back(std::make_unique<TmpfsMount>(where, options, flags));
        return *mounts.back();
    }
};

std::string createError(const std::string& nounUtf8, const std::string& path) {
    return "エラー: " + nounUtf8 + " '" + path + "' を作成できません\n";
}
std::string writeError(const std::string& nounUtf8, const std::string& path) {
    return "エラー: " + nounUtf8 + " '" + path + "' に書き込めません\n";
}

const char kCatalogNoun[] = "変換先カタログファイル";

struct Row {
    const char* name;
    std::function<RunCase(Workspace&)> prepare;
};

const Row kRows[] = {
    // The destination directory is never created: the catalog is the first
    // file a run creates there, so its create error ends the run.
    {"DestinationMissing",
     [](Workspace& w) {
         std::string dest = w.dir / "missing";
         return runCase({"1", w.source(), dest}, createError(kCatalogNoun, dest + "/CATALOGS"));
     }},
    {"DestinationIsAFile",
     [](Workspace& w) {
         std::string dest = w.dir / "file";
         testsupport::writeFileBytes(dest, "not a directory");
         return runCase({"1", w.source(), dest}, createError(kCatalogNoun, dest + "/CATALOGS"));
     }},
    // Read-only: a directory without write permission, or for root (whom
    // permissions do not stop) a tmpfs mounted read-only.
    {"DestinationReadOnly",
     [](Workspace& w) {
         std::string dest = w.dir / "readonly";
         RunCase setup = runCase({"1", w.source(), dest}, createError(kCatalogNoun, dest + "/CATALOGS"));
         if (geteuid() == 0) {
             setup.skipReason = w.mount(dest, "size=64k", MS_RDONLY).skipReason;
         } else {
             testsupport::makeDirectories(dest);
             ::chmod(dest.c_str(), 0555);
         }
         return setup;
     }},
    // A full file system: the catalog's first block cannot be written. The
    // run ends with the write error (never with 0), the catalog as far as it
    // got.
    {"DestinationFullAtTheCatalog",
     [](Workspace& w) {
         std::string dest = w.dir / "full";
         RunCase setup = runCase({"1", w.source(), dest}, writeError(kCatalogNoun, dest + "/CATALOGS"));
         setup.skipReason = w.mount(dest, "size=64k").skipReason;
         if (setup.skipReason.empty()) fillUp(dest);
         return setup;
     }},
    // Paths of any length are taken whole. One beyond what the system
    // accepts (PATH_MAX is 4096 on Linux) ends with the create error naming
    // the whole path, never a shortened one.
    {"DestinationPathOf5000Bytes",
     [](Workspace& w) {
         std::string dest = longDirectory(w.dir.path, 5000, false);
         return runCase({"1", w.source(), dest}, createError(kCatalogNoun, dest + "/CATALOGS"));
     }},
};

class BadInput : public testing::TestWithParam<Row> {};

TEST_P(BadInput, EndsWithItsMessageAndExitCode) {
    Workspace workspace;
    RunCase setup = GetParam().prepare(workspace);
    if (HasFatalFailure()) return;
    if (!setup.skipReason.empty()) GTEST_SKIP() << setup.skipReason;

    testsupport::RunResult run = runLexoconv(setup.args);
    ASSERT_NE(run.exitCode, testsupport::kSanitizerExitCode) << "sanitizer report\n" << run.output;
    EXPECT_EQ(run.exitCode, setup.exitCode & 0xFF) << run.output;
    std::string expected = sjis(setup.message);
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected);
    if (run.exitCode == 0) {
        ASSERT_TRUE(setup.checkWhole) << "a row that ends with 0 must say how its book is checked";
        setup.checkWhole();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
