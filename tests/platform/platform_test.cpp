// The POSIX side of the platform layer beyond its shared contract
// (platform_contract.cpp): source paths, the console's conversions,
// directories, files, and the processors the process may use.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/run_binary.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

TEST(SourcePath, ResolvesEachComponentWhateverItsCase) {
    TempDir dir;
    testsupport::makeDirectories(dir / "KENDATA");
    testsupport::writeFileBytes(dir / "KENDATA/VODIRI37.DAT", "x");
    testsupport::makeDirectories(dir / "fontdata");
    testsupport::writeFileBytes(dir / "fontdata/Gai16x01.fnt", "y");
    std::string base = dir.path + "/";

    struct Case { std::string relative, expected; };
    const Case cases[] = {
        {"kendata/vodiri37.dat", base + "KENDATA/VODIRI37.DAT"},
        {"KENDATA/VODIRI37.DAT", base + "KENDATA/VODIRI37.DAT"},
        {"FONTDATA/GAI16X01.FNT", base + "fontdata/Gai16x01.fnt"},
        // nothing matches: the rest stays as asked, so the open fails with it
        {"kendata/vodiri36.dat", base + "KENDATA/vodiri36.dat"},
        {"indexall/san00x01.idx", base + "indexall/san00x01.idx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::resolveSourcePath(base, c.relative), c.expected) << c.relative;
    }
}

TEST(Console, ConvertsBetweenShiftJisAndUtf8) {
    EXPECT_EQ(platform::utf8ToSjis("エラー: abc"), "\x83\x47\x83\x89\x81\x5b: abc");
    EXPECT_EQ(platform::sjisToUtf8("\x83\x47\x83\x89\x81\x5b: abc"), "エラー: abc");
    // A lead byte cut off at the end is marked, not read past.
    EXPECT_EQ(platform::sjisToUtf8("a\x83"), "a?");
}

// The messages are UTF-8 where the locale's character set is, and where the
// system lacks the locale but its name says UTF-8 (xx_YY is generated
// nowhere; ja_JP.UTF-8 seldom is on a test machine, and is UTF-8 either way).
// The name comes from the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty, as setlocale takes it.
TEST(Console, MessagesAreUtf8WhereTheLocaleNamesIt) {
    using Variables = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Variables variables;
        bool utf8;
    };
    const Case cases[] = {
        {{{"LANG", "C.UTF-8"}}, true},
        {{{"LANG", "xx_YY.UTF-8"}}, true},
        {{{"LANG", "ja_JP.UTF-8"}}, true},
        {{{"LANG", "xx_YY.utf8"}}, true},
        {{{"LANG", "xx_YY.Utf-8@euro"}}, true},
        {{{"LANG", "UTF-8"}}, true},
        {{{"LC_CTYPE", "xx_YY.UTF8"}}, true},
        {{{"LC_ALL", "xx_YY.UTF-8"}, {"LANG", "C"}}, true},
        {{{"LC_ALL", ""}, {"LANG", "xx_YY.UTF-8"}}, true},
        {{}, false},
        {{{"LANG", "C"}}, false},
        {{{"LANG", "xx_YY"}}, false},
        {{{"LANG", "xx_YY.UTF-16"}}, false},
        {{{"LANG", "ja_JP.SJIS"}}, false},
        {{{"LANG", "xx_YY@UTF-8"}}, false},
        // the first one set decides, whatever the others name
        {{{"LC_ALL", "C"}, {"LANG", "xx_YY.UTF-8"}}, false},
        {{{"LC_CTYPE", "xx_YY.SJIS"}, {"LANG", "xx_YY.UTF-8"}}, false},
        {{{"LC_ALL", "xx_YY"}, {"LC_CTYPE", "xx_YY.UTF-8"}}, false},
    };
    const std::string banner = std::string("lexoconv バージョン ") + LEXOCONV_TEST_VERSION + "\n";
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& [name, value] : c.variables) shown += name + "=" + value + " ";
        testsupport::RunResult run = testsupport::runLexoconvWithLocaleVariables({"-V"}, c.variables);
        EXPECT_EQ(run.exitCode, 0) << shown;
        EXPECT_EQ(run.output, c.utf8 ? banner : testsupport::sjis(banner)) << shown;
    }
}

// A capture takes what its own thread writes, as the console would take it,
// and nothing of another thread's; shown later, it is what would have been
// shown. Captures nest: the inner one ends back in the outer.
TEST(Console, ACaptureTakesItsThreadsLinesForLater) {
    testing::internal::CaptureStdout();
    std::string outer;
    std::string inner;
    {
        platform::ConsoleCapture capture(outer);
        platform::writeSystemText("a");
        {
            platform::ConsoleCapture nested(inner);
            platform::writeUserText("b");
        }
        std::thread other([] { platform::writeSystemText("c"); });
        other.join();
        platform::writeUserText("/path");
        platform::flushConsole();
    }
    platform::writeSystemText("d");
    platform::writeUserText(outer);
    platform::flushConsole();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cda/path");
    EXPECT_EQ(outer, "a/path");
    EXPECT_EQ(inner, "b");
}

