// The reporters: every message that ends the run, each beside its exit code,
// and the table of the files' roles whose nouns the messages name. Every
// fatal end of the program goes through them, so a message and its code have
// one home. Also the notes (a line about something the run leaves as it is;
// the run goes on) and how the sources spell the system's text.
//
// A reporter prints its message where the cursor stands (after a progress
// line it continues that line unless the message says otherwise) and then
// ends the run through the one way out: it throws RunFailure (below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lexoconv::book {

// Spells system text in the sources: the UTF-8 literal as Shift_JIS bytes.
inline std::string sjis(std::string_view utf8) { return platform::utf8ToSjis(utf8); }

// ---- File roles ------------------------------------------------------------------
// A file's role names it in every message about it. The buffered files keep
// their role, so that the file layer reports their failures by it.

enum class FileRole : std::uint8_t {
    catalog,      // CATALOGS, and CATALOGS.new while it is staged
    sourceIndex,  // the disc's headword index, san*.idx
    indexWork,    // index.tmp
    listWork,     // list.tmp
    bookBody,     // HONMON
    sourceBody,   // the disc's body file, vodiriNN.dat
    sourceFont,   // the disc's fonts in FONTDATA
    outputFont,   // the book's GAInnH00 ... GAInnF00
    readerMap,    // VODIRInn.map and afonts_<n>
    workDir,      // lexoconv-staging, lexoconv-commit and what they hold
    bookDir,      // the book's directories
    lock,         // lexoconv.lock
    volumeRoot,   // the destination directory itself
    sourceDir,    // the source directory, where the disc's data lies
    sourceImage,  // the disc image named as the source (.iso, .cue and its .bin, .nrg)
};

struct FileRoleNoun {
    FileRole role;
    const char* noun;  // UTF-8 here; shown as Shift_JIS
};
inline constexpr FileRoleNoun kFileRoleNouns[] = {
    {FileRole::catalog, "変換先カタログファイル"},
    {FileRole::sourceIndex, "変換元索引ファイル"},
    {FileRole::indexWork, "索引用一時ファイル"},
    {FileRole::listWork, "候補リスト用一時ファイル"},
    {FileRole::bookBody, "変換先本文ファイル"},
    {FileRole::sourceBody, "変換元辞書ファイル"},
    {FileRole::sourceFont, "変換元外字ファイル"},
    {FileRole::outputFont, "変換先外字ファイル"},
    {FileRole::readerMap, "変換先外字対応表ファイル"},
    {FileRole::workDir, "変換用一時フォルダ"},
    {FileRole::bookDir, "変換先書籍フォルダ"},
    {FileRole::lock, "変換先ロックファイル"},
    {FileRole::volumeRoot, "変換先フォルダ"},
    {FileRole::sourceDir, "変換元フォルダ"},
    {FileRole::sourceImage, "変換元ディスクイメージ"},
};
static_assert([] {
    for (std::size_t i = 0; i < std::size(kFileRoleNouns); ++i) {
        if (static_cast<std::size_t>(kFileRoleNouns[i].role) != i) return false;
    }
    return true;
}(), "a row for each role, in the order of FileRole");

// The role's noun as Shift_JIS.
std::string nounOf(FileRole role);

// ---- The one way out -------------------------------------------------------------
// Exit codes: 1 for a failure, -1 (shown as 255 on POSIX) for the two
// internal limits of the body pass (a full PositionMap, an oversized record).
inline constexpr int kExitFailure = 1;
inline constexpr int kExitInternalLimit = -1;

// The more severe of two exit codes: the internal limit before a failure,
// a failure before 0. A run over several books ends with the most severe
// of theirs.
inline int severerExitCode(int a, int b) {
    if (a == kExitInternalLimit || b == kExitInternalLimit) return kExitInternalLimit;
    return a != 0 ? a : b;
}

// Every reporter ends in endRun (reporters.cpp), the one way out of a run
// or of one book that fails: it throws RunFailure with the exit code, and
// nothing else throws it. The driver catches it at the boundary of each
// book (exitCodeOf): there it joins the link sort's thread (the body pass
// joins its own as the exception leaves it, and has the merged entries
// written), takes the book's staged files away and goes on with the next
// book. A failure outside a book (the arguments, the volume, the commit)
// reaches main's exitCodeOf, which ends the process with the code through
// platform::exitProcess: the exit preparation joins the link sort's
// thread, the exit cleanup of a failed run takes the staging directory
// away, the console is flushed.
//
// The contract every caller keeps:
//   - reporters are reached from the thread that runs the stages only: the
//     body pass's workers and writer, and the link sort, report nothing
//     (they hand their failures to that thread, which reports them). The
//     one exception is the reading of the next book's source index
//     (index::readIndex): it runs under its own exitCodeOf with its console
//     captured, and its book's turn shows the lines and ends through
//     endRunWith;
//   - no reporter is reached from a destructor, from the exit preparation
//     or from the exit cleanup; nothing between a reporter and exitCodeOf
//     catches RunFailure, or exceptions at large;
//   - a stage owns what it opens through RAII (InputFile, OutputFile, the
//     body pass's ThreadGuard), so that the way out closes its files and
//     joins its threads; what a failed run wrote stays (the body pass
//     writes the entries it merged) until the book's or the exit's cleanup.
struct RunFailure {
    int exitCode;
};

