// The dictionary table and the paths of a run: the lookup by number, the
// source files of a dictionary and the book's directories.
#include "run/settings.h"

#include <gtest/gtest.h>

#include <string>

using namespace lexoconv;

namespace {

// Comparing addresses, not contents, requires the lookup to return the table's own row. It also
// fails if two rows share a number, since one pointer cannot equal both.
TEST(DictionaryTable, IsLookedUpByTheNumberTheUserTypes) {
    for (const run::DictionaryInfo& row : run::kDictionaryTable) {
        EXPECT_EQ(run::findDictionary(row.number), &row) << row.number;
    }
    // Gaps, a negative number and both ends of the 32-bit range must give null, so a caller can
    // test the pointer before using the row.
    for (std::int32_t number : {0, 8, 9, 19, 22, 38, -1, 101, INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(run::findDictionary(number), nullptr) << number;
    }
    EXPECT_EQ(run::findDictionary(36)->sourceSubdir, std::string("kendata"));
}

// The two rows cover both index locations: dictionary 1 has its index beside its data, dictionary
// 36 in indexall, where index code 00 leads.
TEST(SourcePaths, FollowTheDictionaryRowAndTheSharedIndexFolder) {
    run::RunSettings settings;
    settings.sourceDir = "/nonexistent/cd/";
    settings.dictionary = run::findDictionary(1);
    EXPECT_EQ(run::sourceDataPath(settings), "/nonexistent/cd/anaydata/vodiri01.dat");
    EXPECT_EQ(run::sourceIndexPath(settings), "/nonexistent/cd/anaydata/san07x01.idx");
    settings.dictionary = run::findDictionary(36);
    EXPECT_EQ(run::sourceDataPath(settings), "/nonexistent/cd/kendata/vodiri36.dat");
    EXPECT_EQ(run::sourceIndexPath(settings), "/nonexistent/cd/indexall/san00x01.idx");
}

// The work directory keeps its trailing slash, while the directories built from it carry none.
TEST(BookFiles, LieBelowTheDirectoryGiven) {
    const run::BookFiles files = run::bookFilesIn("/dst/", "VODIRI37");
    EXPECT_EQ(files.workDir, "/dst/");
    EXPECT_EQ(files.bookDir, "/dst/VODIRI37");
    EXPECT_EQ(files.dataDir, "/dst/VODIRI37/DATA");
    EXPECT_EQ(files.gaijiDir, "/dst/VODIRI37/GAIJI");
}

}  // namespace
