// -z end to end: a set of books converted into a volume of .ebz book files
// and into a plain one. Each .ebz holds exactly the plain file's bytes (by
// our reader and by Debian's ebzip, which restores and lists them), the rest
// of the volume is the same, and the EB library reads the two alike:
// searches, headings, texts with their references and gaiji, glyphs. The two
// forms of a book replace each other, -d removes either, and a book found
// with both forms keeps only the form the run wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "book/ebz_file.h"
#include "e2e/volume_fixture.h"
#include "sample/sample_builder.h"
#include "support/eb_reader.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using namespace volumetest;
using testsupport::runLexoconv;

constexpr const char* kEpoch = "1600000000";

// A file of a book in a plain volume: HONMON or a gaiji font.
bool isBookFile(const fs::path& relative) {
    const std::string folder = relative.parent_path().filename().string();
    return folder == "DATA" || folder == "GAIJI";
}

// Books 1, 24, 36 and 37 (its references linked under -l), with the keys
// each can be searched by.
struct Disc {
    TempDir dir;
    std::string source = dir / "disc";
    std::vector<std::pair<int, std::vector<std::string>>> keys;
    Disc() {
        std::vector<sample::SampleBook> books;
        for (int number : {1, 24, 36, 37}) {
            sample::SampleBook book;
            book.dictionary = number;
            if (number == 37) {
                sample::generateLinkedEntries(book, 700, 5);
            } else {
                sample::generateEntries(book, 900, static_cast<std::uint32_t>(number), {1, 4, 0});
            }
            std::vector<std::string> bookKeys;
            for (std::size_t k = 0; k < book.body.size(); k += 37) {
                if (book.body[k].entry.keys.empty()) continue;
                const std::string& key = book.body[k].entry.keys.front().key;
                if (key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos) {
                    bookKeys.push_back(key);
                }
            }
            keys.emplace_back(number, bookKeys);
            books.push_back(std::move(book));
        }
        std::vector<sample::WrittenTree> written;
        std::string error;
        EXPECT_TRUE(sample::writeSampleDisc(books, source, written, error)) << error;
    }
};

const Disc& disc() {
    static const Disc made;
    return made;
}

// The disc converted into a fresh volume with the options, SOURCE_DATE_EPOCH set.
std::string convertDisc(const TempDir& dir, const std::string& name, std::vector<std::string> options) {
    const std::string dest = dir / name;
    testsupport::makeDirectories(dest);
    options.insert(options.end(), {"1,24,36,37", disc().source, dest});
    ::setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
    const RunResult run = runLexoconv(options);
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return dest;
}

