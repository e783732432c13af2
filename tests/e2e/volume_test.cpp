// The volume through the built binary: the catalog a run leaves, and the
// faults a volume must survive. Each fault runs against a volume that holds
// two converted books; afterwards their files and catalog entries are what
// they were (or, for a run that finished, the new book is there whole),
// the next run leaves nothing behind, and the EB library opens the volume
// and finds every book's own entries.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/volume_fixture.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using namespace volumetest;

// Kills at a line of the output, or at a moment.
struct KillPoint {
    std::string name;
    std::string line;          // UTF-8; empty: at `micros`
    std::int64_t micros = 0;
};

RunResult runKilled(const std::vector<std::string>& args, const KillPoint& point) {
    testsupport::RunningLexoconv running = testsupport::startLexoconv(args);
    const std::string line = sjis(point.line);
    return testsupport::finishLexoconv(running, [&](const std::string& output, std::int64_t micros) {
        return point.line.empty() ? micros >= point.micros : output.find(line) != std::string::npos;
    });
}

// Runs a conversion into the volume and kills it at the point; says
// whether it got as far as the commit. Until the commit the volume is what
// it was but for the staging directory; from the commit on (the run ended
// with 0, or lexoconv-commit is there, or the volume changed), what the
// next run leaves must hold the new book whole.
bool runKilledCommitted(const std::vector<std::string>& args, const KillPoint& point, const TwoBookVolume& volume) {
    RunResult killed = runKilled(args, point);
    return killed.exitCode == 0 || fs::exists(volume.dest + "/" + kCommit) ||
           withoutStaging(snapshot(volume.dest)) != volume.before;
}

// Kill points through a whole conversion: the stage boundaries, a point in
// the middle of the body and of the gaiji, and moments spread over a run
// as long as one measured here.
std::vector<KillPoint> killPoints(const std::vector<std::string>& args, bool links,
                                  const std::vector<KillPoint>& more = {}) {
    std::vector<KillPoint> points = more;
    points.insert(points.end(), {
        {"title", "書籍名: "},
        {"index converted", "索引を変換中... 100%終了"},
        {"half the body", "本文を変換中... 50%終了"},
        {"body converted", "本文を変換中... 100%終了 ("},
        {"index finished", "索引を更新中... 100%終了"},
        {"candidate list copied", "候補リストを更新中... 100%終了"},
        {"half the gaiji", "外字を変換中... 50%終了"},
        {"gaiji done", "外字を変換中... 100%終了"},
    });
    if (links) points.push_back({"links resolved", "リンクを更新中... 100%終了"});
    TempDir scratch;
    std::vector<std::string> timed = args;
    timed.back() = scratch.path;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testsupport::runLexoconv(timed).exitCode, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 random(20261225);
    for (int k = 0; k < 6; ++k) {
        points.push_back({"moment " + std::to_string(k), "", static_cast<std::int64_t>(random() % (whole.count() + 1))});
    }
    return points;
}

// ---- The catalog a run leaves ----------------------------------------------------------------


