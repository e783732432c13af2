// The reporters: every message that ends the run, each beside its exit code,
// and the table of the files' roles whose nouns the messages name. Every
// fatal end of the program goes through them, so a message and its code have
// one home. Also the notes (a line about something the run leaves as it is;
// the run goes on) and how the sources spell the system's text.
//
// A reporter prints its message on a line of its own (a progress line that
// stands open is ended first) and then ends the run through the one way
// out: it throws RunFailure (below). A message about a file that a system
// call failed on is followed by the system's reason ("  理由: ...") and,
// where the user can mend the cause, what to do ("  対処: ...").
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lexoconv::book {

// Spells system text in the sources: the UTF-8 literal as Shift_JIS bytes.
inline std::string sjis(std::string_view utf8) { return platform::utf8ToSjis(utf8); }

// Whether every row of a table stands at the place its key's value names,
// so that the table can be indexed by the key.
template <class Row, std::size_t N, class Key>
constexpr bool inKeyOrder(const Row (&table)[N], Key Row::*key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].*key) != i) return false;
    }
    return true;
}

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
static_assert(inKeyOrder(kFileRoleNouns, &FileRoleNoun::role), "a row for each role, in the order of FileRole");

// The role's noun as Shift_JIS.
std::string nounOf(FileRole role);

// ---- Why: the system's reasons --------------------------------------------------
// The text of each failure the platform tells apart (platform::Failure),
// shown after a message about a file as "  理由: <text>\n"; other gives the
// system's number ("システムエラー 71").
struct FailureText {
    platform::Failure failure;
    const char* text;  // UTF-8 here; shown as Shift_JIS
};
inline constexpr FailureText kFailureTexts[] = {
    {platform::Failure::none, ""},
    {platform::Failure::noSuchFile, "そのようなファイルやフォルダはありません"},
    {platform::Failure::notADirectory, "フォルダではありません (途中の名前がファイルです)"},
    {platform::Failure::isADirectory, "ファイルではなくフォルダです"},
    {platform::Failure::notARegularFile, "通常のファイルではありません"},
    {platform::Failure::accessDenied, "アクセスが許可されていません"},
    {platform::Failure::readOnly, "読み込み専用のファイルシステムです"},
    {platform::Failure::noSpace, "ディスクの空き容量がありません"},
    {platform::Failure::quotaExceeded, "ディスク使用量の制限を超えました"},
    {platform::Failure::fileTooLarge, "ファイルが大きすぎます"},
    {platform::Failure::inputOutput, "入出力エラーです (ディスクが傷んでいるかもしれません)"},
    {platform::Failure::tooManyOpenFiles, "開いているファイルが多すぎます"},
    {platform::Failure::nameTooLong, "名前が長すぎます"},
    {platform::Failure::isALink, "リンクがあります (lexoconv はリンクをたどりません)"},
    {platform::Failure::inUse, "ほかのプログラムが使用中です"},
    {platform::Failure::notEmpty, "フォルダが空ではありません"},
    {platform::Failure::other, "システムエラー "},
};
static_assert(inKeyOrder(kFailureTexts, &FailureText::failure), "a row for each failure, in the order of platform::Failure");

// The reason line of a failure as Shift_JIS ("  理由: ...\n"), empty for none.
std::string reasonLine(platform::SystemError error);

// ---- What to do --------------------------------------------------------------------
// A line "  対処: <text>\n" after a message, where the user can mend the cause;
// %s in a text stands for the advice's path, as given.
enum class Hint : std::uint8_t {
    none,
    makeDestination,      // the destination does not exist
    destinationIsFile,    // the destination is a file
    writableDestination,  // the destination cannot be written
    discTopFolder,        // SRC is a folder inside the disc; path: the disc's top
    dictionariesBelow,    // SRC holds no dictionary, a folder below it does; path: that folder
};
struct HintText {
    Hint hint;
    const char* text;  // UTF-8 here; shown as Shift_JIS
};
inline constexpr HintText kHintTexts[] = {
    {Hint::none, ""},
    {Hint::makeDestination, "変換先フォルダ '%s' を先に作ってください"},
    {Hint::destinationIsFile, "変換先にはフォルダを指定してください"},
    {Hint::writableDestination, "書き込めるフォルダを変換先に指定してください"},
    {Hint::discTopFolder, "変換元パスにはディスクの一番上のフォルダ '%s' を指定してください"},
    {Hint::dictionariesBelow, "辞書は '%s' にあります。これを変換元パスに指定してください"},
};
static_assert(inKeyOrder(kHintTexts, &HintText::hint), "a row for each hint, in the order of Hint");

