// The option table, argument parsing and the three informational outputs.
// Fills the RunSettings it is given; opens no file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/reporters.h"
#include "cli/command_line.h"
#include "platform/platform.h"

// The project's version, from CMakeLists.txt (its one place).
#ifndef LEXOCONV_VERSION
#error "LEXOCONV_VERSION is defined by the build (src/CMakeLists.txt)"
#endif

namespace lexoconv::cli {

using run::DictionaryInfo;
using run::RunSettings;
using run::kDictionaryCount;
using run::kDictionaryTable;

const std::array<OptionEntry, kOptionCount> kOptionTable = {{
    {'b', &RunSettings::ignoreBodyBold, "本文中の太字指定を無視"},
    {'B', &RunSettings::ignoreAllBold, "すべての太字指定を無視"},
    {'n', &RunSettings::noBreakAfterHeadword, "見出しの後で改行なし"},
    {'N', &RunSettings::breakBeforeHeadword, "見出しの前で改行"},
    {'i', &RunSettings::noIndent, "字下げなし"},
    {'r', &RunSettings::ruleBeforePartOfSpeech, "行頭の品詞記号の前に横線を挿入"},
    {'G', &RunSettings::dropGerman, "ドイツ語を削除"},
    {'R', &RunSettings::dropRomaji, "ローマ字を削除"},
    {'m', &RunSettings::macronToOneVowel, "長音記号つき母音を母音1字で置換"},
    {'M', &RunSettings::macronToTwoVowels, "長音記号つき母音を母音2字で置換"},
    {'h', &RunSettings::halfWidthAlnum, "全角英数字を半角英数字で置換"},
    {'e', &RunSettings::enclosedAsGaiji, "囲み文字を外字で置換"},
    {'g', &RunSettings::boldGaiji, "外字への太字指定を有効にする"},
    {'T', &RunSettings::gaijiFromTrueType, "外字をTrueTypeフォントから作成"},
    {'w', &RunSettings::noWordWrap, "ワードラップ・禁則処理なし"},
    {'c', &RunSettings::compoundIndex, "複合語インデックスを利用"},
    {'l', &RunSettings::makeLinks, "参照項目へのリンクを作成"},
    {'C', &RunSettings::newCatalog, "カタログファイルを新規作成"},
    {'d', &RunSettings::deleteBook, "辞書を削除"},
    {'v', &RunSettings::listDictionaries, "辞書番号の一覧表を表示"},
    {'V', &RunSettings::showVersion, "バージョン情報を表示"},
    {'?', &RunSettings::showHelp, "ヘルプを表示"},
}};

const std::array<OptionEntry, kLaterOptionCount> kLaterOptions = {{
    {'z', &RunSettings::compressBookFiles, "本文と外字のファイルを圧縮形式 (.ebz) で作成"},
}};

namespace {

// The long names every Linux user tries first, each standing for its letter
// wherever the letter may stand; no other long name is an option.
struct LongOption {
    const char* name;
    char letter;
};
constexpr LongOption kLongOptions[] = {{"--help", '?'}, {"--version", 'V'}};

// The option letter an argument beginning with '-' names: the second
// character of a two-character argument, the letter of a long name; 0 for
// anything else.
char optionLetter(const char* argument) {
    if (std::strlen(argument) == 2) return argument[1];
    for (const LongOption& option : kLongOptions) {
        if (std::strcmp(argument, option.name) == 0) return option.letter;
    }
    return 0;
}

// The number argument that names every dictionary, in any letter case.
constexpr std::string_view kAllDictionaries = "all";

// Reads a decimal integer as the C library's atoi does: white space, an
// optional sign, digits up to the first non-digit; no digits give 0. Values
// beyond 32 bits saturate, so no number past the table can wrap into it.
std::int32_t readDecimal(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        if (value < (std::int64_t{1} << 32)) value = value * 10 + (*text - '0');
        ++text;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

namespace {

template <std::size_t N>
bool setOption(const std::array<OptionEntry, N>& table, RunSettings& settings, char letter) {
    for (const OptionEntry& option : table) {
        if (option.letter == letter) {
            settings.*option.flag = true;
            return true;
        }
    }
    return false;
}

}  // namespace

int findOption(RunSettings& settings, char letter) {
    return setOption(kOptionTable, settings, letter) || setOption(kLaterOptions, settings, letter) ? 0 : 1;
}

std::optional<std::uint32_t> readSourceDateEpoch(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::uint64_t seconds = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || seconds > UINT32_MAX) book::reportBadSourceDateEpoch(text);
        seconds = seconds * 10 + static_cast<std::uint64_t>(*digit - '0');
    }
    if (seconds > UINT32_MAX) book::reportBadSourceDateEpoch(text);
    return static_cast<std::uint32_t>(seconds);
}

void normalizeDirectory(std::string& path) {
    if (!path.empty()) {
        char last = path.back();
        if (last == '/' || last == ':' || last == '\\') return;
    }
    path += platform::kSeparator;
}

void printUsage() {
    std::string text = book::sjis("書式: lexoconv [オプション...] [辞書番号] [変換元パス] [変換先パス]\n\nオプション:\n");
    for (int k = 0; k < 11; ++k) {
        const OptionEntry& left = kOptionTable[static_cast<size_t>(k)];
        const OptionEntry& right = kOptionTable[static_cast<size_t>(k + 11)];
        char cell[128];
        std::snprintf(cell, sizeof cell, "  -%c  %-32s", left.letter, book::sjis(left.description).c_str());
        text += cell;
        std::snprintf(cell, sizeof cell, "  -%c  %s\n", right.letter, book::sjis(right.description).c_str());
        text += cell;
    }
    text += book::sjis(
        "\n辞書番号には次のものも指定できます:\n"
        "  all      変換元パスにあるすべての辞書 (-d では変換先にあるすべての辞書)\n"
        "  1,36,37  コンマで区切った番号の辞書\n"
        "\nこのほかのオプション:\n");
    for (const OptionEntry& option : kLaterOptions) {
        char line[128];
        std::snprintf(line, sizeof line, "  -%c       %s\n", option.letter, book::sjis(option.description).c_str());
        text += line;
    }
    platform::writeSystemText(text);
}

void printVersion() {
    platform::writeSystemText(book::sjis("lexoconv バージョン " LEXOCONV_VERSION "\n"));
}

void printDictionaryList() {
    // Rows 0..15 on the left, 16..30 on the right, a line each. A left cell
    // is 40 columns wide (every title is at most 35 bytes); the last cell of
    // a line ends with the line break, so no line reaches the 80 columns at
    // which a console would wrap it, and a pager or a file shows the same.
    std::string text;
    auto cell = [&text](const DictionaryInfo& row, bool last) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, last ? "%2d: %s\n" : "%2d: %-36s", static_cast<int>(row.number),
                      row.title);
        text += buffer;
    };
    for (int row = 0; row <= 15; ++row) {
        bool paired = row + 16 < kDictionaryCount;
        cell(kDictionaryTable[static_cast<size_t>(row)], !paired);
        if (paired) cell(kDictionaryTable[static_cast<size_t>(row + 16)], true);
    }
    platform::writeSystemText(text);
}