TEST(VolumeCatalog, ConversionsAddReplaceAndStartAfresh) {
    TempDir dir;
    const std::string dest = dir / "volume";
    testsupport::makeDirectories(dest);
    RunResult first = testsupport::runLexoconv(convertArgs(37, sourceOf(37, 20), dest));
    ASSERT_EQ(first.exitCode, 0) << first.output;
    std::string catalog = catalogOf(dest);
    ASSERT_EQ(catalog.size(), 2048u);
    // A catalog the program creates: one book, version 1, twelve zeros.
    const std::string newHeader = std::string("\x00\x01\x00\x01", 4) + std::string(12, '\0');
    EXPECT_EQ(catalog.substr(0, 16), newHeader);
    EXPECT_EQ(nameIn(catalog, 0), "VODIRI37");
    EXPECT_EQ(catalog.substr(16 + 100, 64), "GAI16F00GAI24F00GAI30F00GAI48F00GAI16H00GAI24H00GAI30H00GAI48H00");

    ASSERT_EQ(testsupport::runLexoconv(convertArgs(1, sourceOf(1, 20), dest)).exitCode, 0);
    catalog = catalogOf(dest);
    EXPECT_EQ(countOf(catalog), 2);
    EXPECT_EQ(nameIn(catalog, 1), "VODIRI01");

    // A replacement keeps the book's slot, and what the user kept in the
    // book's directory stays there.
    testsupport::writeFileBytes(dest + "/VODIRI37/notes.txt", "mine");
    testsupport::writeFileBytes(dest + "/VODIRI37/GAIJI/README", "mine too");
    ASSERT_EQ(testsupport::runLexoconv(convertArgs(37, sourceOf(37, 20, 1), dest)).exitCode, 0);
    EXPECT_EQ(catalogOf(dest), catalog);
    EXPECT_EQ(testsupport::readFileBytes(dest + "/VODIRI37/notes.txt"), "mine");
    EXPECT_EQ(testsupport::readFileBytes(dest + "/VODIRI37/GAIJI/README"), "mine too");
    expectReadable(dest, {{37, 20, 1}, {1, 20}});

    // -C starts a new catalog whatever the old header held (here another
    // tool's version and reserved bytes).
    catalog = catalogOf(dest);
    catalog.replace(2, 14, std::string(14, '\x07'));
    testsupport::writeFileBytes(dest + "/CATALOGS", catalog);
    ASSERT_EQ(testsupport::runLexoconv(convertArgs(24, sourceOf(24, 20), dest, {"-C"})).exitCode, 0);
    catalog = catalogOf(dest);
    EXPECT_EQ(catalog.substr(0, 16), newHeader);
    EXPECT_EQ(nameIn(catalog, 0), "VODIRI24");
    EXPECT_FALSE(leftovers(dest));
}

TEST(VolumeCatalog, DeletionRewritesTheCatalogThenRemovesTheFiles) {
    TwoBookVolume volume;
    const std::string dest = volume.dest;
    testsupport::writeFileBytes(dest + "/VODIRI01/GAIJI/README", "mine");
    RunResult run = testsupport::runLexoconv({"-d", "1", "/no/such/source", dest});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, sjis("書籍名: ") + "Grupo Anaya English-Spanish\n");
    const std::string catalog = catalogOf(dest);
    EXPECT_EQ(countOf(catalog), 1);
    EXPECT_EQ(nameIn(catalog, 0), "VODIRI37");
    EXPECT_FALSE(fs::exists(dest + "/VODIRI01/DATA"));
    EXPECT_FALSE(fs::exists(dest + "/VODIRI01/GAIJI/GAI16H00"));
    EXPECT_TRUE(fs::exists(dest + "/VODIRI01/GAIJI/README"));
    expectReadable(dest, {{37, kOldCount}});

    // A book the catalog does not list: its files go, the catalog stays.
    ASSERT_EQ(testsupport::runLexoconv({"-d", "1", "/no/such/source", dest}).exitCode, 0);
    EXPECT_EQ(catalogOf(dest), catalog);

    // A file that cannot be removed (here a directory where HONMON goes,
    // which no user can unlink) ends the run, the catalog already without
    // the book: the last one, so the catalog is gone.
    const std::string honmon = dest + "/VODIRI37/DATA/HONMON";
    fs::remove(honmon);
    fs::create_directories(honmon + "/inside");
    run = testsupport::runLexoconv({"-d", "37", "/no/such/source", dest});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(sjis("エラー: 変換先本文ファイル '") + honmon + sjis("' を削除できません\n")),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(dest + "/CATALOGS"));
    fs::remove_all(honmon);
    ASSERT_EQ(testsupport::runLexoconv({"-d", "37", "/no/such/source", dest}).exitCode, 0);
    EXPECT_FALSE(fs::exists(dest + "/VODIRI37"));

    // A volume that is not there holds nothing to delete.
    EXPECT_EQ(testsupport::runLexoconv({"-d", "37", "/no/such/source", dest + "/none"}).exitCode, 0);
    EXPECT_FALSE(leftovers(dest));
}

// ---- The readers' map files -----------------------------------------------------------------