struct Advice {
    Hint hint = Hint::none;
    std::string path;  // shown as the user gave it
};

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
// nothing else makes one. The driver catches it at the boundary of each
// book (exitCodeOf), takes the book's staged files away and goes on with
// the next book. A failure outside a book (the arguments, the volume, the
// commit) reaches main's exitCodeOf, and main returns its code.
//
// The contract every caller keeps:
//   - what a scope starts, the scope owns and undoes as the failure passes
//     through it: files (InputFile, OutputFile) close, threads are joined
//     (the body pass's ThreadGuard, body::LinkSortAhead,
//     index::IndexReadAhead), the staging directory of a run that did not
//     commit goes (book::Staging). So by the time main returns, nothing of
//     the run is left running or open;
//   - reporters are reached from the thread that runs the stages only: the
//     body pass's workers and writer, and the link sort, report nothing
//     (they hand their failures to that thread, which reports them). The
//     one exception is the reading of the next book's source index
//     (index::readIndex): it catches its reporter's RunFailure with its
//     console captured, and its book's turn shows the lines and raises that
//     same failure again;
//   - no reporter is reached from a destructor; nothing between a reporter
//     and exitCodeOf catches RunFailure (but the read-ahead, which holds it
//     for its book), or exceptions at large;
//   - what a failed book wrote stays (the body pass writes the entries it
//     merged) until the book's or the run's staging is taken away.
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

// ---- Files -------------------------------------------------------------------------
// "エラー: <noun> '<path>" and the tail given with each, exit 1. Paths are
// echoed as the user gave them. Those of a failed system call (create,
// open, write, read, remove, an unfinished commit) are followed by the
// reason of platform::lastError(), which the caller reaches them right
// after, and by the advice given.

// "' を作成できません\n": a file opened for writing, a directory made.
[[noreturn]] void reportCreateError(FileRole role, std::string_view path, const Advice& advice = {});
// "' を開けません\n": a file opened for reading, a directory entered.
[[noreturn]] void reportOpenError(FileRole role, std::string_view path, const Advice& advice = {});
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
[[noreturn]] void reportNoDictionaries(FileRole role, std::string_view path, const Advice& advice = {});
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
// Where a progress line may stand before it, unended, the message begins
// with a line break of its own (After::progress); a message about a source
// file is followed by the file, "  ファイル: '<path>'\n".
enum class After : std::uint8_t { lineStart, progress };

// "エラー: 変換元索引ファイルが壊れています: %08X\n" with the offset where
// the damage was found, exit 1.
[[noreturn]] void reportDamagedIndex(std::string_view path, std::int64_t offset, After after);
// "\nエラー: 変換元辞書ファイルの項目が壊れています: %08X\n" with the record's
// offset, exit 1.
[[noreturn]] void reportDamagedRecord(std::string_view path, std::int64_t recordOffset);
// "\n内部エラー: バッファサイズが足りません。\n", exit -1: a record longer than
// the record buffer.
[[noreturn]] void reportRecordTooLong(std::string_view path);
// "\n内部エラー: ファイル位置バッファが足りません\n", exit -1: more entries than
// the PositionMap holds (path: the source body).
[[noreturn]] void reportPositionMapFull(std::string_view path);
// "内部エラー: <noun>が大きすぎます\n", exit 1: a file whose offsets do not
// fit the 32 signed bits they are kept in, or larger than its format allows
// (a source file: path names it; empty for the book's own HONMON).
[[noreturn]] void reportTooLarge(FileRole role, std::string_view path, After after);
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
// 見つかりません (パッケージ <package> を入れてください)\n", exit 1: -T finds
// no face to draw with; without the parenthesis where no package gives one.
[[noreturn]] void reportNoGaijiFace(std::string_view package);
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
// "エラー: SOURCE_DATE_EPOCH の値が正しくありません: <value>\n": under -z, a
// time to record that is no count of seconds the .ebz header can hold.
[[noreturn]] void reportBadSourceDateEpoch(std::string_view value);

