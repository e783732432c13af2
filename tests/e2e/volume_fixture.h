// What the volume tests share: sample books whose every entry names its
// book and edition, their source trees, a volume of two converted books
// copied for each case, snapshots of a volume's files, and the EB library's
// look at what a volume holds.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "book/byte_order.h"
#include "sample/sample_builder.h"
#include "support/eb_reader.h"
#include "support/run_binary.h"

namespace lexoconv::volumetest {

using testsupport::RunResult;
using testsupport::sjis;
using testsupport::TempDir;
namespace fs = std::filesystem;

inline constexpr const char* kStaging = "lexoconv-staging";
inline constexpr const char* kCommit = "lexoconv-commit";
inline constexpr const char* kMapFresh = "lexoconv-map.new";

inline std::string bookName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "VODIRI%02d", number);
    return name;
}

// Entry i of book n: headword "wNNiiii", key "WNNIIII" ... and a text that
// names its book and entry, so a search that leads into another book's
// index is seen. `edition` changes every text (a replacement).
inline std::string keyOf(int number, int i) {
    char key[16];
    std::snprintf(key, sizeof key, "W%02dI%04d", number, i);
    return key;
}
inline std::string markerOf(int number, int i, int edition) {
    return "book " + std::to_string(number) + " entry " + std::to_string(i) + " edition " + std::to_string(edition);
}

inline sample::SampleBook bookOf(int number, int count, int edition) {
    sample::SampleBook book;
    book.dictionary = number;
    for (int i = 0; i < count; ++i) {
        sample::SampleEntry entry;
        entry.headword = keyOf(number, i);
        for (char& c : entry.headword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        entry.headingRest = " n.";
        entry.body = "this is " + markerOf(number, i, edition) + ", with some words to fill the line out.";
        entry.keys = {{keyOf(number, i), 0}};
        sample::addEntry(book, entry);
    }
    return book;
}

// A source tree per book, made once for the whole test program.
struct Source {
    std::string path;
    int count = 0;
};
inline const Source& sourceOf(int number, int count, int edition = 0) {
    static TempDir root;
    static std::map<std::tuple<int, int, int>, Source> made;
    Source& source = made[{number, count, edition}];
    if (source.path.empty()) {
        source.path = root / ("src-" + std::to_string(number) + "-" + std::to_string(count) + "-" +
                              std::to_string(edition));
        source.count = count;
        sample::WrittenTree written;
        std::string error;
        EXPECT_TRUE(sample::writeSampleTree(bookOf(number, count, edition), source.path, written, error)) << error;
    }
    return source;
}

// A disc tree holding the books of the numbers (bookOf each; a shared index
// file holds the entries of all that share it), made once for the whole
// test program.
inline const Source& discOf(const std::vector<int>& numbers, int count, int edition = 0) {
    static TempDir root;
    static std::map<std::tuple<std::vector<int>, int, int>, Source> made;
    Source& source = made[{numbers, count, edition}];
    if (source.path.empty()) {
        source.path = root / ("disc-" + std::to_string(made.size()));
        source.count = count;
        std::vector<sample::SampleBook> books;
        for (int number : numbers) books.push_back(bookOf(number, count, edition));
        std::vector<sample::WrittenTree> written;
        std::string error;
        EXPECT_TRUE(sample::writeSampleDisc(books, source.path, written, error)) << error;
    }
    return source;
}

inline std::vector<std::string> convertArgs(const std::string& books, const Source& source, const std::string& dest,
                                            std::vector<std::string> options = {}) {
    options.insert(options.end(), {books, source.path, dest});
    return options;
}
inline std::vector<std::string> convertArgs(int number, const Source& source, const std::string& dest,
                                            std::vector<std::string> options = {}) {
    return convertArgs(std::to_string(number), source, dest, std::move(options));
}

// Every file, directory and link below dir with its bytes ("<dir>" for a
// directory, "<link to TARGET>" for a link, never followed), but the lock
// file, whose presence says nothing.
using Snapshot = std::map<std::string, std::string>;
inline Snapshot snapshot(const std::string& dir) {
    Snapshot files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        std::string relative = fs::relative(entry.path(), dir).string();
        if (relative == "lexoconv.lock") continue;
        if (entry.is_symlink()) {
            files[relative] = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        } else {
            files[relative] = entry.is_directory() ? "<dir>" : testsupport::readFileBytes(entry.path().string());
        }
    }
    return files;
}

