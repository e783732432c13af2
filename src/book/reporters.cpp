// The reporters and the table of file roles; see reporters.h.
#include "book/reporters.h"

#include <cstdio>

namespace lexoconv::book {

namespace {

std::string utf8Noun(FileRole role) { return kFileRoleNouns[static_cast<std::size_t>(role)].noun; }

// The one way out of a failed run; see RunFailure.
[[noreturn]] void endRun(int exitCode) { throw RunFailure{exitCode}; }

// Prints a whole message of system text (UTF-8 here) and ends the run.
[[noreturn]] void fail(std::string_view utf8Message, int exitCode) {
    platform::writeSystemText(sjis(utf8Message));
    endRun(exitCode);
}

// "<lead><noun> '<path><tail>": the form of every message about a file.
void writeFileLine(std::string_view utf8Lead, FileRole role, std::string_view path, std::string_view utf8Tail) {
    platform::writeSystemText(sjis(utf8Lead));
    platform::writeSystemText(nounOf(role));
    platform::writeSystemText(" '");
    platform::writeUserText(path);
    platform::writeSystemText(sjis(utf8Tail));
}

[[noreturn]] void failOnFile(FileRole role, std::string_view path, std::string_view utf8Tail) {
    writeFileLine("エラー: ", role, path, utf8Tail);
    endRun(kExitFailure);
}

// A system message, the user's argument as typed, a line end.
[[noreturn]] void failOnArgument(std::string_view utf8Message, std::string_view argument) {
    platform::writeSystemText(sjis(utf8Message));
    platform::writeUserText(argument);
    platform::writeSystemText("\n");
    endRun(kExitFailure);
}

std::string hex8(std::int64_t offset) {
    char figure[16];
    std::snprintf(figure, sizeof figure, "%08X", static_cast<unsigned>(offset));
    return figure;
}

std::string lineStart(After after) { return after == After::progress ? "\n" : ""; }

}  // namespace

std::string nounOf(FileRole role) { return sjis(utf8Noun(role)); }

void endRunWith(int exitCode) { endRun(exitCode); }

// ---- Files --------------------------------------------------------------------------

void reportCreateError(FileRole role, std::string_view path) { failOnFile(role, path, "' を作成できません\n"); }

void reportOpenError(FileRole role, std::string_view path) { failOnFile(role, path, "' を開けません\n"); }

void reportWriteError(FileRole role, std::string_view path) { failOnFile(role, path, "' に書き込めません\n"); }

void reportReadError(FileRole role, std::string_view path) { failOnFile(role, path, "' を読み込めません\n"); }

void reportRemoveError(FileRole role, std::string_view path) { failOnFile(role, path, "' を削除できません\n"); }

void reportEmptySource(FileRole role, std::string_view path) { failOnFile(role, path, "' に項目がありません\n"); }

void reportDamagedCatalog(FileRole role, std::string_view path) {
    failOnFile(role, path, "' が壊れています (-C で新しく作り直せます)\n");
}

void reportForeignFile(FileRole role, std::string_view path) {
    failOnFile(role, path, "' は lexoconv が作ったものではないので使えません (確かめて取り除いてください)\n");
}

void reportUnfinishedCommit(FileRole role, std::string_view path) {
    failOnFile(role, path, "' を更新できません (続きは次の実行が仕上げます)\n");
}

void reportNoDictionaries(FileRole role, std::string_view path) {
    failOnFile(role, path, "' に変換できる辞書がありません\n");
}

void reportCutShort(FileRole role, std::string_view path) { failOnFile(role, path, "' が途中で切れています\n"); }

void reportBadHeader(FileRole role, std::string_view path) { failOnFile(role, path, "' のヘッダが正しくありません\n"); }

void reportBadSize(FileRole role, std::string_view path) { failOnFile(role, path, "' の大きさが正しくありません\n"); }

// ---- Disc images as the source --------------------------------------------------------

void reportNotDiscImage(std::string_view path) {
    platform::writeSystemText(sjis("エラー: 変換元パス '"));
    platform::writeUserText(path);
    fail("' はフォルダでもディスクイメージ (.iso、.cue、.nrg) でもありません\n", kExitFailure);
}

void reportDamagedImage(std::string_view where) { failOnFile(FileRole::sourceImage, where, "' が壊れています\n"); }

void reportUnsupportedTrack(std::string_view path) {
    failOnFile(FileRole::sourceImage, path,
               "' の最初のトラックは読めない形式です (読めるのはファイルの先頭から始まる MODE1/2352 か MODE1/2048 のデータトラックです)\n");
}

void reportMissingTrackFile(std::string_view cue, std::string_view track) {
    writeFileLine("エラー: ", FileRole::sourceImage, cue, "' のトラックのファイル '");
    platform::writeUserText(track);
    fail("' を開けません\n", kExitFailure);
}

void reportImageDirectoryOutside(std::string_view where) {
    failOnFile(FileRole::sourceImage, where, "' のディレクトリがイメージの外を指しています\n");
}

void reportOverlappingExtents(std::string_view where, std::string_view other) {
    writeFileLine("エラー: ", FileRole::sourceImage, where, "' がほかのファイル '");
    platform::writeUserText(other);
    fail("' と重なっています\n", kExitFailure);
}

void reportImageNeedsDrive(std::string_view path) {
    platform::writeSystemText(sjis("エラー: この Windows 版はディスクイメージ '"));
    platform::writeUserText(path);
    fail("' を直接は読めません。.iso はエクスプローラーでダブルクリックするとドライブとして開くので、そのドライブ名 "
         "(E:\\ など) を変換元パスに指定してください。.cue/.bin と .nrg は先に .iso に変換してください\n",
         kExitFailure);
}

// ---- Damaged sources and the run's own limits ------------------------------------------

void reportDamagedIndex(std::int64_t offset, After after) {
    fail(lineStart(after) + "エラー: " + utf8Noun(FileRole::sourceIndex) + "が壊れています: " + hex8(offset) + "\n",
         kExitFailure);
}

void reportDamagedRecord(std::int64_t recordOffset) {
    fail("\nエラー: " + utf8Noun(FileRole::sourceBody) + "の項目が壊れています: " + hex8(recordOffset) + "\n",
         kExitFailure);
}

void reportRecordTooLong() { fail("\n内部エラー: バッファサイズが足りません。\n", kExitInternalLimit); }

void reportPositionMapFull() { fail("\n内部エラー: ファイル位置バッファが足りません\n", kExitInternalLimit); }

void reportTooLarge(FileRole role, After after) {
    fail(lineStart(after) + "内部エラー: " + utf8Noun(role) + "が大きすぎます\n", kExitFailure);
}

void reportTooManyIndexPages() { fail("内部エラー: インデックスが多すぎます\n", kExitFailure); }

void reportDamagedWorkFile() {
    fail("\n内部エラー: " + utf8Noun(FileRole::indexWork) + "が壊れています\n", kExitFailure);
}

void reportLinkKeysFull() { fail("\n内部エラー: リンク先文字列バッファのサイズが足りません\n", kExitFailure); }

void reportLinkTargetsFull() { fail("\n内部エラー: リンク先情報バッファのサイズが足りません\n", kExitFailure); }

void reportNoGaijiFace() {
    fail("エラー: 外字を描くフォント 'ＭＳ ゴシック' も、その代わりになるフォントも見つかりません\n", kExitFailure);
}

void reportNoDrawingLibrary(std::string_view library, std::string_view package) {
    fail("\nエラー: -T で外字を描くライブラリ '" + std::string(library) + "' を読み込めません (パッケージ " +
             std::string(package) + " を入れてください)\n",
         kExitFailure);
}

// ---- Arguments ----------------------------------------------------------------------

void reportInvalidOption(std::string_view argument) { failOnArgument("エラー: 無効なオプションです: ", argument); }

void reportNoDictionaryNumber() { failOnArgument("エラー: 辞書番号が指定されていません", {}); }

void reportInvalidDictionaryNumber(std::string_view argument) {
    failOnArgument("エラー: 無効な辞書番号です: ", argument);
}

void reportNoSourcePath() { failOnArgument("エラー: 変換元パスが指定されていません", {}); }

void reportNoDestinationPath() { failOnArgument("エラー: 変換先パスが指定されていません", {}); }

void reportTooManyArguments(std::string_view argument) { failOnArgument("エラー: 引数が多すぎます: ", argument); }

// ---- Notes -----------------------------------------------------------------------

void noteFile(FileRole role, std::string_view path, std::string_view utf8Tail) {
    writeFileLine("注意: ", role, path, utf8Tail);
}

}  // namespace lexoconv::book