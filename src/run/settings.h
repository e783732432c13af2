// RunSettings and the dictionary table: the read-only description of a run
// that the command line fills once and every stage is handed by the driver.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lexoconv::run {

// One row of the dictionary table (31 rows, searched in table order).
struct DictionaryInfo {
    std::int32_t number;       // what the user types
    const char* sourceSubdir;  // subdirectory of the source directory holding the body file
    const char* indexCode;     // "NNxNN": names the source index file
    std::uint8_t bookType;     // catalog entry and index-table header
    const char* title;         // Shift_JIS, at most 35 bytes
};

inline constexpr int kDictionaryCount = 31;
extern const std::array<DictionaryInfo, kDictionaryCount> kDictionaryTable;
// The row of the dictionary the user numbers number, or nullptr when the
// table has none.
const DictionaryInfo* findDictionary(std::int32_t number);

struct RunSettings {
    bool ignoreBodyBold = false;         // -b
    bool ignoreAllBold = false;          // -B
    bool noBreakAfterHeadword = false;   // -n
    bool breakBeforeHeadword = false;    // -N
    bool noIndent = false;               // -i
    bool ruleBeforePartOfSpeech = false; // -r
    bool dropGerman = false;             // -G (dictionary 16 only)
    bool dropRomaji = false;             // -R (dictionaries 16 and 37 only)
    bool macronToOneVowel = false;       // -m
    bool macronToTwoVowels = false;      // -M
    bool halfWidthAlnum = false;         // -h
    bool enclosedAsGaiji = false;        // -e
    bool boldGaiji = false;              // -g
    bool gaijiFromTrueType = false;      // -T
    bool noWordWrap = false;             // -w
    bool compoundIndex = false;          // -c
    bool makeLinks = false;              // -l (dictionary 37 only)
    bool newCatalog = false;             // -C (cleared by -d)
    bool deleteBook = false;             // -d
    bool listDictionaries = false;       // -v
    bool showVersion = false;            // -V
    bool showHelp = false;               // -?
    // Not among the 22 of the table's two columns: shown on a line of its own.
    bool compressBookFiles = false;      // -z: HONMON and the gaiji fonts as <name>.ebz
    // Under -z, SOURCE_DATE_EPOCH when it is set: the time every compressed
    // file records (identical volumes from identical runs); otherwise each
    // records the time it is written.
    std::optional<std::uint32_t> bookFileTime;

    const DictionaryInfo* dictionary = nullptr;
    std::string sourceDir;  // normalised: ends in a separator
    std::string destDir;    // normalised: ends in a separator
    std::string bookName;   // "VODIRI%02d"
};

// The dictionary whose full-width gaiji fonts are its character font: glyph k
// is the Shift_JIS character of gaiji-mode index k, at code 0xA121 + k (in
// rows of 94), so no full-width code of its book is free for a label's glyph.
inline constexpr std::int32_t kCharacterFontDictionary = 24;
inline bool hasCharacterFont(const RunSettings& settings) {
    return settings.dictionary != nullptr && settings.dictionary->number == kCharacterFontDictionary;
}

// The gaiji fonts a book has: how many of the heights 16, 24, 30 and 48, in
// this order, of each kind (0: none). The catalog entry names them, the gaiji
// stage writes them (gaiji::bookGaijiFonts decides).
struct GaijiFonts {
    int fullWidth = 0;
    int halfWidth = 0;
};

// A book's directories below a directory, and the work files of the run
// that writes it there: the volume itself for a book in place, the run's
// staging directory while it is being converted.
struct BookFiles {
    std::string workDir;   // ends in a separator: index.tmp, list.tmp
    std::string bookDir;   // workDir + bookName
    std::string dataDir;   // bookDir + separator + "DATA"
    std::string gaijiDir;  // bookDir + separator + "GAIJI"
};
// directory ends in a separator.
BookFiles bookFilesIn(const std::string& directory, const std::string& bookName);
// "index.tmp" and "list.tmp" in the work directory: the index conversion's
// leaf pages and candidate list, until the index finalization takes them.
std::string indexWorkPath(const BookFiles& files);
std::string listWorkPath(const BookFiles& files);

// The dictionary's body file and source index file below sourceDir, each
// component found whatever the case of its name.
std::string sourceDataPath(const std::string& sourceDir, const DictionaryInfo& dictionary);
std::string sourceDataPath(const RunSettings& settings);
std::string sourceIndexPath(const RunSettings& settings);

// The dictionaries of the table whose body file is below sourceDir (a name
// there, whatever the case of its letters), in table order.
std::vector<const DictionaryInfo*> dictionariesOnDisc(const std::string& sourceDir);

// Where the disc's dictionaries are when sourceDir (which ends in a
// separator) holds none: in its parent (a folder inside the disc was named,
// such as its kendata) or in one folder right below it (the folder that
// holds the disc was named). The path ends in a separator; empty when
// neither holds a dictionary.
struct DiscNearby {
    bool above = false;  // the parent, rather than a folder below
    std::string path;
};
DiscNearby discNear(const std::string& sourceDir);

}  // namespace lexoconv::run