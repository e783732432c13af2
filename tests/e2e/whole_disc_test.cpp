// A whole disc in one run ("all", and lists of numbers), end to end through
// the binary: each book of a set is byte for byte what its own run makes,
// a dictionary that fails is left out while the others go in, -C and -d
// act on sets, and a disc without a dictionary changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/volume_fixture.h"
#include "run/settings.h"
#include "sample/sample_builder.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using namespace volumetest;
using testsupport::runLexoconv;

// The title of a dictionary of the table, as the program prints it.
std::string titleOf(int number) { return run::findDictionary(number)->title; }

// A book as a volume holds it: the files below its directory, its catalog
// entry and its two maps (the text of a GoldenDict map does not depend on
// the book's position). Empty fields for a book the volume does not hold.
struct BookImage {
    Snapshot files;
    std::string entry;
    std::string ebMap;
    std::string goldenDictMap;
    bool operator==(const BookImage&) const = default;
};
BookImage imageOf(const std::string& dest, int number) {
    BookImage image;
    const std::string name = bookName(number);
    image.files = bookPart(snapshot(dest), name);
    if (fs::exists(dest + "/" + name + ".map")) image.ebMap = testsupport::readFileBytes(dest + "/" + name + ".map");
    if (!fs::exists(dest + "/CATALOGS")) return image;
    const std::string catalog = catalogOf(dest);
    for (int k = 0; k < countOf(catalog); ++k) {
        if (nameIn(catalog, k) != name) continue;
        image.entry = catalog.substr(16 + 164 * static_cast<std::size_t>(k), 164);
        image.goldenDictMap = testsupport::readFileBytes(dest + "/afonts_" + std::to_string(k));
    }
    return image;
}

// The directory names the catalog lists, in its order.
std::vector<std::string> catalogBooks(const std::string& dest) {
    std::vector<std::string> names;
    if (!fs::exists(dest + "/CATALOGS")) return names;
    const std::string catalog = catalogOf(dest);
    for (int k = 0; k < countOf(catalog); ++k) names.push_back(nameIn(catalog, k));
    return names;
}

std::vector<std::string> bookNames(const std::vector<int>& numbers) {
    std::vector<std::string> names;
    for (int number : numbers) names.push_back(bookName(number));
    return names;
}

// "<total> 冊中 <converted> 冊の辞書を変換しました (...)" and its simpler form.
std::string summaryOf(const std::vector<int>& converted, const std::vector<int>& failed) {
    const std::string count = std::to_string(converted.size());
    if (failed.empty()) return count + sjis(" 冊の辞書を変換しました\n");
    std::string list;
    for (int number : failed) {
        if (!list.empty()) list += sjis("、");
        list += std::to_string(number) + " " + titleOf(number);
    }
    return std::to_string(converted.size() + failed.size()) + sjis(" 冊中 ") + count +
           sjis(" 冊の辞書を変換しました (変換できなかった辞書: ") + list + ")\n";
}

// ---- Each book as its own run makes it --------------------------------------------------

// Books with what the options act on: generated entries (gaiji, bold and
// italic runs, Japanese glosses; references in 37 for -l) and an entry with
// a compound key (-c). 3 and 36 share indexall/san00x01.idx.
const Source& richDisc() {
    static TempDir root;
    static const Source disc = [] {
        Source source{root / "disc", 0};
        std::vector<sample::SampleBook> books;
        for (int number : {1, 3, 16, 24, 36, 37}) {
            sample::SampleBook book;
            book.dictionary = number;
            sample::GenerateOptions options;
            options.referencePercent = number == 37 ? 20 : 0;
            sample::generateEntries(book, 120, static_cast<std::uint32_t>(number), options);
            sample::SampleEntry compound;
            compound.headword = "dog mite";
            compound.body = "a mite of the dog";
            compound.keys = {{"DOG MITE", 0}, {"&DOG MITE", 0}};
            sample::addEntry(book, compound);
            books.push_back(book);
        }
        std::vector<sample::WrittenTree> written;
        std::string error;
        EXPECT_TRUE(sample::writeSampleDisc(books, source.path, written, error)) << error;
        return source;
    }();
    return disc;
}