// Runs body, which returns an exit code, and returns it; a run that a
// reporter ended gives the reporter's code. main runs the conversion
// through it, and so do the tests and the fuzz harnesses that run stages as
// the program does.
template <class Body>
int exitCodeOf(Body&& body) {
    try {
        return body();
    } catch (const RunFailure& failure) {
        return failure.exitCode;
    }
}

// Ends the run with the code of a reporter that ended work done ahead of its
// turn, once that work's lines are shown.
[[noreturn]] void endRunWith(int exitCode);

// ---- Files -------------------------------------------------------------------------
// "エラー: <noun> '<path>" and the tail given with each, exit 1. Paths are
// echoed as the user gave them.

// "' を作成できません\n": a file opened for writing, a directory made.
[[noreturn]] void reportCreateError(FileRole role, std::string_view path);
// "' を開けません\n": a file opened for reading.
[[noreturn]] void reportOpenError(FileRole role, std::string_view path);
// "' に書き込めません\n": a failed write, flush, seek, truncation or close
// of an output file. A full disk must never end in exit 0.
[[noreturn]] void reportWriteError(FileRole role, std::string_view path);
// "' を読み込めません\n": the system refused a read (a damaged disc); the
// end of a file is no error.
[[noreturn]] void reportReadError(FileRole role, std::string_view path);
// "' を削除できません\n".
[[noreturn]] void reportRemoveError(FileRole role, std::string_view path);
// "' に項目がありません\n": a source without one entry.
[[noreturn]] void reportEmptySource(FileRole role, std::string_view path);
// "' が壊れています (-C で新しく作り直せます)\n": a catalog that cannot be one.
[[noreturn]] void reportDamagedCatalog(FileRole role, std::string_view path);
// "' は lexoconv が作ったものではないので使えません (確かめて取り除いてください)\n":
// a name the program would work with that is a link, or not the kind of
// thing it made there.
[[noreturn]] void reportForeignFile(FileRole role, std::string_view path);
// "' を更新できません (続きは次の実行が仕上げます)\n": a step of a commit
// failed; the next run on the volume takes it up again.
[[noreturn]] void reportUnfinishedCommit(FileRole role, std::string_view path);
// "' に変換できる辞書がありません\n": a source directory that holds the body
// file of no dictionary of the table.
[[noreturn]] void reportNoDictionaries(FileRole role, std::string_view path);
// "' が途中で切れています\n": a file shorter than what it says it holds.
[[noreturn]] void reportCutShort(FileRole role, std::string_view path);
// "' のヘッダが正しくありません\n".
[[noreturn]] void reportBadHeader(FileRole role, std::string_view path);
// "' の大きさが正しくありません\n".
[[noreturn]] void reportBadSize(FileRole role, std::string_view path);

// ---- Disc images as the source ----------------------------------------------------
// Exit 1. where names the image, or the image and the file inside it
// ("disc.iso:/KENDATA/VODIRI37.DAT;1"). An image cut short is
// reportCutShort(FileRole::sourceImage, where), one that cannot be opened or
// read reportOpenError and reportReadError.