bool readDictionaries(std::string_view argument, Selection& selection,
                      std::vector<const DictionaryInfo*>& dictionaries) {
    dictionaries.clear();
    auto sameLetter = [](char typed, char letter) { return std::tolower(static_cast<unsigned char>(typed)) == letter; };
    if (std::equal(argument.begin(), argument.end(), kAllDictionaries.begin(), kAllDictionaries.end(), sameLetter)) {
        selection = Selection::all;
        return true;
    }
    if (argument.find(',') == std::string_view::npos) {
        selection = Selection::one;
        const DictionaryInfo* dictionary = run::findDictionary(readDecimal(std::string(argument).c_str()));
        if (dictionary == nullptr) return false;
        dictionaries.push_back(dictionary);
        return true;
    }
    // A list: every element digits only and a number of the table; each
    // dictionary once, in table order.
    selection = Selection::list;
    std::array<bool, kDictionaryCount> listed{};
    for (std::size_t start = 0; start <= argument.size();) {
        std::size_t end = std::min(argument.find(',', start), argument.size());
        const std::string element(argument.substr(start, end - start));
        if (element.empty() || element.find_first_not_of("0123456789") != std::string::npos) return false;
        const DictionaryInfo* dictionary = run::findDictionary(readDecimal(element.c_str()));
        if (dictionary == nullptr) return false;
        listed[static_cast<std::size_t>(dictionary - kDictionaryTable.data())] = true;
        start = end + 1;
    }
    for (std::size_t row = 0; row < listed.size(); ++row) {
        if (listed[row]) dictionaries.push_back(&kDictionaryTable[row]);
    }
    return true;
}

RunSettings bookSettings(const RunSettings& typed, const DictionaryInfo& dictionary) {
    RunSettings settings = typed;
    settings.dictionary = &dictionary;
    const std::int32_t number = dictionary.number;
    if (number != 16) settings.dropGerman = false;
    if (number != 16 && number != 37) settings.dropRomaji = false;
    if (number != 37) settings.makeLinks = false;
    char name[16];
    std::snprintf(name, sizeof name, "VODIRI%02d", static_cast<int>(number));
    settings.bookName = name;
    return settings;
}

void parseCommandLine(CommandLine& line, int argc, char** argv) {
    RunSettings& settings = line.typed;
    if (argc <= 1) {
        line.request = Request::usage;
        return;
    }
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const char* argument = argv[next];
        char letter = optionLetter(argument);
        if (letter == 0 || findOption(settings, letter) != 0) {
            book::reportInvalidOption(argument);
        }
    }
    line.request = settings.showHelp           ? Request::usage
                   : settings.showVersion      ? Request::version
                   : settings.listDictionaries ? Request::list
                                               : Request::books;
    if (line.request != Request::books) return;
    if (settings.deleteBook) settings.newCatalog = false;

    int positional = argc - next;
    if (positional < 1) book::reportNoDictionaryNumber();
    if (!readDictionaries(argv[next], line.selection, line.dictionaries)) {
        book::reportInvalidDictionaryNumber(argv[next]);
    }

    // An empty path has no last byte to test; taken as a separator it would
    // name the root directory, so it counts as no path at all.
    if (positional < 2 || argv[next + 1][0] == '\0') book::reportNoSourcePath();
    settings.sourceDir = argv[next + 1];
    normalizeDirectory(settings.sourceDir);
    if (positional < 3 || argv[next + 2][0] == '\0') book::reportNoDestinationPath();
    settings.destDir = argv[next + 2];
    normalizeDirectory(settings.destDir);
    if (positional > 3) book::reportTooManyArguments(argv[next + 3]);
    if (settings.compressBookFiles && !settings.deleteBook) {
        settings.bookFileTime = readSourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
    }
}

}  // namespace lexoconv::cli