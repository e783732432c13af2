// The reporters, the notes and the tables of file roles, reasons and hints;
// see reporters.h.
#include "book/reporters.h"

#include <cstdio>

namespace lexoconv::book {

namespace {

// The role's value is the row number, which the static_assert in reporters.h guarantees. The noun
// stays UTF-8, so a caller can join it into a longer UTF-8 message that is converted once as a
// whole; nounOf gives the converted form for text written piece by piece.
std::string utf8Noun(FileRole role) { return kFileRoleNouns[static_cast<std::size_t>(role)].noun; }

// The one way out of a failed run; see RunFailure.
[[noreturn]] void endRun(int exitCode) { throw RunFailure{exitCode}; }

// Ends a progress line that stands open, so that what follows has a line
// of its own. Messages that begin with their own line break (After::progress)
// keep it as they are.
void startOwnLine() {
    // Writes nothing when the console already stands at the start of a line, so no blank line
    // appears before the message.
    if (platform::consoleLineOpen()) platform::writeSystemText("\n");
}

// "  ファイル: '<path>'\n": the source file a message of the run's own form
// came from.
void writeFileOf(std::string_view path) {
    // An empty path means that the message concerns no source file, as with
    // reportTooManyIndexPages, or with reportTooLarge for the book's own HONMON.
    if (path.empty()) return;
    platform::writeSystemText(sjis("  ファイル: '"));
    platform::writeUserText(path);
    platform::writeSystemText("'\n");
}

// Prints a whole message of system text (UTF-8 here), for a message about a
// source file the file after it, and ends the run.
[[noreturn]] void fail(std::string_view utf8Message, int exitCode, std::string_view sourcePath = {}) {
    // A message that begins with a line break already ends the open line; calling startOwnLine as
    // well would leave a blank one. The test for empty comes first because front() on an empty
    // view is undefined.
    if (utf8Message.empty() || utf8Message.front() != '\n') startOwnLine();
    platform::writeSystemText(sjis(utf8Message));
    writeFileOf(sourcePath);
    // This throws, so the message and its file line must be written before it.
    endRun(exitCode);
}

// The rest of a message whose line was begun, then the end of the run.
[[noreturn]] void finishAndEnd(std::string_view utf8Rest, int exitCode) {
    // The open line here is the message's own, so startOwnLine must not be called: it would break
    // the message in two after the path.
    platform::writeSystemText(sjis(utf8Rest));
    endRun(exitCode);
}

// "<lead><noun> '<path><tail>": the form of every message about a file.
void writeFileLine(std::string_view utf8Lead, FileRole role, std::string_view path, std::string_view utf8Tail) {
    // The opening quote is written here and the closing one belongs to the tail. Role catalog,
    // path "out/CATALOGS" and the tail "' を開けません\n" give "エラー: 変換先カタログファイル 'out/CATALOGS' を開けません".
    startOwnLine();
    platform::writeSystemText(sjis(utf8Lead));
    // nounOf has already converted the noun to Shift_JIS, so it must not pass through sjis again.
    platform::writeSystemText(nounOf(role));
    platform::writeSystemText(" '");
    platform::writeUserText(path);
    platform::writeSystemText(sjis(utf8Tail));
}

// "  対処: <text>\n", the advice's path in place of %s.
void writeAdvice(const Advice& advice) {
    // Hint::none is the default of Advice, so callers can pass their advice on without testing it.
    if (advice.hint == Hint::none) return;
    const std::string_view text = kHintTexts[static_cast<std::size_t>(advice.hint)].text;
    // The text is cut while it is still UTF-8, and each half is converted on its own. The user's
    // path thus goes out through writeUserText and never through sjis. Only the first %s is
    // replaced.
    const std::size_t at = text.find("%s");
    platform::writeSystemText(sjis("  対処: "));
    if (at == std::string_view::npos) {
        platform::writeSystemText(sjis(text));
    } else {
        platform::writeSystemText(sjis(text.substr(0, at)));
        platform::writeUserText(advice.path);
        // Skips the two characters of "%s".
        platform::writeSystemText(sjis(text.substr(at + 2)));
    }
    platform::writeSystemText("\n");
}


// For a fault found in what a file is or holds. No system call failed, so no reason is shown:
// lastError could only name something unrelated.
[[noreturn]] void failOnFile(FileRole role, std::string_view path, std::string_view utf8Tail) {
    writeFileLine("エラー: ", role, path, utf8Tail);
    endRun(kExitFailure);
}

// A failed system call on the file: the message, the reason, the advice.
[[noreturn]] void failOnCall(FileRole role, std::string_view path, std::string_view utf8Tail,
                             const Advice& advice = {}) {
    // Taken before anything is printed, because writing to the console may itself change the last
    // error. For the same reason a caller must come here straight from the failed call, with no
    // other system call between.
    const platform::SystemError why = platform::lastError();
    writeFileLine("エラー: ", role, path, utf8Tail);
    platform::writeSystemText(reasonLine(why));
    writeAdvice(advice);
    endRun(kExitFailure);
}

// A system message, the user's argument as typed, a line end.
[[noreturn]] void failOnArgument(std::string_view utf8Message, std::string_view argument) {
    // A message with nothing to echo passes an empty argument, and its line ends right after the
    // system text.
    startOwnLine();
    platform::writeSystemText(sjis(utf8Message));
    platform::writeUserText(argument);
    platform::writeSystemText("\n");
    endRun(kExitFailure);
}

// Eight upper-case digits, filled with zeros: 0x1F40 gives "00001F40". The cast keeps the low 32
// bits of the offset. The result is plain ASCII, so it can be joined to UTF-8 text before the
// conversion.
std::string hex8(std::int64_t offset) {
    char figure[16];
    std::snprintf(figure, sizeof figure, "%08X", static_cast<unsigned>(offset));
    return figure;
}

// The "\n" for After::progress becomes the first character of the message, by which fail knows to
// leave startOwnLine out. With After::lineStart, fail does its usual check for an open line.
std::string lineStart(After after) { return after == After::progress ? "\n" : ""; }

}  // namespace

std::string nounOf(FileRole role) { return sjis(utf8Noun(role)); }

std::string reasonLine(platform::SystemError error) {
    // An empty result lets callers write the reason line without a test of their own.
    if (error.failure == platform::Failure::none) return {};
    std::string text = kFailureTexts[static_cast<std::size_t>(error.failure)].text;
    // The table's text for other ends in a space, so the number follows directly: code 71 gives
    // "システムエラー 71".
    if (error.failure == platform::Failure::other) text += std::to_string(error.code);
    return sjis("  理由: " + text + "\n");
}

// ---- Files --------------------------------------------------------------------------

void reportCreateError(FileRole role, std::string_view path, const Advice& advice) {
    failOnCall(role, path, "' を作成できません\n", advice);
}

void reportOpenError(FileRole role, std::string_view path, const Advice& advice) {
    failOnCall(role, path, "' を開けません\n", advice);
}

void reportWriteError(FileRole role, std::string_view path) { failOnCall(role, path, "' に書き込めません\n"); }

void reportReadError(FileRole role, std::string_view path) { failOnCall(role, path, "' を読み込めません\n"); }

void reportRemoveError(FileRole role, std::string_view path) { failOnCall(role, path, "' を削除できません\n"); }

void reportEmptySource(FileRole role, std::string_view path) { failOnFile(role, path, "' に項目がありません\n"); }

void reportDamagedCatalog(FileRole role, std::string_view path) {
    failOnFile(role, path, "' が壊れています (-C で新しく作り直せます)\n");
}

void reportForeignFile(FileRole role, std::string_view path) {
    failOnFile(role, path, "' は lexoconv が作ったものではないので使えません (確かめて取り除いてください)\n");
}

void reportUnfinishedCommit(FileRole role, std::string_view path) {
    // Goes through failOnCall, so the reason of the failed step is shown along with the promise
    // that the next run finishes it.
    failOnCall(role, path, "' を更新できません (続きは次の実行が仕上げます)\n");
}

void reportNoDictionaries(FileRole role, std::string_view path, const Advice& advice) {
    // Built from the parts instead of through failOnFile, which would end the run before the
    // advice could be written. There is no reason line, as no system call failed.
    writeFileLine("エラー: ", role, path, "' に変換できる辞書がありません\n");
    writeAdvice(advice);
    endRun(kExitFailure);
}

void reportCutShort(FileRole role, std::string_view path) { failOnFile(role, path, "' が途中で切れています\n"); }

void reportBadHeader(FileRole role, std::string_view path) { failOnFile(role, path, "' のヘッダが正しくありません\n"); }

void reportBadSize(FileRole role, std::string_view path) { failOnFile(role, path, "' の大きさが正しくありません\n"); }

// ---- Disc images as the source --------------------------------------------------------

void reportNotDiscImage(std::string_view path) {
    // This message says "変換元パス" where the others have a role's noun, so writeFileLine cannot form
    // it.
    startOwnLine();
    platform::writeSystemText(sjis("エラー: 変換元パス '"));
    platform::writeUserText(path);
    finishAndEnd("' はフォルダでもディスクイメージ (.iso、.cue、.nrg) でもありません\n", kExitFailure);
}

void reportDamagedImage(std::string_view where) { failOnFile(FileRole::sourceImage, where, "' が壊れています\n"); }

void reportUnsupportedTrack(std::string_view path) {
    failOnFile(FileRole::sourceImage, path,
               "' の最初のトラックは読めない形式です (読めるのはファイルの先頭から始まる MODE1/2352 か MODE1/2048 のデータトラックです)\n");
}

void reportMissingTrackFile(std::string_view cue, std::string_view track) {
    // The tail closes the quote around the cue sheet's path and opens the one around the track's;
    // finishAndEnd closes that. Both paths are echoed as user text, outside the conversion.
    writeFileLine("エラー: ", FileRole::sourceImage, cue, "' のトラックのファイル '");
    platform::writeUserText(track);
    finishAndEnd("' を開けません\n", kExitFailure);
}

void reportImageDirectoryOutside(std::string_view where) {
    failOnFile(FileRole::sourceImage, where, "' のディレクトリがイメージの外を指しています\n");
}

void reportOverlappingExtents(std::string_view where, std::string_view other) {
    writeFileLine("エラー: ", FileRole::sourceImage, where, "' がほかのファイル '");
    platform::writeUserText(other);
    finishAndEnd("' と重なっています\n", kExitFailure);
}

void reportImageNeedsDrive(std::string_view path) {
    startOwnLine();
    platform::writeSystemText(sjis("エラー: この Windows 版はディスクイメージ '"));
    platform::writeUserText(path);
    finishAndEnd("' を直接は読めません。.iso はエクスプローラーでダブルクリックするとドライブとして開くので、そのドライブ名 "
         "(E:\\ など) を変換元パスに指定してください。.cue/.bin と .nrg は先に .iso に変換してください\n",
         kExitFailure);
}

// ---- Damaged sources and the run's own limits ------------------------------------------

void reportDamagedIndex(std::string_view path, std::int64_t offset, After after) {
    // The whole message is joined in UTF-8 and converted once in fail, while the path travels
    // separately. After::progress and offset 0x1F40 give "\nエラー: 変換元索引ファイルが壊れています: 00001F40\n",
    // then the file line.
    fail(lineStart(after) + "エラー: " + utf8Noun(FileRole::sourceIndex) + "が壊れています: " + hex8(offset) + "\n",
         kExitFailure, path);
}

void reportDamagedRecord(std::string_view path, std::int64_t recordOffset) {
    fail("\nエラー: " + utf8Noun(FileRole::sourceBody) + "の項目が壊れています: " + hex8(recordOffset) + "\n",
         kExitFailure, path);
}

void reportRecordTooLong(std::string_view path) {
    // Ends with -1, not 1; severerExitCode ranks that code above an ordinary failure when several
    // books are run.
    fail("\n内部エラー: バッファサイズが足りません。\n", kExitInternalLimit, path);
}

void reportPositionMapFull(std::string_view path) {
    fail("\n内部エラー: ファイル位置バッファが足りません\n", kExitInternalLimit, path);
}

void reportTooLarge(FileRole role, std::string_view path, After after) {
    fail(lineStart(after) + "内部エラー: " + utf8Noun(role) + "が大きすぎます\n", kExitFailure, path);
}

void reportTooManyIndexPages() { fail("内部エラー: インデックスが多すぎます\n", kExitFailure); }

void reportDamagedWorkFile() {
    fail("\n内部エラー: " + utf8Noun(FileRole::indexWork) + "が壊れています\n", kExitFailure);
}

void reportLinkKeysFull() { fail("\n内部エラー: リンク先文字列バッファのサイズが足りません\n", kExitFailure); }

void reportLinkTargetsFull() { fail("\n内部エラー: リンク先情報バッファのサイズが足りません\n", kExitFailure); }

void reportNoGaijiFace(std::string_view package) {
    // The parenthesis is dropped when no package is named, so the message never shows an empty
    // name.
    std::string hint = package.empty() ? "" : " (パッケージ " + std::string(package) + " を入れてください)";
    fail("エラー: 外字を描くフォント 'ＭＳ ゴシック' も、その代わりになるフォントも見つかりません" + hint + "\n",
         kExitFailure);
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

void reportBadSourceDateEpoch(std::string_view value) {
    failOnArgument("エラー: SOURCE_DATE_EPOCH の値が正しくありません: ", value);
}

// ---- Notes and warnings ---------------------------------------------------------------

void note(Note kind, std::string_view path) {
    // Read before the line is printed, as in failOnCall, though only the kinds whose row sets
    // reason show it. For the others it could be left over from an unrelated call.
    const platform::SystemError why = platform::lastError();
    const NoteText& text = kNoteTexts[static_cast<std::size_t>(kind)];
    writeFileLine("注意: ", text.role, path, text.tail);
    if (text.reason) platform::writeSystemText(reasonLine(why));
}

void warnUnresolvedIndexReference(std::uint32_t sourceOffset) {
    platform::writeSystemText(sjis("\n内部エラー: インデックス参照が解決できません: " + hex8(sourceOffset) + "\n"));
}

std::string undefinedCharacterMessage(std::uint8_t byte) {
    // Converted once, on the first call; the language makes that initialisation safe even if
    // several threads arrive together. The digits added below are ASCII and need no conversion.
    // The text is returned, not printed, so the caller decides when it appears.
    static const std::string prefix = sjis("\n内部エラー: 未定義の文字です: ");
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02X\n", static_cast<unsigned>(byte));
    return prefix + digits;
}

void sayWaitingForVolume() {
    platform::writeSystemText(sjis("変換先を使用中の別の処理の終了を待っています...\n"));
    // The wait that follows can be long, so the line is pushed out now instead of staying in a
    // buffer until it is over.
    platform::flushConsole();
}

void noteBlankGaiji(std::string_view face, std::span<const std::uint16_t> codes) {
    std::string listed;
    for (std::uint16_t code : codes) {
        char figure[8];
        // Each code brings its own leading space, so 0xA147 and 0xA152 read "外字 A147 A152 は". The
        // face name is UTF-8 like the rest, which lets the whole line be converted in one go.
        std::snprintf(figure, sizeof figure, " %04X", static_cast<unsigned>(code));
        listed += figure;
    }
    platform::writeSystemText(sjis("注意: 外字" + listed + " はフォント '" + std::string(face) + "' で描けないため空白です\n"));
}

}  // namespace lexoconv::book
