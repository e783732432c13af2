#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <set>
#include <thread>

#include "support/run_binary.h"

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

cpu_set_t callingThreadMask() {
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    return set;
}

// A plan gives different processors among those allowed, the calling
// thread's first, or nothing when there are too few; the threads run where
// they were put, and the calling thread gets its mask back.
TEST(ThreadPlacement, BindsThreadsToProcessorsOfTheirOwn) {
    const cpu_set_t before = callingThreadMask();
    const int allowed = CPU_COUNT(&before);
    EXPECT_TRUE(platform::planThreadPlacement(static_cast<std::size_t>(allowed) + 1).processors.empty());
    if (allowed < 2) GTEST_SKIP() << "one processor";

    platform::ThreadPlacement plan = platform::planThreadPlacement(2);
    ASSERT_EQ(plan.processors.size(), 2u);
    EXPECT_NE(plan.processors[0], plan.processors[1]);
    for (int processor : plan.processors) EXPECT_TRUE(CPU_ISSET(processor, &before));
    std::set<int> all(plan.allowed.begin(), plan.allowed.end());
    EXPECT_EQ(static_cast<int>(all.size()), allowed);

    platform::placeCallingThread(plan);
    EXPECT_EQ(sched_getcpu(), plan.processors[0]);
    int ranOn = -1;
    std::thread thread([&ranOn] {
        // Placed once it started; the first look may come before that.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ranOn = sched_getcpu();
    });
    platform::placeThread(plan, thread);
    thread.join();
    EXPECT_EQ(ranOn, plan.processors[1]);
    platform::releaseCallingThread(plan);
    cpu_set_t after = callingThreadMask();
    EXPECT_TRUE(CPU_EQUAL(&after, &before));
}

}  // namespace
