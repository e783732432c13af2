// The reporters: each prints its whole message, byte for byte, and leaves
// through the one way out with its exit code; the nouns come from the table
// of roles.
#include "book/reporters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/bytes.h"

using namespace lexoconv;

namespace {

// One report and what it must leave behind. The report is kept as a callable so that it runs only
// inside caught, after the capture has begun.
struct Case {
    std::function<void()> report;
    std::string expectedUtf8;  // the whole output
    // Compared as the int that exitCodeOf returns, so a report of a full buffer is expected to
    // give -1 itself, not the 255 that a shell would show for it.
    int exitCode;
};

// What the console received, as this console shows it, and the code the
// run ended with (0: it did not end). No failure of the system stands
// before it, and the console stands at a line's start.
std::pair<std::string, int> caught(const std::function<void()>& report) {
    // An error left by an earlier call would add a reason line to reports such as reportOpenError.
    // A case that wants a reason sets the error inside its own report, which runs after this.
    platform::setLastError({});
    // Ends whatever line an earlier test left open. It is written before the capture starts, so it
    // is no part of the text compared.
    platform::writeSystemText("\n");
    testing::internal::CaptureStdout();
    // A reporter that ends the run never gets to the return, and exitCodeOf gives its code. The 0
    // is reached only when the report comes back, as a note does.
    const int code = book::exitCodeOf([&] {
        report();
        return 0;
    });
    // Text still held by the console's own buffer would be missing from the capture, so it is
    // pushed out first.
    platform::flushConsole();
    return {testing::internal::GetCapturedStdout(), code};
}

TEST(Reporters, PrintTheirMessageAndEndTheRunWithTheirCode) {
    using book::FileRole;
    // A newline at the head of an expected text belongs to the report itself: reportDamagedIndex
    // prints one for After::progress and none for After::lineStart. Positions are shown as eight
    // hex digits, so 0x10 reads 00000010. Empty arguments drop their part of the message:
    // reportTooLarge without a path has no file line, and reportNoGaijiFace without a package has
    // no advice in brackets.
    const Case cases[] = {
        {[] { book::reportCreateError(FileRole::bookBody, "/d/VODIRI01/DATA/HONMON"); },
         "エラー: 変換先本文ファイル '/d/VODIRI01/DATA/HONMON' を作成できません\n", 1},
        {[] { book::reportOpenError(FileRole::sourceIndex, "s/san07x01.idx"); },
         "エラー: 変換元索引ファイル 's/san07x01.idx' を開けません\n", 1},
        {[] { book::reportWriteError(FileRole::catalog, "CATALOGS"); },
         "エラー: 変換先カタログファイル 'CATALOGS' に書き込めません\n", 1},
        {[] { book::reportReadError(FileRole::sourceBody, "v"); }, "エラー: 変換元辞書ファイル 'v' を読み込めません\n", 1},
        {[] { book::reportRemoveError(FileRole::outputFont, "G"); }, "エラー: 変換先外字ファイル 'G' を削除できません\n", 1},
        {[] { book::reportEmptySource(FileRole::sourceBody, "v"); }, "エラー: 変換元辞書ファイル 'v' に項目がありません\n", 1},
        {[] { book::reportDamagedCatalog(FileRole::catalog, "C"); },
         "エラー: 変換先カタログファイル 'C' が壊れています (-C で新しく作り直せます)\n", 1},
        {[] { book::reportForeignFile(FileRole::lock, "L"); },
         "エラー: 変換先ロックファイル 'L' は lexoconv が作ったものではないので使えません (確かめて取り除いてください)\n", 1},
        {[] { book::reportUnfinishedCommit(FileRole::workDir, "W"); },
         "エラー: 変換用一時フォルダ 'W' を更新できません (続きは次の実行が仕上げます)\n", 1},
        {[] { book::reportCutShort(FileRole::sourceFont, "F"); }, "エラー: 変換元外字ファイル 'F' が途中で切れています\n", 1},
        {[] { book::reportBadHeader(FileRole::sourceFont, "F"); },
         "エラー: 変換元外字ファイル 'F' のヘッダが正しくありません\n", 1},
        {[] { book::reportBadSize(FileRole::sourceFont, "F"); },
         "エラー: 変換元外字ファイル 'F' の大きさが正しくありません\n", 1},
        {[] { book::reportDamagedIndex("s/san07x01.idx", 0x1234AB, book::After::lineStart); },
         "エラー: 変換元索引ファイルが壊れています: 001234AB\n  ファイル: 's/san07x01.idx'\n", 1},
        {[] { book::reportDamagedIndex("i", 0x10, book::After::progress); },
         "\nエラー: 変換元索引ファイルが壊れています: 00000010\n  ファイル: 'i'\n", 1},
        {[] { book::reportDamagedRecord("v", 0x7FFFFFFF); },
         "\nエラー: 変換元辞書ファイルの項目が壊れています: 7FFFFFFF\n  ファイル: 'v'\n", 1},
        {[] { book::reportRecordTooLong("v"); }, "\n内部エラー: バッファサイズが足りません。\n  ファイル: 'v'\n", -1},
        {[] { book::reportPositionMapFull("v"); },
         "\n内部エラー: ファイル位置バッファが足りません\n  ファイル: 'v'\n", -1},
        {[] { book::reportTooLarge(FileRole::sourceBody, "v", book::After::lineStart); },
         "内部エラー: 変換元辞書ファイルが大きすぎます\n  ファイル: 'v'\n", 1},
        {[] { book::reportTooLarge(FileRole::bookBody, {}, book::After::progress); },
         "\n内部エラー: 変換先本文ファイルが大きすぎます\n", 1},
        {[] { book::reportTooManyIndexPages(); }, "内部エラー: インデックスが多すぎます\n", 1},
        {[] { book::reportDamagedWorkFile(); }, "\n内部エラー: 索引用一時ファイルが壊れています\n", 1},
        {[] { book::reportLinkKeysFull(); }, "\n内部エラー: リンク先文字列バッファのサイズが足りません\n", 1},
        {[] { book::reportLinkTargetsFull(); }, "\n内部エラー: リンク先情報バッファのサイズが足りません\n", 1},
        {[] { book::reportNoGaijiFace("fonts-ipafont-gothic"); },
         "エラー: 外字を描くフォント 'ＭＳ ゴシック' も、その代わりになるフォントも見つかりません"
         " (パッケージ fonts-ipafont-gothic を入れてください)\n",
         1},
        {[] { book::reportNoGaijiFace(""); },
         "エラー: 外字を描くフォント 'ＭＳ ゴシック' も、その代わりになるフォントも見つかりません\n", 1},
        {[] { book::reportNoDrawingLibrary("libfreetype.so.6", "libfreetype6"); },
         "\nエラー: -T で外字を描くライブラリ 'libfreetype.so.6' を読み込めません (パッケージ libfreetype6 を入れてください)\n",
         1},
        {[] { book::reportInvalidOption("-x"); }, "エラー: 無効なオプションです: -x\n", 1},
        {[] { book::reportNoDictionaryNumber(); }, "エラー: 辞書番号が指定されていません\n", 1},
        {[] { book::reportInvalidDictionaryNumber("8"); }, "エラー: 無効な辞書番号です: 8\n", 1},
        {[] { book::reportNoSourcePath(); }, "エラー: 変換元パスが指定されていません\n", 1},
        {[] { book::reportNoDestinationPath(); }, "エラー: 変換先パスが指定されていません\n", 1},
        {[] { book::reportTooManyArguments("x"); }, "エラー: 引数が多すぎます: x\n", 1},
    };
    for (const Case& c : cases) {
        const auto [output, code] = caught(c.report);
        // The table is written in UTF-8, while the output is in the console's encoding, so the
        // expected text is converted before the two are compared.
        EXPECT_EQ(output, testsupport::console(c.expectedUtf8));
        // The cases have no names, so the expected message is printed to tell which one failed.
        EXPECT_EQ(code, c.exitCode) << c.expectedUtf8;
    }
}

// Paths and arguments are the user's bytes, echoed as typed whatever the
// console's encoding; a note goes on with the run.
TEST(Reporters, EchoTheUsersBytesAndNotesLetTheRunGoOn) {
    // These bytes are not valid UTF-8, since 0x83 cannot begin a character there; a reporter that
    // took the path for UTF-8 and converted it would not give them back unchanged.
    const std::string typed = "\x83\x65\x83\x58";  // テス in Shift_JIS
    // Only the fixed words go through console; the typed bytes are joined in between as they are.
    EXPECT_EQ(caught([&] { book::reportOpenError(book::FileRole::sourceFont, typed); }).first,
              testsupport::console("エラー: 変換元外字ファイル '") + typed + testsupport::console("' を開けません\n"));
    EXPECT_EQ(caught([&] { book::reportInvalidOption(typed); }).first,
              testsupport::console("エラー: 無効なオプションです: ") + typed + "\n");
    // Both the text and the code are kept here, because a note has to return to its caller and so
    // leave the code at 0.
    const auto [note, code] = caught([] { book::note(book::Note::usersMap, "m"); });
    EXPECT_EQ(note,
              testsupport::console("注意: 変換先外字対応表ファイル 'm' は lexoconv が書いたものではないので、そのままにします\n"));
    EXPECT_EQ(code, 0);
    // Two codes, to show that the note lists them in order as hex with a space between.
    const std::uint16_t blank[] = {0xA245, 0xA24F};
    const auto [gaijiNote, gaijiCode] = caught([&] { book::noteBlankGaiji("Tahoma", blank); });
    EXPECT_EQ(gaijiNote, testsupport::console("注意: 外字 A245 A24F はフォント 'Tahoma' で描けないため空白です\n"));
    EXPECT_EQ(gaijiCode, 0);
}

// After a failed call of the system, a message about its file says why, and
// where the user can mend it, what to do; a message of the run's own (a
// damaged file) has no reason. A progress line that stands open is ended
// before any message.
TEST(Reporters, SayWhyAndWhatToDoOnALineOfTheirOwn) {
    using platform::Failure;
    // Shared by two cases: the write error must give this failure as its reason, and the cut short
    // file must not mention it.
    const platform::SystemError full{Failure::noSpace, 28};
    // Has no exit code, unlike Case: these cases compare the text alone.
    struct Reasoned {
        std::function<void()> report;
        std::string expectedUtf8;
    };
    const Reasoned cases[] = {
        {[&] {
             // Set inside the report because caught clears the last error before it runs the
             // report.
             platform::setLastError(full);
             book::reportWriteError(book::FileRole::bookBody, "H");
         },
         "エラー: 変換先本文ファイル 'H' に書き込めません\n  理由: ディスクの空き容量がありません\n"},
        {[] {
             // The hint adds a third line after the reason, and the folder passed with it, 'v/',
             // is the one named there.
             platform::setLastError({Failure::noSuchFile, 2});
             book::reportCreateError(book::FileRole::catalog, "v/CATALOGS", {book::Hint::makeDestination, "v/"});
         },
         "エラー: 変換先カタログファイル 'v/CATALOGS' を作成できません\n  理由: そのようなファイルやフォルダはありません\n"
         "  対処: 変換先フォルダ 'v/' を先に作ってください\n"},
        {[] {
             // A failure of no known kind is shown by its number, here 71; the ones above are put
             // in words and their numbers 28 and 2 do not appear.
             platform::setLastError({Failure::other, 71});
             book::reportReadError(book::FileRole::sourceBody, "v");
         },
         "エラー: 変換元辞書ファイル 'v' を読み込めません\n  理由: システムエラー 71\n"},
        {[&] {
             // The error is set just as for the write error, yet no reason line may follow: a file
             // cut short is found by the run, not by a failed call.
             platform::setLastError(full);
             book::reportCutShort(book::FileRole::sourceFont, "F");
         },
         "エラー: 変換元外字ファイル 'F' が途中で切れています\n"},
        {[] {
             // The progress text has no newline, so the line stands open. reportOpenError prints
             // no leading newline when the console is at a line's start, as the table above shows,
             // but here one has to come before the message.
             platform::writeSystemText(book::sjis("\r外字を変換中... 37%終了"));
             book::reportOpenError(book::FileRole::sourceFont, "F");
         },
         "\r外字を変換中... 37%終了\nエラー: 変換元外字ファイル 'F' を開けません\n"},
        {[] {
             // reportDamagedRecord has a leading newline even at a line's start. With a line open
             // there must still be just one, so ending that line and the report's own newline may
             // not add up to an empty line.
             platform::writeSystemText(book::sjis("\r本文を変換中... 5%終了"));
             book::reportDamagedRecord("v", 0x10);
         },
         "\r本文を変換中... 5%終了\nエラー: 変換元辞書ファイルの項目が壊れています: 00000010\n  ファイル: 'v'\n"},
    };
    for (const Reasoned& c : cases) {
        // The progress text is written inside the report too, so it is captured and compared
        // together with the message that follows it.
        EXPECT_EQ(caught(c.report).first, testsupport::console(c.expectedUtf8));
    }
}

}  // namespace