// `all` and a list convert each book as its own run with the same options
// does: its files, its catalog entry and its maps byte for byte, in table
// order in the catalog; each book's lines are its own run's, and one
// summary line ends the run.
TEST(WholeDisc, EachBookIsWhatItsOwnRunMakes) {
    const Source& disc = richDisc();
    const std::vector<int> numbers = {1, 3, 16, 24, 36, 37};
    const std::vector<std::vector<std::string>> optionSets = {
        {}, {"-l", "-G", "-R", "-c"}, {"-e", "-g", "-T"}, {"-b", "-n", "-i", "-r", "-m", "-h", "-w"}, {"-B", "-N", "-M"},
    };
    for (const std::vector<std::string>& options : optionSets) {
        std::string optionText;
        for (const std::string& option : options) optionText += option + " ";
        SCOPED_TRACE(optionText);
        TempDir dir;
        std::map<int, BookImage> own;
        std::map<int, std::string> ownOutput;
        for (int number : numbers) {
            const std::string single = dir / ("single-" + std::to_string(number));
            testsupport::makeDirectories(single);
            const RunResult run = runLexoconv(convertArgs(number, disc, single, options));
            ASSERT_EQ(run.exitCode, 0) << run.output;
            own[number] = imageOf(single, number);
            ownOutput[number] = run.output;
        }
        struct SetRun {
            std::string books;
            std::vector<int> numbers;
        };
        for (const SetRun& set : {SetRun{"all", numbers}, SetRun{"37,1,36,1", {1, 36, 37}}}) {
            SCOPED_TRACE(set.books);
            const std::string dest = dir / ("set-" + set.books);
            testsupport::makeDirectories(dest);
            const RunResult run = runLexoconv(convertArgs(set.books, disc, dest, options));
            ASSERT_EQ(run.exitCode, 0) << run.output;
            std::string expected;
            for (int number : set.numbers) {
                EXPECT_EQ(imageOf(dest, number), own[number]) << number;
                expected += ownOutput[number];
            }
            EXPECT_EQ(run.output, expected + summaryOf(set.numbers, {}));
            EXPECT_EQ(catalogBooks(dest), bookNames(set.numbers));
            EXPECT_FALSE(leftovers(dest));
        }
    }
}

// A disc whose names are all upper case: `all` finds its books.
TEST(WholeDisc, FindsTheBodyFilesWhateverTheCaseOfTheirNames) {
    TempDir dir;
    std::vector<sample::SampleBook> books;
    for (int number : {5, 37}) {
        books.push_back(bookOf(number, 20, 0));
        books.back().upperCaseNames = true;
    }
    std::vector<sample::WrittenTree> written;
    std::string error;
    ASSERT_TRUE(sample::writeSampleDisc(books, dir / "disc", written, error)) << error;
    ASSERT_TRUE(fs::exists(dir / "disc/KENDATA/VODIRI37.DAT"));
    const std::string dest = dir / "volume";
    testsupport::makeDirectories(dest);
    const RunResult run = runLexoconv({"all", dir / "disc", dest});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    expectReadable(dest, {{5, 20}, {37, 20}});
}

// ---- A dictionary that fails ----------------------------------------------------------------

// A copy of a disc of books 1, 3, 36 (a new edition) and 37, damaged for a case.
struct DamagedDisc {
    TempDir dir;
    std::string path = dir / "disc";
    DamagedDisc() { fs::copy(discOf({1, 3, 36, 37}, 40, 1).path, path, fs::copy_options::recursive); }
    std::string body(int number) const { return run::sourceDataPath(path + "/", *run::findDictionary(number)); }
    std::string index(int number) const {
        run::RunSettings settings;
        settings.sourceDir = path + "/";
        settings.dictionary = run::findDictionary(number);
        return run::sourceIndexPath(settings);
    }
    void append(const std::string& file, const std::string& bytes) const {
        testsupport::writeFileBytes(file, testsupport::readFileBytes(file) + bytes);
    }
};

// A record whose text length is negative: a damaged disc.
const std::string kNegativeRecord("\x00\x05\xFF\xFF\x00\x00" "abcd", 10);
// A record one byte over the record buffer: the internal limit.
const std::string kOversizedRecord = std::string("\x3E\x80\x3E\x80\x03\x01", 6) + std::string(32769, 'x');

