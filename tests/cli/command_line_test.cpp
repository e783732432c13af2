// The command line through the built binary: informational outputs byte for
// byte, the argument errors in their order, both console encodings; and the
// settings it fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "book/reporters.h"
#include "cli/command_line.h"
#include "platform/platform.h"
#include "support/run_binary.h"

using namespace lexoconv;

using testsupport::runLexoconv;
using testsupport::sjis;

namespace {

const char kUsageUtf8[] =
    "書式: lexoconv [オプション...] [辞書番号] [変換元パス] [変換先パス]\n"
    "\n"
    "オプション:\n"
    "  -b  本文中の太字指定を無視            -e  囲み文字を外字で置換\n"
    "  -B  すべての太字指定を無視            -g  外字への太字指定を有効にする\n"
    "  -n  見出しの後で改行なし              -T  外字をTrueTypeフォントから作成\n"
    "  -N  見出しの前で改行                  -w  ワードラップ・禁則処理なし\n"
    "  -i  字下げなし                        -c  複合語インデックスを利用\n"
    "  -r  行頭の品詞記号の前に横線を挿入    -l  参照項目へのリンクを作成\n"
    "  -G  ドイツ語を削除                    -C  カタログファイルを新規作成\n"
    "  -R  ローマ字を削除                    -d  辞書を削除\n"
    "  -m  長音記号つき母音を母音1字で置換   -v  辞書番号の一覧表を表示\n"
    "  -M  長音記号つき母音を母音2字で置換   -V  バージョン情報を表示\n"
    "  -h  全角英数字を半角英数字で置換      -?  ヘルプを表示\n"
    "\n"
    "辞書番号には次のものも指定できます:\n"
    "  all      変換元パスにあるすべての辞書 (-d では変換先にあるすべての辞書)\n"
    "  1,36,37  コンマで区切った番号の辞書\n"
    "\n"
    "このほかのオプション:\n"
    "  -z       本文と外字のファイルを圧縮形式 (.ebz) で作成\n";

// The rows also fix what the usage wins over: -V before or after it, -v, and surplus arguments
// that would otherwise be an error. Each of them still exits with 0.
TEST(Usage, IsPrintedByteForByteInShiftJis) {
    // --help stands for -? wherever -? may stand.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-?"}, {"-V", "-?"}, {"-?", "1"}, {"-v", "-?", "x", "y", "z", "w"}, {"--help"},
          {"-b", "--help"}, {"--version", "--help"}, {"--help", "-V", "1", "a", "b"}}) {
        testsupport::RunResult run = runLexoconv(args);
        EXPECT_EQ(run.exitCode, 0);
        // The first row has no arguments, so the label must not read args[0] there.
        EXPECT_EQ(run.output, sjis(kUsageUtf8)) << (args.empty() ? "" : args[0]);
    }
}

// Widths are counted on the Shift_JIS output, where a kanji or kana of these lines takes two
// bytes, as it takes two console columns. The -b line has 6 bytes of option, 22 of text and 10 of
// padding, so its right half starts at byte 38.
TEST(Usage, LeftCellsAreThirtyEightBytes) {
    std::string usage = runLexoconv({}).output;
    size_t lines = 0;
    // Walks line by line from the -b line and stops at the first line that does not begin like an
    // option, which is the blank line after -h. The count after the loop catches a walk that ended
    // early and so checked too little.
    for (size_t start = usage.find("  -b"); usage.compare(start, 3, "  -") == 0;) {
        size_t end = usage.find('\n', start);
        EXPECT_EQ(usage.substr(start + 38, 3), "  -") << usage.substr(start, end - start);
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 11u);
}

TEST(Usage, UnderAUtf8LocaleTheSameTextIsUtf8) {
    EXPECT_EQ(runLexoconv({}, "C.UTF-8").output, kUsageUtf8);
}