// "エラー: 変換元パス '<path>' はフォルダでもディスクイメージ (.iso、.cue、.nrg)
// でもありません\n": a source that is a file of another kind.
[[noreturn]] void reportNotDiscImage(std::string_view path);
// "エラー: 変換元ディスクイメージ '<where>' が壊れています\n": no ISO 9660
// volume that can be read, or a directory that cannot be.
[[noreturn]] void reportDamagedImage(std::string_view where);
// "エラー: 変換元ディスクイメージ '<path>' の最初のトラックは読めない形式です
// (読めるのはファイルの先頭から始まる MODE1/2352 か MODE1/2048 のデータトラック
// です)\n".
[[noreturn]] void reportUnsupportedTrack(std::string_view path);
// "エラー: 変換元ディスクイメージ '<cue>' のトラックのファイル '<track>' を
// 開けません\n": a cue sheet whose .bin is missing.
[[noreturn]] void reportMissingTrackFile(std::string_view cue, std::string_view track);
// "エラー: 変換元ディスクイメージ '<where>' のディレクトリがイメージの外を
// 指しています\n".
[[noreturn]] void reportImageDirectoryOutside(std::string_view where);
// "エラー: 変換元ディスクイメージ '<where>' がほかのファイル '<other>' と
// 重なっています\n": two extents that share sectors.
[[noreturn]] void reportOverlappingExtents(std::string_view where, std::string_view other);
// "エラー: この Windows 版はディスクイメージ '<path>' を直接は読めません。.iso
// はエクスプローラーでダブルクリックするとドライブとして開くので、そのドライブ
// 名 (E:\ など) を変換元パスに指定してください。.cue/.bin と .nrg は先に .iso に
// 変換してください\n": the Windows build, which has no library for images.
[[noreturn]] void reportImageNeedsDrive(std::string_view path);

// ---- Damaged sources and the run's own limits ----------------------------------------
// Where a progress line may stand before it, unended, a message begins on a
// line of its own.
enum class After : std::uint8_t { lineStart, progress };

// "エラー: 変換元索引ファイルが壊れています: %08X\n" with the offset where
// the damage was found, exit 1.
[[noreturn]] void reportDamagedIndex(std::int64_t offset, After after);
// "\nエラー: 変換元辞書ファイルの項目が壊れています: %08X\n" with the record's
// offset, exit 1.
[[noreturn]] void reportDamagedRecord(std::int64_t recordOffset);
// "\n内部エラー: バッファサイズが足りません。\n", exit -1: a record longer than
// the record buffer.
[[noreturn]] void reportRecordTooLong();
// "\n内部エラー: ファイル位置バッファが足りません\n", exit -1: more entries than
// the PositionMap holds.
[[noreturn]] void reportPositionMapFull();
// "内部エラー: <noun>が大きすぎます\n", exit 1: a file whose offsets do not
// fit the 32 signed bits they are kept in.
[[noreturn]] void reportTooLarge(FileRole role, After after);
// "内部エラー: インデックスが多すぎます\n", exit 1: more leaf pages than one
// top page can list.
[[noreturn]] void reportTooManyIndexPages();
// "\n内部エラー: 索引用一時ファイルが壊れています\n", exit 1: index.tmp is not
// what the index conversion wrote.
[[noreturn]] void reportDamagedWorkFile();
// "\n内部エラー: リンク先文字列バッファのサイズが足りません\n", exit 1.
[[noreturn]] void reportLinkKeysFull();
// "\n内部エラー: リンク先情報バッファのサイズが足りません\n", exit 1.
[[noreturn]] void reportLinkTargetsFull();
// "エラー: 外字を描くフォント 'ＭＳ ゴシック' も、その代わりになるフォントも
// 見つかりません\n", exit 1: -T finds no face to draw with.
[[noreturn]] void reportNoGaijiFace();
// "\nエラー: -T で外字を描くライブラリ '<library>' を読み込めません (パッケージ
// <package> を入れてください)\n", exit 1: FreeType or fontconfig, which -T
// loads when it first draws, is not installed (the gaiji stage's progress
// line stands before it).
[[noreturn]] void reportNoDrawingLibrary(std::string_view library, std::string_view package);

// ---- Arguments --------------------------------------------------------------------
// Exit 1; the user's argument is echoed as typed.

// "エラー: 無効なオプションです: <argument>\n".
[[noreturn]] void reportInvalidOption(std::string_view argument);
// "エラー: 辞書番号が指定されていません\n".
[[noreturn]] void reportNoDictionaryNumber();
// "エラー: 無効な辞書番号です: <argument>\n".
[[noreturn]] void reportInvalidDictionaryNumber(std::string_view argument);
// "エラー: 変換元パスが指定されていません\n".
[[noreturn]] void reportNoSourcePath();
// "エラー: 変換先パスが指定されていません\n".
[[noreturn]] void reportNoDestinationPath();
// "エラー: 引数が多すぎます: <argument>\n".
[[noreturn]] void reportTooManyArguments(std::string_view argument);

// ---- Notes ------------------------------------------------------------------------

// "注意: <noun> '<path>" and the tail (UTF-8, from the closing quote to the
// line end): a line about something the run leaves as it is, or leaves to a
// later run; the run goes on.
void noteFile(FileRole role, std::string_view path, std::string_view utf8Tail);

}  // namespace lexoconv::book