// Against a volume that holds books 5 and 36 (the old edition): the books
// that fail are left out (the volume as it was for each: its old copy, its
// entry and its maps untouched), their error lines are their own runs',
// the others go in, the run ends with the most severe code of the failed
// books and a summary line that names them.
TEST(WholeDisc, ADictionaryThatFailsIsLeftOutAndTheOthersGoIn) {
    struct Case {
        const char* name;
        std::function<void(const DamagedDisc&)> damage;
        std::string books;
        std::vector<int> converted;
        std::vector<int> failed;
        int exitCode;
        std::function<std::string(const DamagedDisc&)> message;  // Shift_JIS, in the output
    };
    const Case cases[] = {
        {"a damaged record", [](const DamagedDisc& d) { d.append(d.body(3), kNegativeRecord); }, "all", {1, 36, 37},
         {3}, 1, [](const DamagedDisc&) { return sjis("\nエラー: 変換元辞書ファイルの項目が壊れています: "); }},
        {"a missing body file", [](const DamagedDisc& d) { fs::remove(d.body(36)); }, "1,36,37", {1, 37}, {36}, 1,
         [](const DamagedDisc& d) { return sjis("エラー: 変換元辞書ファイル '") + d.body(36) + sjis("' を開けません\n"); }},
        {"a missing index file", [](const DamagedDisc& d) { fs::remove(d.index(37)); }, "all", {1, 3, 36}, {37}, 1,
         [](const DamagedDisc& d) { return sjis("エラー: 変換元索引ファイル '") + d.index(37) + sjis("' を開けません\n"); }},
        {"an empty body file", [](const DamagedDisc& d) { testsupport::writeFileBytes(d.body(36), ""); }, "all",
         {1, 3, 37}, {36}, 1,
         [](const DamagedDisc& d) { return sjis("エラー: 変換元辞書ファイル '") + d.body(36) + sjis("' に項目がありません\n"); }},
        {"an oversized record", [](const DamagedDisc& d) { d.append(d.body(1), kOversizedRecord); }, "all", {3, 36, 37},
         {1}, 255, [](const DamagedDisc&) { return sjis("\n内部エラー: バッファサイズが足りません。\n"); }},
        {"an oversized record and a damaged one",
         [](const DamagedDisc& d) {
             d.append(d.body(1), kOversizedRecord);
             d.append(d.body(37), kNegativeRecord);
         },
         "all", {3, 36}, {1, 37}, 255, [](const DamagedDisc&) { return sjis("\n内部エラー: バッファサイズが足りません。\n"); }},
    };
    TempDir made;
    const std::string master = made / "volume";
    testsupport::makeDirectories(master);
    for (int number : {5, 36}) ASSERT_EQ(runLexoconv(convertArgs(number, sourceOf(number, 30), master)).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedDisc disc;
        c.damage(disc);
        TempDir dir;
        const std::string dest = dir / "volume";
        fs::copy(master, dest, fs::copy_options::recursive);
        std::map<int, BookImage> before;
        for (int number : c.failed) before[number] = imageOf(dest, number);
        const RunResult run = runLexoconv({c.books, disc.path, dest});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        // The error line and the lines that say more of it (indented), then
        // the next book's title on a line of its own, or the summary, the
        // last line.
        const std::string summary = summaryOf(c.converted, c.failed);
        const std::size_t at = run.output.find(c.message(disc));
        ASSERT_NE(at, std::string::npos) << run.output;
        std::size_t next = run.output.find('\n', at + 1) + 1;
        while (run.output.compare(next, 2, "  ") == 0) next = run.output.find('\n', next) + 1;
        const std::string after = run.output.substr(next);
        EXPECT_TRUE(after.rfind(sjis("書籍名: "), 0) == 0 || after == summary) << run.output;
        ASSERT_GE(run.output.size(), summary.size());
        EXPECT_EQ(run.output.substr(run.output.size() - summary.size()), summary);
        // The failed books as they were (36 in the volume, the others not),
        // the converted ones there after the books the volume held.
        for (int number : c.failed) EXPECT_EQ(imageOf(dest, number), before[number]) << number;
        const bool kept36 = before.count(36) != 0;
        std::vector<Expected> books = {{5, 30}, kept36 ? Expected{36, 30} : Expected{36, 40, 1}};
        for (int number : c.converted) {
            if (number != 36) books.push_back({number, 40, 1});
        }
        expectReadable(dest, books);
        EXPECT_FALSE(leftovers(dest));
    }
}

