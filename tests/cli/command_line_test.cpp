// The command line through the built binary: informational outputs byte for
// byte, the argument errors in their order, both console encodings; and the
// settings it fills.
#include <gtest/gtest.h>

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
    "  -h  全角英数字を半角英数字で置換      -?  ヘルプを表示\n";

TEST(Usage, IsPrintedByteForByteInShiftJis) {
    // --help stands for -? wherever -? may stand.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-?"}, {"-V", "-?"}, {"-?", "1"}, {"-v", "-?", "x", "y", "z", "w"}, {"--help"},
          {"-b", "--help"}, {"--version", "--help"}, {"--help", "-V", "1", "a", "b"}}) {
        testsupport::RunResult run = runLexoconv(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, sjis(kUsageUtf8)) << (args.empty() ? "" : args[0]);
    }
}

TEST(Usage, LeftCellsAreThirtyEightBytes) {
    std::string usage = runLexoconv({}).output;
    size_t lines = 0;
    for (size_t start = usage.find("  -b"); start < usage.size();) {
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
    auto cell = [&](int row, bool last) {
        const run::DictionaryInfo& info = run::kDictionaryTable[static_cast<size_t>(row)];
        std::string number = std::to_string(info.number);
        if (number.size() < 2) number = " " + number;
        std::string title = info.title;
        expected += number + ": " + title + (last ? "\n" : std::string(36 - title.size(), ' '));
    };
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
    ASSERT_EQ(lines.size(), 16u);
    for (const std::string& line : lines) {
        EXPECT_LT(line.size(), 80u) << line;
        EXPECT_NE(line.back(), ' ') << line;
    }
    EXPECT_EQ(lines[0], " 1: Grupo Anaya English-Spanish         23: Brandstetter Sci and Tech Eng-Ger");
    EXPECT_EQ(lines[13], "16: " + sjis("三修社 科学技術英独日辞典") + std::string(11, ' ') + "36: " + sjis("研究社 新英和中辞典"));
    EXPECT_EQ(lines[15], "18: Sanshusha Japanese-English");
}

TEST(Version, IsOneLineWithTheProjectVersion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-V"}, {"-v", "-V"}, {"--version"}, {"-v", "--version", "1"}}) {
        testsupport::RunResult run = runLexoconv(args);
        EXPECT_EQ(run.exitCode, 0) << args.back();
        EXPECT_EQ(run.output, sjis("lexoconv バージョン " LEXOCONV_TEST_VERSION "\n")) << args.back();
    }
}

struct ErrorCase {
    std::vector<std::string> args;
    std::string expectedUtf8;  // the whole output
};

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
    testsupport::RunResult run = runLexoconv({typed}, "C.UTF-8");
    EXPECT_EQ(run.output, "エラー: 無効な辞書番号です: " + typed + "\n");
}

run::RunSettings parse(std::vector<std::string> args) {
    run::RunSettings settings;
    args.insert(args.begin(), "lexoconv");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    cli::parseCommandLine(settings, static_cast<int>(argv.size()), argv.data());
    return settings;
}

TEST(DictionaryNumber, IsReadAsADecimalPrefix) {
    for (const char* number : {"007", "7x", " +7"}) {
        EXPECT_EQ(parse({number, "src", "dst"}).dictionary->number, 7) << number;
    }
}

TEST(DirectoryName, KeepsPathsEndingInASeparatorAndCompletesOthers) {
    struct Case { std::string in, out; };
    const char sep = platform::kSeparator;
    for (const Case& c : {Case{"D:", "D:"}, Case{"D:\\", "D:\\"}, Case{"/mnt/cd/", "/mnt/cd/"},
                          Case{"D:\\cd", std::string("D:\\cd") + sep}, Case{"src", std::string("src") + sep},
                          // a Shift_JIS character whose second byte is 0x5C counts as a separator
                          Case{"\x95\x5c", "\x95\x5c"}}) {
        std::string path = c.in;
        cli::normalizeDirectory(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(Settings, OptionsOutsideTheirDictionariesAreCleared) {
    struct Case {
        std::vector<std::string> options;
        std::string number;
        bool dropGerman, dropRomaji, makeLinks, newCatalog;
    };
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
        run::RunSettings settings = parse(args);
        EXPECT_EQ(settings.dropGerman, c.dropGerman) << c.number;
        EXPECT_EQ(settings.dropRomaji, c.dropRomaji) << c.number;
        EXPECT_EQ(settings.makeLinks, c.makeLinks) << c.number;
        EXPECT_EQ(settings.newCatalog, c.newCatalog) << c.number;
        EXPECT_EQ(settings.bookName, "VODIRI" + std::string(c.number.size() < 2 ? "0" : "") + c.number);
        EXPECT_EQ(settings.destDir, "/dst/");
    }
}

}  // namespace