TEST(Directories, CreateRemoveAndDeleteIgnoreTheirResults) {
    TempDir dir;
    std::string sub = dir / "a";
    platform::createDirectory(sub);
    platform::createDirectory(sub);  // exists already: fine
    EXPECT_TRUE(platform::isDirectory(sub));
    testsupport::writeFileBytes(sub + "/f", "z");
    platform::removeDirectory(sub);  // not empty: stays
    EXPECT_TRUE(platform::isDirectory(sub));
    platform::deleteFile(sub + "/f");
    platform::deleteFile(sub + "/f");  // gone already: fine
    platform::removeDirectory(sub);
    EXPECT_FALSE(platform::isDirectory(sub));
}

TEST(Files, TruncateAndSize) {
    TempDir dir;
    std::string path = dir / "f";
    testsupport::writeFileBytes(path, std::string(5000, 'q'));
    platform::FileHandle file;
    ASSERT_TRUE(platform::openFile(file, path, platform::OpenMode::update));
    EXPECT_EQ(platform::fileSize(file), 5000);
    EXPECT_TRUE(platform::truncateFile(file, 2048));
    EXPECT_EQ(platform::fileSize(file), 2048);
    EXPECT_TRUE(platform::closeFile(file));
    EXPECT_FALSE(file.isOpen());
    // A directory is no file to read.
    EXPECT_FALSE(platform::openFile(file, dir.path, platform::OpenMode::read));
}

// The quota texts of cgroup v2's cpu.max and of v1's two files as read
// (each with its newline) and joined by a blank.
TEST(Processors, AQuotaAllowsItsShareRoundedUp) {
    struct Case { const char* text; unsigned processors; };
    const Case cases[] = {
        {"max 100000\n", 0},       {"-1\n 100000\n", 0},     {"150000 100000\n", 2},
        {"100000 100000\n", 1},    {"200000\n 100000\n", 2}, {"50000 100000", 1},
        {"800001 100000", 9},      {"", 0},                  {"100000", 0},
        {"max", 0},                {" 100000", 0},           {"100000 0", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::quotaProcessorCount(c.text), c.processors) << c.text;
}

// The files of a made-up cgroup tree, for the walk.
std::map<std::string, std::string> cgroupFiles;
std::string readCgroupFile(const std::string& path) {
    auto found = cgroupFiles.find(path);
    return found != cgroupFiles.end() ? found->second : "";
}

// The walk from the process's group up to its hierarchy's mount point takes
// the smallest quota on the way, in either version; inside a cgroup
// namespace the mount's root is the group itself.
TEST(Processors, TheFewestAQuotaOnTheWayUpAllows) {
    const std::string v2Mount = "30 25 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    const std::string v1Mount = "31 25 0:27 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";
    cgroupFiles = {
        {"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"},
        {"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/a/b/c/cpu.max", "500000 100000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/g/cpu.cfs_quota_us", "150000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/g/cpu.cfs_period_us", "100000\n"},
        {"/ns/cgroup/cpu.max", "100000 100000\n"},  // a namespace's own group
    };
    struct Case {
        const char* what;
        int version;
        std::string groups, mounts;
        unsigned processors;
    };
    const Case cases[] = {
        {"v2, the quota of a group above", 2, "0::/a/b/c\n", v2Mount, 3},
        {"v2, the root group, which has no quota", 2, "0::/\n", v2Mount, 0},
        {"v2, no member line", 2, "1:cpu:/a\n", v2Mount, 0},
        {"v2, no mount", 2, "0::/a/b/c\n", v1Mount, 0},
        {"v1, the cpu controller's hierarchy", 1, "4:cpu,cpuacct:/g\n0::/a\n", v1Mount + v2Mount, 2},
        {"v1, no cpu controller", 1, "4:memory:/g\n", v1Mount, 0},
        {"v2 inside a namespace rooted at the group", 2, "0::/a/b\n",
         "30 25 0:26 /a/b /ns/cgroup rw - cgroup2 cgroup2 rw\n", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::cgroupQuotaProcessors(c.version, c.groups, c.mounts, readCgroupFile), c.processors)
            << c.what;
    }
}

cpu_set_t affinityMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

// As under taskset: a process bound to some of the processors counts those,
// or fewer where a cgroup quota allows fewer.
TEST(Processors, CountsThoseOfTheAffinityMask) {
    const cpu_set_t all = affinityMask();
    const unsigned usable = platform::usableProcessorCount();
    EXPECT_GE(usable, 1u);
    EXPECT_LE(usable, static_cast<unsigned>(CPU_COUNT(&all)));

    for (int wanted : {1, 2}) {
        if (CPU_COUNT(&all) < wanted) continue;
        testsupport::RunResult child = testsupport::runInChild([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (int processor = 0, taken = 0; taken < wanted; ++processor) {
                if (CPU_ISSET(processor, &all)) {
                    CPU_SET(processor, &some);
                    ++taken;
                }
            }
            if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(100);
            _exit(static_cast<int>(platform::usableProcessorCount()));
        });
        EXPECT_EQ(child.exitCode, std::min(wanted, static_cast<int>(usable))) << wanted;
    }
}

}  // namespace