TEST(VolumeMaps, FollowTheBooksThroughAdditionsAndDeletions) {
    TempDir dir;
    const std::string dest = dir / "volume";
    testsupport::makeDirectories(dest);
    // The user's own map for a position, and an EB map of another tool.
    testsupport::writeFileBytes(dest + "/afonts_3", "na122 x\n");
    testsupport::writeFileBytes(dest + "/VODIRI24.map", "hA122\tu0078\n");
    for (int number : {1, 36, 37}) {
        ASSERT_EQ(testsupport::runLexoconv(convertArgs(number, sourceOf(number, 20), dest)).exitCode, 0);
    }
    for (int number : {1, 36, 37}) EXPECT_EQ(mapOwner(dest + "/" + bookName(number) + ".map"), bookName(number));
    EXPECT_EQ(mapOwner(dest + "/afonts_0"), "VODIRI01");
    EXPECT_EQ(mapOwner(dest + "/afonts_1"), "VODIRI36");
    EXPECT_EQ(mapOwner(dest + "/afonts_2"), "VODIRI37");
    // GoldenDict's form of the EB map's entries: ɔ at 0xA122 in both.
    EXPECT_NE(testsupport::readFileBytes(dest + "/afonts_1").find("\nna122 \u0254\n"), std::string::npos);
    EXPECT_NE(testsupport::readFileBytes(dest + "/VODIRI36.map").find("\nhA122\tu0254\n"), std::string::npos);

    // The middle book goes: the last one's map moves up, its own goes.
    ASSERT_EQ(testsupport::runLexoconv({"-d", "36", "/no/such/source", dest}).exitCode, 0);
    EXPECT_FALSE(fs::exists(dest + "/VODIRI36.map"));
    EXPECT_EQ(mapOwner(dest + "/afonts_0"), "VODIRI01");
    EXPECT_EQ(mapOwner(dest + "/afonts_1"), "VODIRI37");
    EXPECT_FALSE(fs::exists(dest + "/afonts_2"));

    // A failed run leaves the maps as they were.
    const Snapshot before = snapshot(dest);
    EXPECT_EQ(testsupport::runLexoconv({"24", "/no/such/source", dest}).exitCode, 1);
    EXPECT_EQ(snapshot(dest), before);

    // A run under -C starts a catalog of one book: the others' GoldenDict
    // maps go (their EB maps stay with their directories).
    ASSERT_EQ(testsupport::runLexoconv(convertArgs(37, sourceOf(37, 20), dest, {"-C"})).exitCode, 0);
    EXPECT_EQ(mapOwner(dest + "/afonts_0"), "VODIRI37");
    EXPECT_FALSE(fs::exists(dest + "/afonts_1"));
    EXPECT_TRUE(fs::exists(dest + "/VODIRI01.map"));

    // What lexoconv did not write stays as it was, book 24 converted or not,
    // and a line says so; the book's GoldenDict map is made from its own
    // character map all the same.
    RunResult run = testsupport::runLexoconv(convertArgs(24, sourceOf(24, 20), dest));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(sjis("注意: 変換先外字対応表ファイル '") + dest + "/VODIRI24.map" +
                              sjis("' は lexoconv が書いたものではないので、そのままにします\n")),
              std::string::npos)
        << run.output;
    EXPECT_EQ(testsupport::readFileBytes(dest + "/afonts_3"), "na122 x\n");
    EXPECT_EQ(testsupport::readFileBytes(dest + "/VODIRI24.map"), "hA122\tu0078\n");
    const std::string mapOf24 = testsupport::readFileBytes(dest + "/afonts_1");
    EXPECT_EQ(mapOwner(dest + "/afonts_1"), "VODIRI24");

    // When 24 moves up a position its GoldenDict map goes with it, though
    // no EB map of ours stands behind it.
    ASSERT_EQ(testsupport::runLexoconv({"-d", "37", "/no/such/source", dest}).exitCode, 0);
    EXPECT_EQ(testsupport::readFileBytes(dest + "/afonts_0"), mapOf24);
    EXPECT_FALSE(fs::exists(dest + "/afonts_1"));
    EXPECT_EQ(testsupport::readFileBytes(dest + "/afonts_3"), "na122 x\n");
    EXPECT_FALSE(leftovers(dest));
}