// Sixteen lines: rows 0..15 on the left in cells of 40 columns, rows 16..30
// on the right; the last cell of a line ends with its line break, so no line
// reaches the 80 columns at which a console wraps.
TEST(DictionaryList, PairsRowsSixteenApartOneLineEach) {
    testsupport::RunResult run = runLexoconv({"-v"});
    EXPECT_EQ(run.exitCode, 0);
    std::string expected;
    // Builds one cell as the program should print it: the number right-aligned to two places, a
    // colon and a blank, then the title. That is 4 bytes, so padding the title to 36 makes a left
    // cell of 40. A left title must not exceed 36 bytes, or the unsigned subtraction wraps. The
    // title is added unconverted because the table's bytes are compared directly with the
    // Shift_JIS output.
    auto cell = [&](int row, bool last) {
        const run::DictionaryInfo& info = run::kDictionaryTable[static_cast<size_t>(row)];
        std::string number = std::to_string(info.number);
        if (number.size() < 2) number = " " + number;
        std::string title = info.title;
        expected += number + ": " + title + (last ? "\n" : std::string(36 - title.size(), ' '));
    };
    // Row 0 stands beside row 16 and row 14 beside row 30. Row 15 has no partner, so it is added
    // after the loop as a last cell, without padding.
    for (int row = 0; row < 15; ++row) {
        cell(row, false);
        cell(row + 16, true);
    }
    cell(15, true);
    EXPECT_EQ(run.output, expected);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; start < run.output.size(); start = end + 1) {
        end = run.output.find('\n', start);
        lines.push_back(run.output.substr(start, end - start));
    }
    // Fatal on a mismatch, because fixed lines up to index 15 are read below.
    ASSERT_EQ(lines.size(), 16u);
    for (const std::string& line : lines) {
        // With 40 bytes for the left cell and 4 for the number, a right title may have at most 35
        // bytes. A longer one added to the table fails here.
        EXPECT_LT(line.size(), 80u) << line;
        EXPECT_NE(line.back(), ' ') << line;
    }
    EXPECT_EQ(lines[0], " 1: Grupo Anaya English-Spanish         23: Brandstetter Sci and Tech Eng-Ger");
    EXPECT_EQ(lines[13], "16: " + sjis("三修社 科学技術英独日辞典") + std::string(11, ' ') + "36: " + sjis("研究社 新英和中辞典"));
    EXPECT_EQ(lines[15], "18: Sanshusha Japanese-English");
}

// -V wins over -v, and a dictionary number after it starts no conversion.
TEST(Version, IsOneLineWithTheProjectVersion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-V"}, {"-v", "-V"}, {"--version"}, {"-v", "--version", "1"}}) {
        testsupport::RunResult run = runLexoconv(args);
        EXPECT_EQ(run.exitCode, 0) << args.back();
        EXPECT_EQ(run.output, sjis("lexoconv バージョン " LEXOCONV_TEST_VERSION "\n")) << args.back();
    }
}

// args must not be empty, since the loop labels its failures with args[0].
struct ErrorCase {
    std::vector<std::string> args;
    std::string expectedUtf8;  // the whole output
};

