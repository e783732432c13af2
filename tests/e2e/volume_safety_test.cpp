// What a run does with names planted in the volume and with system calls
// that fail under it. Links planted where the run works, pointing at a
// victim directory outside the volume, never lead a write, a rename or a
// removal there: the run does its work inside the volume or is refused
// with its message. A single system call made to fail (or the process
// killed there), at every moment of a run, ends with the old volume or the
// new one, at once or after the next run of any kind; never with exit 0
// over a lost book, and never stuck. The faults come from the library of
// support/fault_injection.cpp, preloaded into the binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string_view>
#include <functional>
#include <string>
#include <vector>

#include "e2e/volume_fixture.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using namespace volumetest;

constexpr int kRunCount = 40;  // entries of the book a case converts

// What a case runs against the two-book volume, and what the volume holds
// once it has done so.
struct RunKind {
    const char* name;
    std::vector<std::string> args;  // the destination last, as "DEST"
    std::vector<Expected> after;    // the books, in catalog order
    const char* untouched;          // a book the run leaves as it was
    bool exchanges;                 // swaps two directories in one step
    bool writesGoldenDictMaps;      // changes an afonts file
    std::string faultsFirst = {};   // faults every case of the kind adds
    const char* book = "VODIRI01";  // the book whose HONMON the run writes first (or deletes)
    bool set = false;               // converts several books: each ends old or new
    // The catalog lists only whole books at every moment, a kill included,
    // before any next run has mended anything (deletions, a new catalog).
    bool wholeRightAfter = false;
    bool compressed = false;        // writes the book files as .ebz (-z)
};

std::vector<RunKind> runKinds() {
    return {
        {"add", convertArgs(36, sourceOf(36, kRunCount), "DEST"),
         {{1, kOldCount}, {37, kOldCount}, {36, kRunCount}}, "VODIRI37", false, true, "", "VODIRI36"},
        {"replace", convertArgs(1, sourceOf(1, kRunCount, 1), "DEST"), {{1, kRunCount, 1}, {37, kOldCount}},
         "VODIRI37", true, false},
        // Where the system cannot swap two names in one step.
        {"replace by two renames", convertArgs(1, sourceOf(1, kRunCount, 1), "DEST"),
         {{1, kRunCount, 1}, {37, kOldCount}}, "VODIRI37", false, false, "exchange::*:EINVAL;"},
        {"delete", {"-d", "1", "/no/such/source", "DEST"}, {{37, kOldCount}}, "VODIRI37", false, true, "", "VODIRI01",
         false, true},
        {"delete all", {"-d", "all", "/no/such/source", "DEST"}, {}, "VODIRI05", false, false, "", "VODIRI01", false,
         true},
        {"add and replace from a whole disc", convertArgs("all", discOf({1, 36}, kRunCount, 1), "DEST"),
         {{1, kRunCount, 1}, {37, kOldCount}, {36, kRunCount, 1}}, "VODIRI37", true, true, "", "VODIRI01", true},
        // -C: the new catalog lists the run's books alone; 37 stays, unlisted.
        {"a new catalog from a whole disc", convertArgs("all", discOf({1, 36}, kRunCount, 1), "DEST", {"-C"}),
         {{1, kRunCount, 1}, {36, kRunCount, 1}}, "VODIRI37", true, true, "", "VODIRI01", true, true},
        // The plain book replaced by its compressed form, alone and in a set.
        {"replace by the compressed form", convertArgs(1, sourceOf(1, kRunCount, 1), "DEST", {"-z"}),
         {{1, kRunCount, 1}, {37, kOldCount}}, "VODIRI37", true, false, "", "VODIRI01", false, false, true},
        {"add and replace compressed from a whole disc",
         convertArgs("all", discOf({1, 36}, kRunCount, 1), "DEST", {"-z"}),
         {{1, kRunCount, 1}, {37, kOldCount}, {36, kRunCount, 1}}, "VODIRI37", true, true, "", "VODIRI01", true, false,
         true},
    };
}

// A kind's name as a test's name: letters, digits and underscores.
std::string testName(const std::string& text) {
    std::string name;
    for (char c : text) {
        const bool letter = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (letter || (!name.empty() && name.back() != '_')) name += letter ? c : '_';
    }
    return name;
}

std::vector<std::string> withDest(std::vector<std::string> args, const std::string& dest) {
    args.back() = dest;
    return args;
}