// A GoldenDict map that an earlier version left cut short while writing it
// (nothing, or a beginning of the marker line) is made again by the next
// run of any kind; one of the user's stays.
TEST(VolumeMaps, AMapCutShortIsMadeAgain) {
    for (const char* cut : {"", "# lexoconv charac", "# lexoconv character map of VODI"}) {
        SCOPED_TRACE(cut);
        TwoBookVolume volume;
        const std::string made = testsupport::readFileBytes(volume.dest + "/afonts_1");
        testsupport::writeFileBytes(volume.dest + "/afonts_1", cut);
        testsupport::writeFileBytes(volume.dest + "/afonts_0", "na122 mine\n");
        ASSERT_EQ(testsupport::runLexoconv({"-d", "5", "/no/such/source", volume.dest}).exitCode, 0);
        EXPECT_EQ(testsupport::readFileBytes(volume.dest + "/afonts_1"), made);
        EXPECT_EQ(testsupport::readFileBytes(volume.dest + "/afonts_0"), "na122 mine\n");
    }
}

// ---- Faults ----------------------------------------------------------------------------------

// A run killed at every stage boundary and at moments in between, for a new
// book, for the replacement of one (under -l) and for a whole disc that
// replaces one book and adds two (its books' own lines, the last book's
// title and moments spread over the whole run): the old books are
// untouched, the new ones are not listed (or, when the kill came after the
// commit, all there whole), and the next run leaves nothing behind.
TEST(VolumeFaults, ARunKilledAnywhereChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;         // the destination last
        std::vector<Expected> afterCommit;     // the books once it committed
        bool links;
        std::vector<KillPoint> more = {};      // kill points of its own
    };
    const Case cases[] = {
        {"a new book", convertArgs(36, sourceOf(36, kNewCount), "DEST"),
         {{1, kOldCount}, {37, kOldCount}, {36, kNewCount}}, false},
        {"a replacement", convertArgs(37, sourceOf(37, kNewCount, 1), "DEST", {"-l"}),
         {{1, kOldCount}, {37, kNewCount, 1}}, true},
        {"a whole disc", convertArgs("all", discOf({3, 36, 37}, kNewCount, 1), "DEST", {"-l"}),
         {{1, kOldCount}, {37, kNewCount, 1}, {3, kNewCount, 1}, {36, kNewCount, 1}}, true,
         {{"the second book's title", "書籍名: 研究社 新英和中辞典"}, {"the last book's title", "書籍名: 研究社 新和英中辞典"}}},
    };
    for (const Case& c : cases) {
        for (const KillPoint& point : killPoints(c.args, c.links, c.more)) {
            SCOPED_TRACE(std::string(c.name) + ", " + point.name);
            TwoBookVolume volume;
            std::vector<std::string> run = c.args;
            run.back() = volume.dest;
            const bool committed = runKilledCommitted(run, point, volume);
            // The next run (a deletion of a book the volume does not hold)
            // clears what the killed one left.
            ASSERT_EQ(testsupport::runLexoconv({"-d", "5", "/no/such/source", volume.dest}).exitCode, 0);
            EXPECT_FALSE(leftovers(volume.dest));
            if (committed) {
                const Snapshot now = snapshot(volume.dest);
                EXPECT_EQ(bookPart(now, "VODIRI01"), bookPart(volume.before, "VODIRI01"));
                expectReadable(volume.dest, c.afterCommit);
            } else {
                EXPECT_EQ(snapshot(volume.dest), volume.before);
                expectReadable(volume.dest, {{1, kOldCount}, {37, kOldCount}});
            }
        }
    }
}

