// The dictionary table and the paths of a dictionary's source files.
#include "run/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace lexoconv::run {

// Titles are Shift_JIS bytes, as the catalog and the console need them.
const std::array<DictionaryInfo, kDictionaryCount> kDictionaryTable = {{
    {1, "anaydata", "07x01", 0x80, "Grupo Anaya English-Spanish"},
    {2, "anaydata", "07x05", 0x80, "Grupo Anaya Spanish-English"},
    {3, "zanidata", "00x01", 0x80, "Nicola Zanichelli English-Italian"},
    {4, "zanidata", "08x04", 0x80, "Nicola Zanichelli Italian-English"},
    {5, "zanidata", "09x01", 0x80, "Nicola Zanichelli En-Ge-Fr-It-Sp"},
    {6, "woltdata", "10x01", 0x80, "Wolters-Noordhoff English-Dutch"},
    {7, "woltdata", "10x06", 0x80, "Wolters-Noordhoff Dutch-English"},
    {10, "harrdata", "02x01", 0x80, "Harrap Science English-French"},
    {11, "harrdata", "02x02", 0x80, "Harrap Science French-English"},
    {12, "harrdata", "00x01", 0x80, "Harrap Shorter English-French"},
    {13, "harrdata", "00x02", 0x80, "Harrap Shorter French-English"},
    {14, "harrdata", "05x01", 0x80, "Harrap Concise English-German"},
    {15, "harrdata", "00x03", 0x80, "Harrap Concise German-English"},
    // 三修社 科学技術英独日辞典
    {16, "sansdata", "11x01", 0x20,
     "\x8e\x4f\x8f\x43\x8e\xd0\x20\x89\xc8\x8a\x77\x8b\x5a\x8f\x70\x89\x70\x93\xc6\x93\xfa\x8e\xab\x93\x54"},
    {17, "brandata", "00x03", 0x80, "Brandstetter Sci and Tech Ger-Eng"},
    {18, "sansdata", "12x07", 0x30, "Sanshusha Japanese-English"},
    {23, "brandata", "06x01", 0x80, "Brandstetter Sci and Tech Eng-Ger"},
    {24, "sansdata", "13x01", 0x80, "Gendai Publishing English-Chinese"},
    {25, "harrdata", "04x01", 0x80, "Harrap Business English-French"},
    {26, "harrdata", "04x02", 0x80, "Harrap Business French-English"},
    {27, "kunndata", "14x01", 0x80, "Kunnskapsforlaget English-Norwegian"},
    {28, "kunndata", "14x09", 0x80, "Kunnskapsforlaget Norwegian-English"},
    {29, "gylddata", "15x01", 0x80, "Gyldental English-Danish"},
    {30, "gylddata", "15x10", 0x80, "Gyldental Danish-English"},
    {31, "werndata", "16x01", 0x80, "Werner English-Finnish"},
    {32, "werndata", "16x11", 0x80, "Werner Finnish-English"},
    {33, "essedata", "00x01", 0x80, "Esselte English-Swedish"},
    {34, "essedata", "17x12", 0x80, "Esselte Swedish-English"},
    {35, "ntcsdata", "18x01", 0x80, "NTC American Idiom Dictionary"},
    // 研究社 新英和中辞典
    {36, "kendata", "00x01", 0x20, "\x8c\xa4\x8b\x86\x8e\xd0\x20\x90\x56\x89\x70\x98\x61\x92\x86\x8e\xab\x93\x54"},
    // 研究社 新和英中辞典
    {37, "kendata", "19x07", 0x30, "\x8c\xa4\x8b\x86\x8e\xd0\x20\x90\x56\x98\x61\x89\x70\x92\x86\x8e\xab\x93\x54"},
}};

// Numbers have gaps (8, 9 and 19 to 22 have no row), so a number is no index into the table: 10
// stands at position 7. Hence the scan, which ends at the first match. The pointer refers to the
// constant table itself, so it stays valid for the whole run and nobody frees it.
const DictionaryInfo* findDictionary(std::int32_t number) {
    for (const DictionaryInfo& row : kDictionaryTable) {
        if (row.number == number) return &row;
    }
    return nullptr;
}

// Only joins strings; nothing is created on disk. The book name is appended directly, so a
// directory without its final separator would merge with it: "out/" and "VODIRI36" give
// "out/VODIRI36" and "out/VODIRI36/DATA", while "out" would give "outVODIRI36".
BookFiles bookFilesIn(const std::string& directory, const std::string& bookName) {
    BookFiles files;
    files.workDir = directory;
    files.bookDir = directory + bookName;
    files.dataDir = files.bookDir + platform::kSeparator + "DATA";
    files.gaijiDir = files.bookDir + platform::kSeparator + "GAIJI";
    return files;
}