// Each row has its whole output compared, so exactly one error may appear even where several
// apply. An unknown option comes before the usage and the version, and a bad number before missing
// paths: 4294967297 alone is reported as a number, not as a missing source. Of several surplus
// arguments the first is named.
TEST(ArgumentErrors, FollowTheirOrderAndExitWithOne) {
    const std::string title = "書籍名: Grupo Anaya English-Spanish\n";
    const ErrorCase cases[] = {
        {{"-bB"}, "エラー: 無効なオプションです: -bB\n"},
        {{"-"}, "エラー: 無効なオプションです: -\n"},
        {{"--"}, "エラー: 無効なオプションです: --\n"},
        {{"-5", "1", "a", "b"}, "エラー: 無効なオプションです: -5\n"},
        {{"-?", "-x"}, "エラー: 無効なオプションです: -x\n"},  // reported before the usage
        {{"--help", "-x"}, "エラー: 無効なオプションです: -x\n"},
        {{"-x", "--version"}, "エラー: 無効なオプションです: -x\n"},
        // Of the long names only the two are options, written whole.
        {{"--verbose"}, "エラー: 無効なオプションです: --verbose\n"},
        {{"--helpx"}, "エラー: 無効なオプションです: --helpx\n"},
        {{"--HELP"}, "エラー: 無効なオプションです: --HELP\n"},
        {{"-help"}, "エラー: 無効なオプションです: -help\n"},
        {{"--help=1"}, "エラー: 無効なオプションです: --help=1\n"},
        {{"-l"}, "エラー: 辞書番号が指定されていません\n"},
        {{"abc"}, "エラー: 無効な辞書番号です: abc\n"},
        {{"8", "a", "b"}, "エラー: 無効な辞書番号です: 8\n"},
        {{"99999999999", "a", "b"}, "エラー: 無効な辞書番号です: 99999999999\n"},
        {{"4294967297"}, "エラー: 無効な辞書番号です: 4294967297\n"},  // must not wrap to 1
        {{"1"}, "エラー: 変換元パスが指定されていません\n"},
        {{"1", ""}, "エラー: 変換元パスが指定されていません\n"},
        {{"1", "src"}, "エラー: 変換先パスが指定されていません\n"},
        {{"1", "src", ""}, "エラー: 変換先パスが指定されていません\n"},
        {{"1", "src", "dst", "-l"}, "エラー: 引数が多すぎます: -l\n"},
        {{"1", "src", "dst", "--help"}, "エラー: 引数が多すぎます: --help\n"},  // after the number, no option
        {{"-d", "1", "src", "dst", "x", "y"}, "エラー: 引数が多すぎます: x\n"},
    };
    for (const ErrorCase& c : cases) {
        testsupport::RunResult run = runLexoconv(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args[0];
        EXPECT_EQ(run.output, sjis(c.expectedUtf8)) << c.args[0];
    }
}

TEST(ArgumentErrors, UserTextIsEchoedAsTypedUnderEitherEncoding) {
    // A Shift_JIS argument stays Shift_JIS even where the messages become UTF-8.
    std::string typed = "\x83\x65\x83\x58";  // テス in Shift_JIS
    // The typed bytes are not valid UTF-8, so any conversion of the argument on its way into the
    // message would change them and fail the comparison.
    testsupport::RunResult run = runLexoconv({typed}, "C.UTF-8");
    EXPECT_EQ(run.output, "エラー: 無効な辞書番号です: " + typed + "\n");
}

// Runs the parser in-process, so that a test can look at the fields it fills. The program name
// goes in before the pointers are taken, because argv points into the strings of args and a later
// insert could move them.
cli::CommandLine parse(std::vector<std::string> args) {
    cli::CommandLine line;
    args.insert(args.begin(), "lexoconv");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    cli::parseCommandLine(line, static_cast<int>(argv.size()), argv.data());
    return line;
}

// The number argument: one number read as a decimal prefix, as before; a
// list of numbers of the table, each all digits, taken in table order and
// once each; all in any letter case. What names no dictionary is refused.
TEST(DictionaryNumber, NamesOneDictionaryAListOrAll) {
    struct Case {
        const char* argument;
        bool valid;
        cli::Selection selection;
        std::vector<std::int32_t> numbers;
    };
    using cli::Selection;
    // A comma switches to strict reading: 7x alone is taken as 7, but 1,7x is refused, and so are
    // blanks, signs and empty items. For all, the vector stays empty.
    const Case cases[] = {
        {"7", true, Selection::one, {7}},
        {"007", true, Selection::one, {7}},
        {"7x", true, Selection::one, {7}},
        {" +7", true, Selection::one, {7}},
        {"abc", false, Selection::one, {}},
        {"8", false, Selection::one, {}},
        {"1,36,37", true, Selection::list, {1, 36, 37}},
        {"37,1,36", true, Selection::list, {1, 36, 37}},
        {"36,36,1,36", true, Selection::list, {1, 36}},
        {"007,24", true, Selection::list, {7, 24}},
        {"7,7", true, Selection::list, {7}},
        {"all", true, Selection::all, {}},
        {"ALL", true, Selection::all, {}},
        {"All", true, Selection::all, {}},
        {"1,8", false, Selection::list, {}},
        {"1,7x", false, Selection::list, {}},
        {"1,,2", false, Selection::list, {}},
        {",1", false, Selection::list, {}},
        {"1,", false, Selection::list, {}},
        {",", false, Selection::list, {}},
        {"1, 2", false, Selection::list, {}},
        {"1,+2", false, Selection::list, {}},
        {"1,-2", false, Selection::list, {}},
        {"1,all", false, Selection::list, {}},
        {"1,4294967297", false, Selection::list, {}},
        {"alll", false, Selection::one, {}},
        {"al", false, Selection::one, {}},
    };
    for (const Case& c : cases) {
        // Both outputs are fresh for each row, so no result carries over from the row before.
        cli::Selection selection{};
        std::vector<const run::DictionaryInfo*> dictionaries;
        const bool valid = cli::readDictionaries(c.argument, selection, dictionaries);
        EXPECT_EQ(valid, c.valid) << c.argument;
        // For a refused argument only the return value is tested; the selection and numbers in
        // those rows are not compared.
        if (!valid || !c.valid) continue;
        EXPECT_EQ(selection, c.selection) << c.argument;
        std::vector<std::int32_t> numbers;
        // The results point to table entries, so the numbers are read out to compare order and
        // duplicates: 36,36,1,36 must give 1, 36.
        for (const run::DictionaryInfo* dictionary : dictionaries) numbers.push_back(dictionary->number);
        EXPECT_EQ(numbers, c.numbers) << c.argument;
    }
    // Through the binary: the argument as typed in the message.
    for (const char* argument : {"1,8", "1,,36", "36,7x", ",", "all,1"}) {
        testsupport::RunResult run = runLexoconv({argument, "src", "dst"});
        EXPECT_EQ(run.exitCode, 1) << argument;
        EXPECT_EQ(run.output, sjis("エラー: 無効な辞書番号です: ") + argument + "\n") << argument;
    }
}

TEST(DirectoryName, KeepsPathsEndingInASeparatorAndCompletesOthers) {
    struct Case { std::string in, out; };
    const char sep = platform::kSeparator;
    // A final colon, slash or backslash is left alone whatever the platform; only a path without
    // one gets the platform's separator.
    for (const Case& c : {Case{"D:", "D:"}, Case{"D:\\", "D:\\"}, Case{"/mnt/cd/", "/mnt/cd/"},
                          Case{"D:\\cd", std::string("D:\\cd") + sep}, Case{"src", std::string("src") + sep},
                          // a Shift_JIS character whose second byte is 0x5C counts as a separator
                          Case{"\x95\x5c", "\x95\x5c"}}) {
        std::string path = c.in;
        cli::normalizeDirectory(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

// The overrides hold per book: the options as typed stay with the command
// line, and each book's settings clear what its dictionary does not take.
TEST(Settings, OptionsOutsideTheirDictionariesAreCleared) {
    struct Case {
        std::vector<std::string> options;
        std::string number;
        bool dropGerman, dropRomaji, makeLinks, newCatalog;
    };
    // Dictionary 1 takes none of -G, -R and -l, 16 takes the first two, 37 the last two. -C is
    // cleared by -d in either order, hence the two rows for 24.
    const Case cases[] = {
        {{"-G", "-R", "-l", "-C"}, "1", false, false, false, true},
        {{"-G", "-R", "-l"}, "16", true, true, false, false},
        {{"-G", "-R", "-l"}, "37", false, true, true, false},
        {{"-d", "-C"}, "24", false, false, false, false},
        {{"-C", "-d"}, "24", false, false, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {c.number, "/src", "/dst"});
        const cli::CommandLine line = parse(args);
        ASSERT_EQ(line.dictionaries.size(), 1u);
        run::RunSettings settings = cli::bookSettings(line.typed, *line.dictionaries[0]);
        EXPECT_EQ(settings.dropGerman, c.dropGerman) << c.number;
        EXPECT_EQ(settings.dropRomaji, c.dropRomaji) << c.number;
        EXPECT_EQ(settings.makeLinks, c.makeLinks) << c.number;
        EXPECT_EQ(settings.newCatalog, c.newCatalog) << c.number;
        // The number is padded to two digits, so 1 gives VODIRI01 and 16 gives VODIRI16.
        EXPECT_EQ(settings.bookName, "VODIRI" + std::string(c.number.size() < 2 ? "0" : "") + c.number);
        EXPECT_EQ(settings.destDir, "/dst/");
    }
    // In a set each book has its own: -G for 16, -R for 16 and 37, -l for 37.
    const cli::CommandLine line = parse({"-G", "-R", "-l", "-b", "37,1,16", "/src", "/dst"});
    ASSERT_EQ(line.dictionaries.size(), 3u);
    struct Book {
        bool dropGerman, dropRomaji, makeLinks;
    };
    const Book books[] = {{false, false, false}, {true, true, false}, {false, true, true}};
    for (std::size_t b = 0; b < 3; ++b) {
        const run::RunSettings settings = cli::bookSettings(line.typed, *line.dictionaries[b]);
        EXPECT_EQ(settings.dropGerman, books[b].dropGerman) << b;
        EXPECT_EQ(settings.dropRomaji, books[b].dropRomaji) << b;
        EXPECT_EQ(settings.makeLinks, books[b].makeLinks) << b;
        EXPECT_TRUE(settings.ignoreBodyBold) << b;
    }
    // Book 1 clears all three options. If bookSettings changed the typed options instead of its
    // own result, 16 and 37 would lose them too.
    EXPECT_TRUE(line.typed.dropGerman && line.typed.dropRomaji && line.typed.makeLinks);
}

// -z, after the table's 22, goes with every book of a set, and with the
// other options.
TEST(Settings, CompressedBookFilesForEveryBook) {
    const cli::CommandLine line = parse({"-l", "-z", "-C", "all", "/src", "/dst"});
    EXPECT_TRUE(line.typed.compressBookFiles);
    EXPECT_TRUE(line.typed.newCatalog);
    for (const run::DictionaryInfo& dictionary : run::kDictionaryTable) {
        EXPECT_TRUE(cli::bookSettings(line.typed, dictionary).compressBookFiles) << dictionary.number;
    }
    EXPECT_FALSE(parse({"1", "/src", "/dst"}).typed.compressBookFiles);
}

// SOURCE_DATE_EPOCH, the time the compressed files record: decimal seconds
// that the 32 bits of the .ebz header hold; unset or empty is none, any
// other text refused (with -z only: a run without it never reads it).
TEST(SourceDateEpoch, IsSecondsTheHeaderHolds) {
    struct Case {
        const char* text;
        int exitCode;
        std::optional<std::uint32_t> time;
    };
    const Case cases[] = {
        {nullptr, 0, std::nullopt}, {"", 0, std::nullopt},   {"0", 0, 0u},      {"1700000000", 0, 1700000000u},
        {"4294967295", 0, 4294967295u}, {"4294967296", 1, {}}, {"99999999999999999999999", 1, {}},
        {"-1", 1, {}}, {" 1", 1, {}}, {"1.5", 1, {}}, {"12a", 1, {}},
    };
    for (const Case& c : cases) {
        std::optional<std::uint32_t> time;
        const int code = book::exitCodeOf([&] {
            time = cli::readSourceDateEpoch(c.text);
            return 0;
        });
        EXPECT_EQ(code, c.exitCode) << (c.text ? c.text : "(unset)");
        if (code == 0) {
            EXPECT_EQ(time, c.time) << (c.text ? c.text : "(unset)");
        }
    }
    // Through the binary, before anything is read or written.
    ::setenv("SOURCE_DATE_EPOCH", "yesterday", 1);
    testsupport::RunResult refused = runLexoconv({"-z", "1", "/no/such/source", "/no/such/volume"});
    testsupport::RunResult plain = runLexoconv({"-d", "-z", "1", "/no/such/source", "/no/such/volume"});
    ::unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.output, sjis("エラー: SOURCE_DATE_EPOCH の値が正しくありません: yesterday\n"));
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
}

}  // namespace