// Every book of the catalog has its GoldenDict map at its position, and no
// map of ours stands beyond the last.
void expectGoldenDictMaps(const std::string& dest) {
    const std::string catalog = catalogOf(dest);
    const int count = catalog.size() >= 2 ? countOf(catalog) : 0;
    for (int n = 0; n < count; ++n) {
        EXPECT_EQ(mapOwner(dest + "/afonts_" + std::to_string(n)), nameIn(catalog, n)) << "afonts_" << n;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/afonts_" + std::to_string(count))));
}

// ---- Planted links --------------------------------------------------------------------

// A directory outside the volume that a planted link points at (or into).
struct Victim {
    TempDir dir;
    std::string root = dir / "victim";
    Snapshot before;
    Victim() {
        testsupport::makeDirectories(root + "/DATA");
        testsupport::makeDirectories(root + "/GAIJI");
        testsupport::makeDirectories(root + "/VODIRI37/DATA");
        testsupport::makeDirectories(root + "/replaced/VODIRI01");
        testsupport::writeFileBytes(root + "/DATA/HONMON", "the victim's HONMON");
        testsupport::writeFileBytes(root + "/GAIJI/GAI16H00", "the victim's font");
        testsupport::writeFileBytes(root + "/VODIRI37/DATA/HONMON", "the victim's other HONMON");
        testsupport::writeFileBytes(root + "/VODIRI36.map", "# lexoconv character map of VODIRI36\n");
        testsupport::writeFileBytes(root + "/notes", "the victim's notes");
        // A file with lexoconv's marker line: taken for ours, it would be rewritten.
        testsupport::writeFileBytes(root + "/marked", "# lexoconv character map of VODIRI01\nna121 x\n");
        before = snapshot(dir.path);
    }
};

// Where a link points: a directory, a file, nothing.
struct LinkKind {
    const char* name;
    const char* target;  // below the victim's root
};
constexpr LinkKind kLinkKinds[] = {{"to a directory", ""}, {"to a file", "/marked"}, {"to nothing", "/none"}};

// A planted name: made before the run (`planted`, below the volume, after
// `prepare`), or by a fault at the moment the run makes its directory
// (`fault`, TARGET standing for the link's target, BOOK for the run's book
// directory).
struct Plant {
    const char* name;
    std::function<void(const std::string& dest)> prepare;
    std::string planted;
    std::string fault;
    bool refused;  // a run refuses it (otherwise it does its work)
};

std::vector<Plant> plants() {
    auto commitDir = [](const std::string& dest) { fs::create_directory(dest + "/" + kCommit); };
    auto stagingDir = [](const std::string& dest) { fs::create_directory(dest + "/" + kStaging); };
    auto nothing = [](const std::string&) {};
    auto without = [](const std::string& name) {
        return [name](const std::string& dest) { fs::remove_all(dest + "/" + name); };
    };
    return {
        {"the commit directory", nothing, kCommit, "", true},
        {"replaced/ in a commit", commitDir, std::string(kCommit) + "/replaced", "", true},
        {"a book in a commit", commitDir, std::string(kCommit) + "/VODIRI37", "", true},
        {"the catalog in a commit", commitDir, std::string(kCommit) + "/CATALOGS.new", "", true},
        {"the staging directory", nothing, kStaging, "", true},
        {"a book in a staging directory left behind", stagingDir, std::string(kStaging) + "/VODIRI36", "", false},
        {"the staging directory swapped after its mkdir", nothing, "", "create:lexoconv-staging:1:swap=TARGET", true},
        {"a book planted in the staging directory", nothing, "", "create:lexoconv-staging:1:plant=BOOK=TARGET", true},
        {"the work file planted in the staging directory", nothing, "",
         "create:lexoconv-staging:1:plant=index.tmp=TARGET", true},
        {"a book directory", without("VODIRI01"), "VODIRI01", "", false},
        {"a directory in a book directory", without("VODIRI01/DATA"), "VODIRI01/DATA", "", false},
        {"a book's EB map", without("VODIRI01.map"), "VODIRI01.map", "", false},
        {"a GoldenDict map", without("afonts_0"), "afonts_0", "", false},
        {"the lock file", without("lexoconv.lock"), "lexoconv.lock", "", true},
        {"the map's fresh file", nothing, kMapFresh, "", false},
    };
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
    return text;
}

// The run's own books: there whole for a conversion, gone for a deletion.
void expectWorkDone(const std::string& dest, const RunKind& kind) {
    const std::string catalog = catalogOf(dest);
    ASSERT_EQ(countOf(catalog), static_cast<int>(kind.after.size()));
    for (std::size_t b = 0; b < kind.after.size(); ++b) EXPECT_EQ(nameIn(catalog, static_cast<int>(b)), bookName(kind.after[b].number));
    const std::string honmon = dest + "/" + kind.book + "/DATA/HONMON";
    if (kind.args[0] == "-d") {
        EXPECT_FALSE(fs::exists(fs::symlink_status(honmon)));
    } else {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(honmon + (kind.compressed ? ".ebz" : ""))));
        EXPECT_EQ(fs::exists(fs::symlink_status(honmon)), !kind.compressed);
    }
}