// The part of a snapshot below one book's directory.
inline Snapshot bookPart(const Snapshot& files, const std::string& name) {
    Snapshot part;
    for (const auto& [path, bytes] : files) {
        if (path == name || path.rfind(name + "/", 0) == 0) part[path] = bytes;
    }
    return part;
}

// A snapshot without what a killed run left in its staging directory.
inline Snapshot withoutStaging(Snapshot files) {
    std::erase_if(files, [](const auto& file) {
        return file.first == kStaging || file.first.rfind(std::string(kStaging) + "/", 0) == 0;
    });
    return files;
}

// Whether a work directory (or a link by its name) is left in the volume.
inline bool leftovers(const std::string& dest) {
    return fs::exists(fs::symlink_status(dest + "/" + kStaging)) || fs::exists(fs::symlink_status(dest + "/" + kCommit));
}

// The EB library opens the volume, lists `books` in this order, and finds
// a few entries of each (every book's `count` entries; edition as given)
// through its own index.
struct Expected {
    int number;
    int count;
    int edition = 0;
};
inline void expectReadable(const std::string& dest, const std::vector<Expected>& books) {
    testsupport::EbVolume volume;
    ASSERT_TRUE(testsupport::openEbVolume(volume, dest)) << volume.error;
    std::vector<testsupport::EbBookInfo> listed = testsupport::listEbBooks(volume);
    ASSERT_EQ(listed.size(), books.size());
    for (std::size_t b = 0; b < books.size(); ++b) {
        std::string directory = listed[b].directory;
        for (char& c : directory) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(directory, bookName(books[b].number));
        ASSERT_TRUE(testsupport::selectEbBook(volume, static_cast<int>(b))) << volume.error;
        for (int i : {0, books[b].count / 2, books[b].count - 1}) {
            std::vector<testsupport::EbHit> hits = testsupport::searchWord(volume, keyOf(books[b].number, i));
            ASSERT_EQ(hits.size(), 1u) << keyOf(books[b].number, i);
            EXPECT_NE(testsupport::readText(volume, hits[0].text).find(markerOf(books[b].number, i, books[b].edition)),
                      std::string::npos)
                << keyOf(books[b].number, i);
        }
    }
}

inline constexpr int kOldCount = 300;
inline constexpr int kNewCount = 6000;

// A volume holding books 1 and 37, converted once and copied for each case.
struct TwoBookVolume {
    TempDir dir;
    std::string dest = dir / "volume";
    Snapshot before;
    TwoBookVolume() {
        static TempDir made;
        static const std::string master = [] {
            std::string path = made / "volume";
            testsupport::makeDirectories(path);
            for (int number : {1, 37}) {
                RunResult run = testsupport::runLexoconv(convertArgs(number, sourceOf(number, kOldCount), path));
                EXPECT_EQ(run.exitCode, 0) << run.output;
            }
            return path;
        }();
        fs::copy(master, dest, fs::copy_options::recursive);
        before = snapshot(dest);
    }
    // What the volume holds besides the two books, after a run that finished.
    void expectOldBooksKept() const {
        const Snapshot now = snapshot(dest);
        for (const char* name : {"VODIRI01", "VODIRI37"}) EXPECT_EQ(bookPart(now, name), bookPart(before, name)) << name;
    }
};

inline std::string catalogOf(const std::string& dest) { return testsupport::readFileBytes(dest + "/CATALOGS"); }
inline int countOf(const std::string& catalog) {
    return book::readBE16(catalog.data());
}
inline std::string nameIn(const std::string& catalog, int k) { return catalog.substr(16 + 164 * static_cast<size_t>(k) + 82, 8); }

// The book a map file of lexoconv's names on its marker line ("" for none).
inline std::string mapOwner(const std::string& path) {
    const std::string bytes = testsupport::readFileBytes(path);
    const std::string marker = "# lexoconv character map of ";
    if (bytes.rfind(marker, 0) != 0) return "";
    return bytes.substr(marker.size(), bytes.find('\n') - marker.size());
}

}  // namespace lexoconv::volumetest