// A book that fails after its body pass (its work files made to fail at
// their reopening; under -l the link sort runs by then) ends alone: the
// book after it is what its own run makes, the one before it too.
TEST(WholeDisc, ABookThatFailsMidwayLeavesNothingToTheNext) {
    const Source& disc = richDisc();
    TempDir dir;
    std::map<int, BookImage> own;
    for (int number : {1, 37}) {
        const std::string single = dir / ("single-" + std::to_string(number));
        testsupport::makeDirectories(single);
        ASSERT_EQ(runLexoconv(convertArgs(number, disc, single, {"-l"})).exitCode, 0);
        own[number] = imageOf(single, number);
    }
    struct Case {
        const char* fault;  // the N-th reopening: N is the book's place in the run
        int failed;
        int converted;
        const char* file;
        const char* noun;
    };
    const Case cases[] = {
        {"open:index.tmp:1:EMFILE", 1, 37, "index.tmp", "索引用一時ファイル"},
        {"open:list.tmp:1:EMFILE", 1, 37, "list.tmp", "候補リスト用一時ファイル"},
        {"open:index.tmp:2:EMFILE", 37, 1, "index.tmp", "索引用一時ファイル"},
        {"open:list.tmp:2:EMFILE", 37, 1, "list.tmp", "候補リスト用一時ファイル"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string dest = dir / ("volume-" + std::to_string(&c - cases));
        testsupport::makeDirectories(dest);
        const testsupport::FaultedRun run =
            testsupport::runLexoconvWithFaults(convertArgs("1,37", disc, dest, {"-l"}), c.fault);
        ASSERT_TRUE(run.fired);
        EXPECT_EQ(run.run.exitCode, 1) << run.run.output;
        EXPECT_NE(run.run.output.find(sjis("エラー: ") + sjis(c.noun) + " '" + dest + "/" + kStaging + "/" + c.file +
                                      sjis("' を開けません\n")),
                  std::string::npos)
            << run.run.output;
        EXPECT_EQ(imageOf(dest, c.converted), own[c.converted]);
        EXPECT_EQ(catalogBooks(dest), bookNames({c.converted}));
        EXPECT_FALSE(fs::exists(dest + "/" + bookName(c.failed)));
        EXPECT_FALSE(leftovers(dest));
    }
}

// A book whose index stage fails after the first book (its source index was
// read while the book before it converted) shows exactly the lines its own
// run shows, in its place. The work files are made before the source index
// is read: when they cannot be, the reading shows nothing.
TEST(WholeDisc, ABookWhoseIndexFailsShowsItsOwnRunsLines) {
    struct Case {
        const char* name;
        const char* fault;        // in the set; its first moment for the book's own run
        const char* singleFault;
        bool damageIndex;         // 37's source index ends in a piece of an entry
        std::string lastLine;     // Shift_JIS, after the title; the index's progress before it when it is read
    };
    const std::string workFile = sjis("エラー: 索引用一時ファイル '");
    const std::string damaged = sjis("\nエラー: 変換元索引ファイルが壊れています: ");
    const Case cases[] = {
        {"index.tmp not made", "create:index.tmp:2:ENOSPC", "create:index.tmp:1:ENOSPC", false, workFile},
        {"list.tmp not made", "create:list.tmp:2:ENOSPC", "create:list.tmp:1:ENOSPC", false,
         sjis("エラー: 候補リスト用一時ファイル '")},
        {"a damaged source index", "", "", true, damaged},
        {"a damaged source index and index.tmp not made", "create:index.tmp:2:ENOSPC", "create:index.tmp:1:ENOSPC",
         true, workFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedDisc disc;
        if (c.damageIndex) disc.append(disc.index(37), "\x25\x25\x25");
        TempDir dir;
        const std::string single = dir / "single";
        const std::string set = dir / "set";
        testsupport::makeDirectories(single);
        testsupport::makeDirectories(set);
        const testsupport::FaultedRun own =
            testsupport::runLexoconvWithFaults({"37", disc.path, single}, c.singleFault);
        const testsupport::FaultedRun both = testsupport::runLexoconvWithFaults({"1,37", disc.path, set}, c.fault);
        EXPECT_EQ(own.run.exitCode, 1) << own.run.output;
        EXPECT_EQ(both.run.exitCode, 1) << both.run.output;
        std::string lines = own.run.output;
        for (std::size_t at; (at = lines.find(single)) != std::string::npos;) lines.replace(at, single.size(), set);
        const std::string title = sjis("書籍名: ") + titleOf(37) + "\n";
        const std::string progress = sjis("\r索引を変換中... 0%終了");
        ASSERT_EQ(lines.rfind(title + (c.lastLine == damaged ? progress : c.lastLine), 0), 0) << lines;
        EXPECT_NE(lines.find(c.lastLine), std::string::npos) << lines;
        const std::size_t at = both.run.output.find(title);
        ASSERT_NE(at, std::string::npos) << both.run.output;
        EXPECT_EQ(both.run.output.substr(at), lines + summaryOf({1}, {37}));
    }
}

// When every book fails, nothing is committed: the volume is as it was.
TEST(WholeDisc, WhenEveryBookFailsTheVolumeStays) {
    DamagedDisc disc;
    for (int number : {1, 3, 36, 37}) disc.append(disc.body(number), kNegativeRecord);
    TwoBookVolume volume;
    const RunResult run = runLexoconv({"all", disc.path, volume.dest});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(summaryOf({}, {1, 3, 36, 37})), std::string::npos) << run.output;
    EXPECT_EQ(snapshot(volume.dest), volume.before);
}

// ---- -C and -d on sets -----------------------------------------------------------------------

// Under -C the new catalog holds exactly the books this run converted: a
// book that fails is in it no more than the others the volume held (their
// directories stay where they are, as under -C for one book).
TEST(WholeDisc, ANewCatalogHoldsTheBooksOfTheRun) {
    TwoBookVolume volume;
    DamagedDisc disc;
    disc.append(disc.body(3), kNegativeRecord);
    const RunResult run = runLexoconv({"-C", "all", disc.path, volume.dest});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(catalogBooks(volume.dest), bookNames({1, 36, 37}));
    expectReadable(volume.dest, {{1, 40, 1}, {36, 40, 1}, {37, 40, 1}});
    EXPECT_FALSE(fs::exists(volume.dest + "/VODIRI03"));
    EXPECT_FALSE(fs::exists(volume.dest + "/afonts_3"));
}

// -d on a list removes those books the volume holds, -d all every book of
// the table it holds, each with its maps; a book of another program in the
// catalog stays, and what the user kept in a book's directory. -d never
// looks at the source.
TEST(WholeDisc, DeletionTakesListsAndAll) {
    TempDir dir;
    const std::string dest = dir / "volume";
    testsupport::makeDirectories(dest);
    ASSERT_EQ(runLexoconv(convertArgs("1,36,37", discOf({1, 36, 37}, 30), dest)).exitCode, 0);
    // Another program's book, listed after ours, and a file of the user's.
    std::string catalog = catalogOf(dest);
    std::string other = catalog.substr(16 + 164 * 2, 164);
    other.replace(82, 8, "OTHERBK1");
    catalog.replace(16 + 164 * 3, 164, other);
    catalog[1] = 4;
    testsupport::writeFileBytes(dest + "/CATALOGS", catalog);
    testsupport::makeDirectories(dest + "/OTHERBK1");
    testsupport::writeFileBytes(dest + "/OTHERBK1/HONMON", "another program's");
    testsupport::writeFileBytes(dest + "/VODIRI01/notes.txt", "mine");

    RunResult run = runLexoconv({"-d", "36,1,5", "/no/such/source", dest});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, sjis("書籍名: ") + titleOf(1) + "\n" + sjis("書籍名: ") + titleOf(36) + "\n" +
                              sjis("2 冊の辞書を削除しました\n"));
    EXPECT_EQ(catalogBooks(dest), (std::vector<std::string>{"VODIRI37", "OTHERBK1"}));
    EXPECT_FALSE(fs::exists(dest + "/VODIRI36"));
    EXPECT_FALSE(fs::exists(dest + "/VODIRI36.map"));
    EXPECT_FALSE(fs::exists(dest + "/VODIRI01/DATA"));
    EXPECT_EQ(testsupport::readFileBytes(dest + "/VODIRI01/notes.txt"), "mine");
    EXPECT_EQ(mapOwner(dest + "/afonts_0"), "VODIRI37");
    EXPECT_FALSE(fs::exists(dest + "/afonts_2"));

    // The table's books the volume holds: 37, and 1 for the notes left in
    // its directory (they stay, as for one book).
    run = runLexoconv({"-d", "all", "/no/such/source", dest});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, sjis("書籍名: ") + titleOf(1) + "\n" + sjis("書籍名: ") + titleOf(37) + "\n" +
                              sjis("2 冊の辞書を削除しました\n"));
    EXPECT_EQ(catalogBooks(dest), (std::vector<std::string>{"OTHERBK1"}));
    EXPECT_FALSE(fs::exists(dest + "/VODIRI37"));
    EXPECT_FALSE(fs::exists(dest + "/VODIRI37.map"));
    EXPECT_EQ(testsupport::readFileBytes(dest + "/VODIRI01/notes.txt"), "mine");
    EXPECT_EQ(testsupport::readFileBytes(dest + "/OTHERBK1/HONMON"), "another program's");
    EXPECT_FALSE(leftovers(dest));

    // Nothing of the table left but the user's notes: a deletion of all
    // that changes nothing, and a volume that is not there.
    fs::remove_all(dest + "/VODIRI01");
    const Snapshot before = snapshot(dest);
    run = runLexoconv({"-d", "all", "/no/such/source", dest});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, sjis("0 冊の辞書を削除しました\n"));
    EXPECT_EQ(snapshot(dest), before);
    run = runLexoconv({"-d", "1,36", "/no/such/source", dir / "none"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, sjis("0 冊の辞書を削除しました\n"));
}