// One test a run kind (but the replacement by two renames, which walks as
// the replacement does).
class VolumeLinks : public testing::TestWithParam<std::size_t> {};

TEST_P(VolumeLinks, NoPlantedLinkLeadsOutsideTheVolume) {
    const RunKind kind = runKinds()[GetParam()];
    for (const Plant& plant : plants()) {
        for (const LinkKind& link : kLinkKinds) {
            SCOPED_TRACE(std::string(kind.name) + ", " + plant.name + ", " + link.name);
            TwoBookVolume volume;
            Victim victim;
            const std::string target = victim.root + link.target;
            const std::string book = kind.book;
            plant.prepare(volume.dest);
            if (!plant.planted.empty()) fs::create_symlink(target, volume.dest + "/" + plant.planted);
            const Snapshot planted = snapshot(volume.dest);
            const std::vector<std::string> args = withDest(kind.args, volume.dest);
            const std::string fault = replaced(replaced(plant.fault, "TARGET", target), "BOOK", book);
            const RunResult run = fault.empty() ? testsupport::runLexoconv(args)
                                                : testsupport::runLexoconvWithFaults(args, fault).run;
            EXPECT_EQ(snapshot(victim.dir.path), victim.before) << run.output;
            if (plant.refused) {
                EXPECT_EQ(run.exitCode, 1) << run.output;
                EXPECT_NE(run.output.find(sjis("エラー: ")), std::string::npos) << run.output;
                EXPECT_NE(run.output.find("'" + volume.dest + "/"), std::string::npos) << run.output;
                if (fault.empty()) {
                    EXPECT_EQ(snapshot(volume.dest), planted);
                }
            } else {
                ASSERT_EQ(run.exitCode, 0) << run.output;
                expectWorkDone(volume.dest, kind);
                EXPECT_FALSE(leftovers(volume.dest));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, VolumeLinks, testing::Values(0, 1, 3, 5, 7),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             return testName(runKinds()[info.param].name);
                         });

// The lines a run says about what it leaves as it is or replaces as a link.
TEST(VolumeLinkLines, WhatIsLeftOrReplacedAsALinkIsSaid) {
    struct Case {
        const char* planted;
        std::vector<std::string> args;
        const char* line;  // UTF-8, after the planted path
    };
    const Case cases[] = {
        {"VODIRI01", convertArgs(1, sourceOf(1, kRunCount, 1), "DEST"), "' はリンクなので、リンクだけを置き換えます\n"},
        {"VODIRI01", {"-d", "1", "/no/such/source", "DEST"}, "' はリンクなので、リンクだけを取り除きます\n"},
        {"VODIRI01.map", convertArgs(1, sourceOf(1, kRunCount, 1), "DEST"),
         "' は lexoconv が書いたものではないので、そのままにします\n"},
        {"afonts_1", convertArgs(36, sourceOf(36, kRunCount), "DEST"),
         "' は lexoconv が書いたものではないので、そのままにします\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.planted) + " " + c.args[0]);
        TwoBookVolume volume;
        Victim victim;
        const std::string path = volume.dest + "/" + c.planted;
        fs::remove_all(path);
        fs::create_symlink(victim.root, path);
        const RunResult run = testsupport::runLexoconv(withDest(c.args, volume.dest));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const std::string line = path + sjis(c.line);
        const std::size_t at = run.output.find(line);
        EXPECT_NE(at, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(line, at + 1), std::string::npos) << "said twice: " << run.output;
        EXPECT_EQ(snapshot(victim.dir.path), victim.before);
    }
}

// A name the run staged, swapped for a link by another writer after the run
// wrote it and before the commit puts it in, is never committed: the run
// stops at it with a line that names it, and no link takes a place in the
// volume.
TEST(VolumeLinkSwaps, ANameSwappedBeforeTheCommitIsNeverCommitted) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "DEST" for the destination
        std::string fault;              // DEST and VICTIM stand for their paths
        std::string refused;            // the path the line names, below DEST
        std::string inVolume;           // where a link must not stand, below DEST
    };
    const Case cases[] = {
        {"a book's DATA directory", convertArgs(36, sourceOf(36, kRunCount), "DEST"),
         "create:CATALOGS.new:1:relink=DEST/lexoconv-staging/VODIRI36/DATA=VICTIM/DATA",
         "/lexoconv-commit/VODIRI36/DATA", "/VODIRI36/DATA"},
        {"the staged catalog", convertArgs(36, sourceOf(36, kRunCount), "DEST"),
         "rename:VODIRI36:1:relink=DEST/lexoconv-commit/CATALOGS.new=VICTIM/notes",
         "/lexoconv-commit/CATALOGS.new", "/CATALOGS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoBookVolume volume;
        Victim victim;
        auto placed = [&](std::string text) {
            for (const auto& [from, to] : {std::pair<std::string, std::string>{"DEST", volume.dest},
                                           std::pair<std::string, std::string>{"VICTIM", victim.root}}) {
                for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
            }
            return text;
        };
        const testsupport::FaultedRun run =
            testsupport::runLexoconvWithFaults(withDest(c.args, volume.dest), placed(c.fault));
        ASSERT_TRUE(run.fired);
        EXPECT_EQ(run.run.exitCode, 1) << run.run.output;
        EXPECT_NE(run.run.output.find(sjis("エラー: 変換用一時フォルダ '") + volume.dest + c.refused + "'"),
                  std::string::npos)
            << run.run.output;
        EXPECT_FALSE(fs::is_symlink(volume.dest + c.inVolume));
        EXPECT_EQ(snapshot(victim.dir.path), victim.before);
    }
}

// ---- Injected faults ------------------------------------------------------------------

// A call made to fail, or the process killed there, at each of its moments.
struct Fault {
    const char* call;
    const char* name;
    const char* action;
};
constexpr Fault kFaults[] = {
    {"create", "", "ENOSPC"},          {"create", "", "kill"},         {"rename", "", "EXDEV"},
    {"rename", "", "kill"},            {"exchange", "", "EXDEV"},      {"exchange", "", "kill"},
    {"remove", "", "EIO"},             {"remove", "", "kill"},         {"open", kCommit, "EMFILE"},
    {"open", "replaced", "EMFILE"},    {"open", "CATALOGS", "EIO"},    {"open", "afonts_", "EIO"},
    {"open", ".map", "EIO"},           {"list", "", "EIO"},            {"write", kMapFresh, "ENOSPC"},
    {"write", kMapFresh, "kill"},
    // The writes of a compressed book file and of its work file.
    {"write", ".ebz", "ENOSPC"},       {"write", ".ebz", "kill"},
};

// The books the catalog lists, in its order.
std::vector<std::string> listedBooks(const std::string& dest) {
    std::vector<std::string> names;
    if (!fs::exists(dest + "/CATALOGS")) return names;
    const std::string catalog = catalogOf(dest);
    for (int k = 0; k < countOf(catalog); ++k) names.push_back(nameIn(catalog, k));
    return names;
}

// Every book the catalog lists is whole: as the volume held it, or the new
// edition the run makes, found by the EB library through its own index.
void expectListedBooksWhole(const TwoBookVolume& volume, const RunKind& kind) {
    const Snapshot now = snapshot(volume.dest);
    // The mark a commit puts on an old copy before it swaps the copies is no
    // part of the book.
    auto asRead = [](Snapshot part) {
        std::erase_if(part, [](const auto& file) { return file.first.ends_with("/lexoconv-old-copy"); });
        return part;
    };
    std::vector<Expected> books;
    for (const std::string& name : listedBooks(volume.dest)) {
        const Snapshot before = bookPart(volume.before, name);
        if (!before.empty() && asRead(bookPart(now, name)) == before) {
            books.push_back({std::stoi(name.substr(6)), kOldCount});
            continue;
        }
        const auto edition = std::find_if(kind.after.begin(), kind.after.end(),
                                          [&](const Expected& book) { return bookName(book.number) == name; });
        ASSERT_NE(edition, kind.after.end()) << name << " is neither as it was nor the run's";
        books.push_back(*edition);
    }
    if (!books.empty()) expectReadable(volume.dest, books);
}

// For a run over several books, each of them old or new, and the catalog
// the old one or the run's, in the run's order (a book that failed left
// out): no book the volume held is lost but as the run asks (-C lists the
// run's books alone).
void expectEachBookOldOrNew(const TwoBookVolume& volume, const RunKind& kind) {
    expectListedBooksWhole(volume, kind);
    const std::vector<std::string> listed = listedBooks(volume.dest);
    const std::vector<std::string> held = {"VODIRI01", "VODIRI37"};
    if (listed == held) return;
    std::vector<std::string> after;
    for (const Expected& book : kind.after) after.push_back(bookName(book.number));
    auto next = after.begin();
    for (const std::string& name : listed) {
        next = std::find(next, after.end(), name);
        ASSERT_NE(next, after.end()) << name << " out of the run's order";
    }
    if (std::find(kind.args.begin(), kind.args.end(), "-C") != kind.args.end()) return;
    for (const std::string& name : held) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name << " lost";
    }
}

// The volume holds exactly these books: the EB library reads them, and the
// directories of the books it held that are not among them are gone (but
// where a deletion said which file of a book it could not remove: that
// book's directory stays, unlisted, for the next -d).
void expectVolumeOf(const TwoBookVolume& volume, const RunKind& kind, bool leftoverSaid) {
    if (kind.after.empty()) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(volume.dest + "/CATALOGS")));
    } else {
        expectReadable(volume.dest, kind.after);
    }
    const bool newCatalog = std::find(kind.args.begin(), kind.args.end(), "-C") != kind.args.end();
    for (const char* name : {"VODIRI01", "VODIRI37"}) {
        const bool kept = newCatalog || std::any_of(kind.after.begin(), kind.after.end(), [&](const Expected& book) {
                              return bookName(book.number) == name;
                          });
        if (!kept && !leftoverSaid) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(volume.dest + "/" + name))) << name;
        }
    }
}