// ---- Notes and warnings -------------------------------------------------------------
// A note is a line "注意: <noun> '<path>' <text>" about something the run
// leaves as it is, or leaves to a later run; the run goes on. Each kind has
// its file's role and its text, here.
enum class Note : std::uint8_t {
    volumeUnreadable,   // the root cannot be listed: the GoldenDict maps stay as they are
    catalogUnreadable,  // CATALOGS cannot be read: the GoldenDict maps stay as they are
    usersMap,           // a map file of the user's where one of ours goes
    mapNotMade,         // a map file that cannot be written (or read) now
    mapNotRemoved,      // a map file of ours that cannot be removed now
    bookLinkReplaced,   // a book directory that is a link, replaced as the link
    bookLinkRemoved,    // a book directory that is a link, removed as the link
    deletedFileLeft,    // a file of a deleted book that a later run's recovery could not remove
};
struct NoteText {
    Note note;
    FileRole role;
    const char* tail;  // UTF-8, from the closing quote to the line end
    bool reason;       // a failed call of the system led to it: its reason follows
};
inline constexpr NoteText kNoteTexts[] = {
    {Note::volumeUnreadable, FileRole::volumeRoot, "' を読み込めないため、外字対応表ファイルを更新できません\n", true},
    {Note::catalogUnreadable, FileRole::catalog, "' を読み込めないため、外字対応表ファイルを更新できません\n", true},
    {Note::usersMap, FileRole::readerMap, "' は lexoconv が書いたものではないので、そのままにします\n", false},
    {Note::mapNotMade, FileRole::readerMap, "' を作成できません (次の実行で作ります)\n", true},
    {Note::mapNotRemoved, FileRole::readerMap, "' を削除できません (次の実行で削除します)\n", true},
    {Note::bookLinkReplaced, FileRole::bookDir, "' はリンクなので、リンクだけを置き換えます\n", false},
    {Note::bookLinkRemoved, FileRole::bookDir, "' はリンクなので、リンクだけを取り除きます\n", false},
    {Note::deletedFileLeft, FileRole::bookDir, "' を削除できませんでした (-d でもう一度削除できます)\n", true},
};
static_assert(inKeyOrder(kNoteTexts, &NoteText::note), "a row for each note, in the order of Note");

// Shows the note about path, on a line of its own; for the notes about a
// failed call the reason of platform::lastError() follows.
void note(Note kind, std::string_view path);

// "\n内部エラー: インデックス参照が解決できません: %08X\n": a leaf entry whose
// source offset names no converted record (it leads to the body's start);
// the run goes on.
void warnUnresolvedIndexReference(std::uint32_t sourceOffset);
// "\n内部エラー: 未定義の文字です: %02X\n" as Shift_JIS, for the console: a
// byte the character map has no character for (the converter logs it, and
// the body pass shows it in entry order); the run goes on.
std::string undefinedCharacterMessage(std::uint8_t byte);

// "変換先を使用中の別の処理の終了を待っています...\n": another run holds the
// volume's lock; this one waits.
void sayWaitingForVolume();

// "注意: 外字 <code> <code> … はフォント '<face>' で描けないため空白です\n":
// the face -T drew with (its name in UTF-8) left these half-width gaiji
// without ink, where the table asks for a character.
void noteBlankGaiji(std::string_view face, std::span<const std::uint16_t> codes);

}  // namespace lexoconv::book