// ---- No dictionary on the disc --------------------------------------------------------------

// A source without the body file of any dictionary of the table: its line,
// exit 1, nothing written (not even the lock or a catalog). A folder that is
// not there says so; one inside the disc, or the one above it, names the
// folder to give instead, for a number as for all.
TEST(WholeDisc, ADiscWithoutADictionaryWritesNothing) {
    TempDir dir;
    testsupport::makeDirectories(dir / "empty");
    testsupport::makeDirectories(dir / "other/anaydata");
    testsupport::writeFileBytes(dir / "other/anaydata/san07x01.idx", "an index without its body file");
    testsupport::writeFileBytes(dir / "other/anaydata/vodiri08.dat", "no dictionary of the table");
    testsupport::makeDirectories(dir / "holder");
    fs::copy(discOf({5, 37}, 20, 1).path, dir / "holder/disc", fs::copy_options::recursive);
    testsupport::writeFileBytes(dir / "not-a-folder", "a file");
    const std::string dest = dir / "volume";
    testsupport::makeDirectories(dest);
    const std::string noDictionary = "/' に変換できる辞書がありません\n";
    auto folder = [](const std::string& source, const std::string& rest) {
        return "エラー: 変換元フォルダ '" + source + rest;
    };
    struct Case {
        std::string number;
        std::string source;
        std::string message;  // UTF-8, the whole output
    };
    const std::string disc = dir / "holder/disc/";
    const Case cases[] = {
        {"all", dir / "empty", folder(dir / "empty", noDictionary)},
        {"all", dir / "other", folder(dir / "other", noDictionary)},
        {"all", dir / "none", folder(dir / "none", "/' を開けません\n  理由: そのようなファイルやフォルダはありません\n")},
        {"1", dir / "none", folder(dir / "none", "/' を開けません\n  理由: そのようなファイルやフォルダはありません\n")},
        {"all", dir / "not-a-folder",
         "エラー: 変換元パス '" + dir / "not-a-folder" + "' はフォルダでもディスクイメージ (.iso、.cue、.nrg) でもありません\n"},
        {"all", dir / "holder/disc/kendata",
         folder(dir / "holder/disc/kendata",
                noDictionary + "  対処: 変換元パスにはディスクの一番上のフォルダ '" + disc + "' を指定してください\n")},
        {"37", dir / "holder/disc/kendata",
         folder(dir / "holder/disc/kendata",
                noDictionary + "  対処: 変換元パスにはディスクの一番上のフォルダ '" + disc + "' を指定してください\n")},
        {"all", dir / "holder",
         folder(dir / "holder", noDictionary + "  対処: 辞書は '" + disc + "' にあります。これを変換元パスに指定してください\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number + " " + c.source);
        const RunResult run = runLexoconv({c.number, c.source, dest});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, sjis(c.message));
        EXPECT_TRUE(fs::is_empty(dest));
    }
}

}  // namespace