// Whether every book of the catalog has its GoldenDict map at its position,
// and no map of ours stands beyond the last.
bool goldenDictMapsRight(const std::string& dest) {
    const std::vector<std::string> listed = listedBooks(dest);
    for (std::size_t n = 0; n < listed.size(); ++n) {
        if (mapOwner(dest + "/afonts_" + std::to_string(n)) != listed[n]) return false;
    }
    return !fs::exists(fs::symlink_status(dest + "/afonts_" + std::to_string(listed.size())));
}

// After the faulted run and the next run of any kind: the old volume or the
// new one (for a set, each book old or new), whole, with its maps, and
// nothing left behind.
void expectOldOrNew(const TwoBookVolume& volume, const RunKind& kind, const RunResult& faulted) {
    EXPECT_NE(faulted.exitCode, testsupport::kSanitizerExitCode) << faulted.output;
    if (faulted.exitCode == 1) {
        EXPECT_NE(faulted.output.find(sjis("エラー: ")), std::string::npos) << faulted.output;
        // A run that failed took its staging directory away (a commit it
        // began stays, for the next run to finish).
        EXPECT_FALSE(fs::exists(fs::symlink_status(volume.dest + "/" + kStaging))) << faulted.output;
    }
    // No map of the user's is in the volume: a map that cannot be read is
    // never said to be one.
    EXPECT_EQ(faulted.output.find(sjis("は lexoconv が書いたものではないので")), std::string::npos) << faulted.output;
    if (kind.wholeRightAfter) expectListedBooksWhole(volume, kind);
    const bool leftoverSaid = faulted.output.find(sjis("' を削除できません\n")) != std::string::npos;
    // A run that ends with 0 has done its work, and what it could not do
    // for the maps it said.
    if (faulted.exitCode == 0) {
        expectVolumeOf(volume, kind, leftoverSaid);
        if (!goldenDictMapsRight(volume.dest)) {
            EXPECT_NE(faulted.output.find(sjis("注意: ")), std::string::npos) << faulted.output;
        }
    }
    const RunResult next = testsupport::runLexoconv({"-d", "5", "/no/such/source", volume.dest});
    ASSERT_EQ(next.exitCode, 0) << next.output;
    EXPECT_FALSE(leftovers(volume.dest));
    const Snapshot now = snapshot(volume.dest);
    EXPECT_EQ(bookPart(now, kind.untouched), bookPart(volume.before, kind.untouched));
    if (kind.set) {
        expectEachBookOldOrNew(volume, kind);
        expectGoldenDictMaps(volume.dest);
    } else if (faulted.exitCode == 0 || now != volume.before) {
        expectVolumeOf(volume, kind, leftoverSaid);
        expectGoldenDictMaps(volume.dest);
    }
}