std::string indexWorkPath(const BookFiles& files) { return files.workDir + "index.tmp"; }
std::string listWorkPath(const BookFiles& files) { return files.workDir + "list.tmp"; }

std::string sourceDataPath(const std::string& sourceDir, const DictionaryInfo& dictionary) {
    // The number is padded to two digits: 1 gives "vodiri01.dat", 36 gives "vodiri36.dat". Even
    // the longest 32-bit number, 11 characters with its sign, fits in the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "vodiri%02d.dat", static_cast<int>(dictionary.number));
    std::string relative = std::string(dictionary.sourceSubdir) + platform::kSeparator + name;
    return platform::resolveSourcePath(sourceDir, relative);
}

// Needs settings.dictionary to be set, as it is dereferenced unchecked; the same holds for
// sourceIndexPath.
std::string sourceDataPath(const RunSettings& settings) {
    return sourceDataPath(settings.sourceDir, *settings.dictionary);
}

std::string sourceIndexPath(const RunSettings& settings) {
    const char* code = settings.dictionary->indexCode;
    // Only the first two characters of the code decide. Codes starting with "00" are looked up in
    // the common folder, and several rows share one file there: 3, 12, 33 and 36 all use
    // indexall's san00x01.idx. Dictionary 37, with "19x07", uses san19x07.idx in its own kendata.
    const char* subdir = std::strncmp(code, "00", 2) == 0 ? "indexall" : settings.dictionary->sourceSubdir;
    std::string relative = std::string(subdir) + platform::kSeparator + "san" + code + ".idx";
    return platform::resolveSourcePath(settings.sourceDir, relative);
}

std::vector<const DictionaryInfo*> dictionariesOnDisc(const std::string& sourceDir) {
    std::vector<const DictionaryInfo*> found;
    for (const DictionaryInfo& dictionary : kDictionaryTable) {
        // The body file alone counts; a missing index file does not keep a dictionary off the
        // list.
        if (platform::pathExists(sourceDataPath(sourceDir, dictionary))) found.push_back(&dictionary);
    }
    return found;
}

namespace {

// The folder above a source directory that ends in a separator, with its
// separator; empty for a root ("/", "D:\\", "D:").
std::string parentOf(const std::string& sourceDir) {
    // Windows takes '/' between names as well as its own separator.
    constexpr std::string_view separators = platform::kSeparator == '\\' ? "\\/" : "/";
    std::string_view trimmed(sourceDir);
    while (!trimmed.empty() && separators.find(trimmed.back()) != std::string_view::npos) trimmed.remove_suffix(1);
    // "/" is trimmed to nothing and "D:\" to "D:"; neither has a folder above it.
    if (trimmed.empty() || trimmed.back() == ':') return {};
    const std::size_t cut = trimmed.find_last_of(separators);
    const std::string_view last = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
    // Cutting off "." or ".." would not lead upwards, so another ".." is appended instead: "../"
    // becomes "../../".
    if (last == "." || last == "..") return std::string(trimmed) + platform::kSeparator + ".." + platform::kSeparator;
    // A single relative name such as "kendata/" lies in the current directory, so its parent is
    // "./".
    if (cut == std::string_view::npos) return std::string(".") + platform::kSeparator;
    // The separator at cut is kept: "/disc/kendata/" gives "/disc/", and "/kendata/" gives "/"
    // rather than an empty string, which would mean no parent.
    return std::string(trimmed.substr(0, cut + 1));
}

}  // namespace

// The parent is tried first and wins over folders below. An empty parent must be skipped, since
// paths built on it would be relative to the current directory.
DiscNearby discNear(const std::string& sourceDir) {
    if (const std::string parent = parentOf(sourceDir); !parent.empty() && !dictionariesOnDisc(parent).empty()) {
        return {true, parent};
    }
    std::vector<std::string> names;
    if (platform::listDirectory(sourceDir, names)) {
        // Sorted so that, when several folders hold dictionaries, the choice does not depend on
        // the order of the listing.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string below = sourceDir + name + platform::kSeparator;
            // The directory test comes first, so plain files do not cost a lookup for each row of
            // the table.
            if (platform::isDirectory(below) && !dictionariesOnDisc(below).empty()) return {false, below};
        }
    }
    // Also reached when the directory cannot be listed. The caller has to test path, because above
    // is false here just as it is for a folder below.
    return {};
}

}  // namespace lexoconv::run