std::optional<book::EbzContents> decodeFile(const std::string& path) {
    const std::string bytes = testsupport::readFileBytes(path);
    return book::decodeEbz(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string plainOf(const book::EbzContents& contents) {
    return std::string(contents.plain.begin(), contents.plain.end());
}

struct Volumes {
    TempDir dir;
    std::string plain = convertDisc(dir, "plain", {"-l", "-g"});
    std::string compressed = convertDisc(dir, "compressed", {"-l", "-g", "-z"});
};

// Every book file of the plain volume stands in the other as its .ebz,
// holding its bytes, with the time of SOURCE_DATE_EPOCH; every other file
// is the same; nothing else is there.
TEST(CompressedVolume, HoldsThePlainVolumesBytes) {
    Volumes volumes;
    const Snapshot plain = snapshot(volumes.plain);
    Snapshot expected;
    int bookFiles = 0;
    for (const auto& [path, bytes] : plain) {
        if (!isBookFile(path) || bytes == "<dir>") {
            expected[path] = bytes;
            continue;
        }
        ++bookFiles;
        expected[path + ".ebz"] = "";
        const std::optional<book::EbzContents> contents = decodeFile(volumes.compressed + "/" + path + ".ebz");
        ASSERT_TRUE(contents) << path;
        EXPECT_EQ(plainOf(*contents), bytes) << path;
        EXPECT_EQ(contents->header.time, std::stoul(kEpoch)) << path;
    }
    EXPECT_EQ(bookFiles, 4 + 2 + 4 + 8 + 4 + 8);  // HONMON and the fonts of 1, 24, 36, 37
    Snapshot compressed = snapshot(volumes.compressed);
    for (auto& [path, bytes] : compressed) {
        if (path.ends_with(".ebz")) bytes = "";
    }
    EXPECT_EQ(compressed, expected);

    // A second run under the same SOURCE_DATE_EPOCH makes the same volume.
    TempDir again;
    EXPECT_EQ(snapshot(convertDisc(again, "compressed", {"-l", "-g", "-z"})), snapshot(volumes.compressed));
}

// Debian's ebzip takes every file: it lists them as level 0 and restores
// the plain volume's bytes.
TEST(CompressedVolume, EbzipListsAndRestoresEveryFile) {
    Volumes volumes;
    const std::string restored = volumes.dir / "restored";
    const std::string information = volumes.dir / "information.txt";
    testsupport::makeDirectories(restored);
    ASSERT_EQ(std::system(("ebzip --information '" + volumes.compressed + "' >'" + information + "' 2>&1").c_str()), 0);
    const std::string listed = testsupport::readFileBytes(information);
    ASSERT_EQ(std::system(("ebzip --uncompress --keep --quiet --output-directory '" + restored + "' '" +
                           volumes.compressed + "' >/dev/null 2>&1")
                              .c_str()),
              0);
    int compared = 0;
    for (const auto& [path, bytes] : snapshot(volumes.plain)) {
        if (!isBookFile(path) || bytes == "<dir>") continue;
        EXPECT_NE(listed.find(path + ".ebz <==\n"), std::string::npos) << path;
        EXPECT_EQ(testsupport::readFileBytes(restored + "/" + path), bytes) << path;
        ++compared;
    }
    EXPECT_EQ(compared, 30);
    EXPECT_EQ(listed.find("not compressed)\n\n==> " + volumes.compressed + "/VODIRI"), std::string::npos) << listed;
    EXPECT_NE(listed.find("ebzip level 0 compression"), std::string::npos) << listed;
}

// The EB library finds the same hits in both and reads the same headings,
// texts (references and gaiji included) and glyphs.
TEST(CompressedVolume, ReadsAsThePlainOneThroughTheEbLibrary) {
    Volumes volumes;
    testsupport::EbVolume plain;
    testsupport::EbVolume compressed;
    ASSERT_TRUE(testsupport::openEbVolume(plain, volumes.plain)) << plain.error;
    ASSERT_TRUE(testsupport::openEbVolume(compressed, volumes.compressed)) << compressed.error;
    const std::vector<testsupport::EbBookInfo> books = testsupport::listEbBooks(plain);
    ASSERT_EQ(books.size(), 4u);
    EXPECT_EQ(testsupport::listEbBooks(compressed).size(), books.size());
    int hits = 0;
    int glyphs = 0;
    bool references = false;
    for (std::size_t b = 0; b < books.size(); ++b) {
        SCOPED_TRACE(books[b].directory);
        ASSERT_TRUE(testsupport::selectEbBook(plain, static_cast<int>(b)));
        ASSERT_TRUE(testsupport::selectEbBook(compressed, static_cast<int>(b)));
        for (const std::string& key : disc().keys[b].second) {
            const std::vector<testsupport::EbHit> found = testsupport::searchWord(plain, key);
            const std::vector<testsupport::EbHit> alike = testsupport::searchWord(compressed, key);
            ASSERT_EQ(found.size(), alike.size()) << key;
            ASSERT_FALSE(found.empty()) << key;
            for (std::size_t h = 0; h < found.size(); ++h) {
                EXPECT_EQ(found[h].text, alike[h].text) << key;
                EXPECT_EQ(found[h].heading, alike[h].heading) << key;
                const std::string text = testsupport::readText(plain, found[h].text);
                EXPECT_EQ(testsupport::readText(compressed, alike[h].text), text) << key;
                EXPECT_EQ(testsupport::readHeading(compressed, alike[h].heading),
                          testsupport::readHeading(plain, found[h].heading))
                    << key;
                references = references || text.find("</reference=") != std::string::npos;
                ++hits;
            }
        }
        for (int height : {16, 24, 30, 48}) {
            for (bool wide : {false, true}) {
                const std::vector<std::string> drawn = testsupport::readGlyphs(plain, height, wide);
                EXPECT_EQ(testsupport::readGlyphs(compressed, height, wide), drawn) << height << wide;
                glyphs += static_cast<int>(drawn.size());
            }
        }
    }
    EXPECT_GT(hits, 60);
    EXPECT_GT(glyphs, 1000);
    EXPECT_TRUE(references);
}

// ---- One form of each file -------------------------------------------------------

// The book files below a book's directory, by their names there.
std::vector<std::string> bookFilesOf(const std::string& dest, const std::string& name) {
    std::vector<std::string> files;
    for (const auto& [path, bytes] : bookPart(snapshot(dest), name)) {
        if (bytes != "<dir>") files.push_back(path);
    }
    return files;
}

std::vector<std::string> formsOf(std::vector<std::string> plainNames, bool compressed) {
    if (compressed) {
        for (std::string& name : plainNames) name += ".ebz";
    }
    return plainNames;
}

// Converted over the other form, a book holds only the new one; what the
// user kept in it stays; -d removes either form. A book with both forms
// (one left by hand, in capitals or not) keeps the form the run wrote.
TEST(CompressedBookForms, ReplaceEachOther) {
    TempDir dir;
    const std::string dest = dir / "volume";
    testsupport::makeDirectories(dest);
    const Source& source = sourceOf(1, 300);
    const std::vector<std::string> plainFiles = {"VODIRI01/DATA/HONMON",     "VODIRI01/GAIJI/GAI16H00",
                                                 "VODIRI01/GAIJI/GAI24H00", "VODIRI01/GAIJI/GAI30H00",
                                                 "VODIRI01/GAIJI/GAI48H00"};
    auto convert = [&](std::vector<std::string> options) {
        const RunResult run = runLexoconv(convertArgs(1, source, dest, std::move(options)));
        ASSERT_EQ(run.exitCode, 0) << run.output;
        expectReadable(dest, {{1, 300}});
    };
    auto expectOnly = [&](bool compressed, const std::vector<std::string>& kept) {
        std::vector<std::string> files = formsOf(plainFiles, compressed);
        files.insert(files.end(), kept.begin(), kept.end());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(bookFilesOf(dest, "VODIRI01"), files);
    };

    convert({});
    expectOnly(false, {});
    testsupport::writeFileBytes(dest + "/VODIRI01/DATA/notes", "the user's notes");
    convert({"-z"});
    expectOnly(true, {"VODIRI01/DATA/notes"});
    convert({});
    expectOnly(false, {"VODIRI01/DATA/notes"});

    // Both forms: the plain ones, and a compressed copy made by hand beside
    // them (the font's name in small letters, as a tool might write it).
    TempDir other;
    const std::string copies = other / "volume";
    testsupport::makeDirectories(copies);
    ASSERT_EQ(runLexoconv(convertArgs(1, source, copies, {"-z"})).exitCode, 0);
    fs::copy_file(copies + "/VODIRI01/DATA/HONMON.ebz", dest + "/VODIRI01/DATA/HONMON.ebz");
    fs::copy_file(copies + "/VODIRI01/GAIJI/GAI16H00.ebz", dest + "/VODIRI01/GAIJI/gai16h00.ebz");
    convert({});
    expectOnly(false, {"VODIRI01/DATA/notes"});
    fs::copy_file(dest + "/VODIRI01/DATA/HONMON", dest + "/VODIRI01/DATA/honmon");
    fs::copy_file(copies + "/VODIRI01/GAIJI/GAI24H00.ebz", dest + "/VODIRI01/GAIJI/GAI24H00.ebz");
    convert({"-z"});
    expectOnly(true, {"VODIRI01/DATA/notes"});

    // -d: the book's files in either form go, what the user kept stays.
    fs::copy_file(dest + "/VODIRI01/DATA/HONMON.ebz", dest + "/VODIRI01/DATA/HONMON");
    ASSERT_EQ(runLexoconv({"-d", "1", "/no/such/source", dest}).exitCode, 0);
    EXPECT_EQ(bookFilesOf(dest, "VODIRI01"), std::vector<std::string>{"VODIRI01/DATA/notes"});
    fs::remove(dest + "/VODIRI01/DATA/notes");
    convert({"-z"});
    ASSERT_EQ(runLexoconv({"-d", "1", "/no/such/source", dest}).exitCode, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/VODIRI01")));
}

}  // namespace