// One test a run kind and fault, where the run meets the fault: at the
// exchange only where it exchanges two directories, at a map's write only
// where a map changes, at replaced/ only where a book is set aside (every
// kind but the addition replaces or deletes one), at a compressed file's
// write only under -z.
struct FaultCase {
    std::size_t kind;
    std::size_t fault;
};
std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    const std::vector<RunKind> kinds = runKinds();
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        for (std::size_t fault = 0; fault < std::size(kFaults); ++fault) {
            const std::string_view call = kFaults[fault].call;
            const std::string_view name = kFaults[fault].name;
            const bool writes = name == ".ebz" ? kinds[kind].compressed : kinds[kind].writesGoldenDictMaps;
            if ((call != "exchange" || kinds[kind].exchanges) && (call != "write" || writes) &&
                (name != "replaced" || std::string_view(kinds[kind].name) != "add")) {
                cases.push_back({kind, fault});
            }
        }
    }
    return cases;
}

void PrintTo(const FaultCase& c, std::ostream* out) {
    const Fault& fault = kFaults[c.fault];
    *out << runKinds()[c.kind].name << ", " << fault.call << " " << fault.name << " " << fault.action;
}

class VolumeInjectedFaults : public testing::TestWithParam<FaultCase> {};

// The fault at its first moment, its second, ... until the run no longer
// meets it.
TEST_P(VolumeInjectedFaults, EachEndsWithTheOldOrTheNewVolume) {
    const RunKind kind = runKinds()[GetParam().kind];
    const Fault& fault = kFaults[GetParam().fault];
    int fired = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("at " + std::to_string(n));
        TwoBookVolume volume;
        const std::string faults =
            kind.faultsFirst + fault.call + ":" + fault.name + ":" + std::to_string(n) + ":" + fault.action;
        const testsupport::FaultedRun run = testsupport::runLexoconvWithFaults(withDest(kind.args, volume.dest), faults);
        if (!run.fired) break;
        ++fired;
        expectOldOrNew(volume, kind, run.run);
        if (HasFatalFailure()) return;
    }
    // The run did meet the fault.
    EXPECT_GT(fired, 0);
}