// A deletion killed at moments: the next run of any kind (here the deletion
// of a book the volume does not hold) leaves the volume as it was or
// without the book, and nothing else behind; the deletion run again ends it.
TEST(VolumeFaults, ADeletionKilledAnywhereIsFinishedByTheNextRun) {
    const std::vector<std::string> args = {"-d", "1", "/no/such/source", "DEST"};
    for (std::int64_t micros : {0, 200, 500, 1000, 1500, 2000, 3000, 5000}) {
        SCOPED_TRACE(micros);
        TwoBookVolume volume;
        std::vector<std::string> run = args;
        run.back() = volume.dest;
        RunResult killed = runKilled(run, {"", "", micros});
        ASSERT_EQ(testsupport::runLexoconv({"-d", "5", "/no/such/source", volume.dest}).exitCode, 0);
        EXPECT_FALSE(leftovers(volume.dest));
        if (countOf(catalogOf(volume.dest)) == 2) {
            EXPECT_EQ(snapshot(volume.dest), volume.before) << killed.exitCode;
        } else {
            EXPECT_EQ(countOf(catalogOf(volume.dest)), 1);
            EXPECT_FALSE(fs::exists(volume.dest + "/VODIRI01"));
            expectReadable(volume.dest, {{37, kOldCount}});
        }
        ASSERT_EQ(testsupport::runLexoconv(run).exitCode, 0);
        EXPECT_FALSE(fs::exists(volume.dest + "/VODIRI01"));
        EXPECT_FALSE(leftovers(volume.dest));
        expectReadable(volume.dest, {{37, kOldCount}});
    }
}

// Two conversions started together never mix: both finish, one after the
// other, and each book's index leads to its own entries.
TEST(VolumeFaults, TwoRunsStartedTogetherNeverMix) {
    const Source& a = sourceOf(36, 2000);
    const Source& b = sourceOf(3, 2000);
    const std::string waiting = sjis("変換先を使用中の別の処理の終了を待っています...\n");
    int waited = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TwoBookVolume volume;
        testsupport::RunningLexoconv first = testsupport::startLexoconv(convertArgs(36, a, volume.dest));
        testsupport::RunningLexoconv second = testsupport::startLexoconv(convertArgs(3, b, volume.dest));
        RunResult one = testsupport::finishLexoconv(first);
        RunResult two = testsupport::finishLexoconv(second);
        ASSERT_EQ(one.exitCode, 0) << one.output;
        ASSERT_EQ(two.exitCode, 0) << two.output;
        volume.expectOldBooksKept();
        EXPECT_FALSE(leftovers(volume.dest));
        const std::string catalog = catalogOf(volume.dest);
        ASSERT_EQ(countOf(catalog), 4);
        // In the order the runs got the volume.
        const bool threeFirst = nameIn(catalog, 2) == "VODIRI03";
        const Expected last[2] = {{threeFirst ? 3 : 36, 2000}, {threeFirst ? 36 : 3, 2000}};
        expectReadable(volume.dest, {{1, kOldCount}, {37, kOldCount}, last[0], last[1]});
        // A run that waited said so, once, before it read the catalog.
        const std::string& later = threeFirst ? one.output : two.output;
        EXPECT_EQ((threeFirst ? two.output : one.output).find(waiting), std::string::npos);
        const std::size_t at = later.find(waiting);
        if (at != std::string::npos) {
            ++waited;
            EXPECT_EQ(later.find(waiting, at + 1), std::string::npos);
        }
    }
    // The runs did overlap: the test met the lock.
    EXPECT_GT(waited, 0);
}