INSTANTIATE_TEST_SUITE_P(Runs, VolumeInjectedFaults, testing::ValuesIn(faultCases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             const Fault& fault = kFaults[info.param.fault];
                             return testName(std::string(runKinds()[info.param.kind].name) + " " + fault.call + " " +
                                             fault.name + " " + fault.action);
                         });

// One inode short: the book goes in, the maps that cannot be made wait for
// a later run, and a run on the volume with no inode left at all is not
// stuck: it ends with 0 and leaves no commit behind.
TEST(VolumeFullDisk, ARunOneInodeShortIsNotStuck) {
    const RunKind kind = runKinds()[0];
    bool committedShort = false;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        TwoBookVolume volume;
        const testsupport::FaultedRun run = testsupport::runLexoconvWithFaults(
            withDest(kind.args, volume.dest), "create::" + std::to_string(n) + "+:ENOSPC");
        if (!run.fired) break;
        const testsupport::FaultedRun full = testsupport::runLexoconvWithFaults(
            {"-d", "5", "/no/such/source", volume.dest}, "create::1+:ENOSPC");
        ASSERT_EQ(full.run.exitCode, 0) << full.run.output;
        EXPECT_FALSE(leftovers(volume.dest));
        if (run.run.exitCode == 0) {
            committedShort = committedShort || !fs::exists(volume.dest + "/afonts_2");
            expectReadable(volume.dest, kind.after);
        }
        // Room again: the maps are made.
        ASSERT_EQ(testsupport::runLexoconv({"-d", "5", "/no/such/source", volume.dest}).exitCode, 0);
        if (snapshot(volume.dest) != volume.before) expectGoldenDictMaps(volume.dest);
    }
    // Some moment let the book in without its GoldenDict map.
    EXPECT_TRUE(committedShort);
}

}  // namespace