// Sources and catalogs that cannot be what they claim: refused with a
// message, the volume as it was.
TEST(VolumeFaults, WhatCannotBeReadIsRefusedAndTheVolumeStays) {
    struct Case {
        const char* name;
        std::function<void(const std::string& dest, const std::string& source)> damage;
        std::string message;  // UTF-8, after the destination or source path
        bool inSource;        // the path is the source body's
    };
    const Case cases[] = {
        {"garbage catalog",
         [](const std::string& dest, const std::string&) {
             std::string junk(4096, '\0');
             for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 7919 % 251);
             testsupport::writeFileBytes(dest + "/CATALOGS", junk);
         },
         "CATALOGS' が壊れています (-C で新しく作り直せます)\n", false},
        {"oversized catalog",
         [](const std::string& dest, const std::string&) {
             std::string big = catalogOf(dest);
             big.resize(6 << 20, '\0');
             testsupport::writeFileBytes(dest + "/CATALOGS", big);
         },
         "CATALOGS' が壊れています (-C で新しく作り直せます)\n", false},
        {"a FIFO for the body",
         [](const std::string&, const std::string& body) {
             fs::remove(body);
             ASSERT_EQ(::mkfifo(body.c_str(), 0644), 0);
         },
         "' を開けません\n", true},
        {"a directory for the body",
         [](const std::string&, const std::string& body) {
             fs::remove(body);
             fs::create_directory(body);
         },
         "' を開けません\n", true},
        {"an empty body", [](const std::string&, const std::string& body) { testsupport::writeFileBytes(body, ""); },
         "' に項目がありません\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoBookVolume volume;
        TempDir copy;
        fs::copy(sourceOf(36, 50).path, copy.path, fs::copy_options::recursive);
        const std::string body = copy / "kendata/vodiri36.dat";
        c.damage(volume.dest, body);
        const Snapshot damaged = snapshot(volume.dest);
        testsupport::RunningLexoconv running = testsupport::startLexoconv({"36", copy.path, volume.dest});
        RunResult run = testsupport::finishLexoconv(running, {}, 20);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const std::string path = c.inSource ? body : volume.dest + "/";
        EXPECT_NE(run.output.find("'" + path + sjis(c.message)), std::string::npos) << run.output;
        EXPECT_EQ(snapshot(volume.dest), damaged);
    }
    // A catalog cut short of the books its header counts would lose them
    // from the volume unseen: at any length below its last entry it is
    // damaged (the message suggests -C) and the volume stays as it is.
    for (std::size_t length : {std::size_t{0}, std::size_t{16}, std::size_t{100}, std::size_t{16 + 164 + 100}}) {
        SCOPED_TRACE(length);
        TwoBookVolume cut;
        testsupport::writeFileBytes(cut.dest + "/CATALOGS", catalogOf(cut.dest).substr(0, length));
        const Snapshot damaged = snapshot(cut.dest);
        const RunResult run = testsupport::runLexoconv(convertArgs(36, sourceOf(36, 50), cut.dest));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.output.find(sjis("エラー: 変換先カタログファイル '") + cut.dest + "/CATALOGS" +
                                  sjis("' が壊れています (-C で新しく作り直せます)\n")),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(snapshot(cut.dest), damaged);
    }
}

// A commit cut short at each of its steps is finished by the next run.
TEST(VolumeFaults, TheNextRunFinishesACommitCutShort) {
    // What a finished replacement of book 37 looks like, for the pieces.
    TwoBookVolume finished;
    ASSERT_EQ(testsupport::runLexoconv(convertArgs(37, sourceOf(37, 40, 2), finished.dest)).exitCode, 0);
    const std::string newCatalog = catalogOf(finished.dest);

    struct Step {
        const char* name;
        bool oldAside;    // the old book moved into replaced/
        bool newIn;       // the new book moved into the root
        bool catalogIn;   // CATALOGS.new renamed over CATALOGS
    };
    const Step steps[] = {
        {"committed, nothing moved", false, false, false},
        {"the old book aside", true, false, false},
        {"the new book in", true, true, false},
        {"the catalog in", true, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        TwoBookVolume volume;
        const std::string commit = volume.dest + "/" + kCommit;
        fs::create_directories(commit + "/replaced");
        if (step.oldAside) fs::rename(volume.dest + "/VODIRI37", commit + "/replaced/VODIRI37");
        fs::copy(finished.dest + "/VODIRI37", step.newIn ? volume.dest + "/VODIRI37" : commit + "/VODIRI37",
                 fs::copy_options::recursive);
        testsupport::writeFileBytes(step.catalogIn ? volume.dest + "/CATALOGS" : commit + "/CATALOGS.new", newCatalog);
        ASSERT_EQ(testsupport::runLexoconv({"-d", "5", "/no/such/source", volume.dest}).exitCode, 0);
        EXPECT_FALSE(leftovers(volume.dest));
        EXPECT_EQ(catalogOf(volume.dest), newCatalog);
        expectReadable(volume.dest, {{1, kOldCount}, {37, 40, 2}});
        EXPECT_EQ(bookPart(snapshot(volume.dest), "VODIRI37"), bookPart(snapshot(finished.dest), "VODIRI37"));
    }
}

}  // namespace
