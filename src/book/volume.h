// The volume as a whole: one run at a time, a book that reaches the volume
// only once it is complete, and nothing written outside it.
//
// A run confines itself to the destination directory (platform.h,
// "Confinement"): below it no link is followed, so a name planted there
// cannot lead a write, a rename or a removal outside. It locks the volume
// (the file lexoconv.lock in its root) before it reads CATALOGS and holds the
// lock until the process ends. A conversion writes everything into the
// staging directory lexoconv-staging in the volume root, held open for the
// run: each book's directory, the work files, each book's map and the new
// catalog; a run that converts several books commits them all at once.
// Until the commit the volume, an earlier copy of a book included, is what
// it was. The commit renames the staging directory to lexoconv-commit (the
// moment the conversion counts as done), then moves each book directory it
// holds into the root, puts its maps in, renames its CATALOGS.new over
// CATALOGS, remakes the GoldenDict maps and removes the directory. A
// deletion is a commit too: it stages the catalog without the books and a
// file "<book>.delete" for each; its commit sets each book's directory aside
// before the catalog changes, then removes the book's files from it and puts
// back what else it held. Every step can be taken again: a run that finds
// lexoconv-commit finishes that commit first; a lexoconv-staging it finds is
// what a run left that never committed, and is removed. Either that is a
// link, or anything but a directory, is no work of ours: the run is refused.
//
//   state of the root              meaning                 the next run
//   lexoconv-staging/              a run never committed   removes it
//   lexoconv-commit/               a commit was cut short  finishes it
//   neither                        consistent              -
//
// A replaced book is never absent: where the system swaps two names in one
// step, the new copy and the old one are exchanged (the old one marked
// first, so that the pair can be told apart after an interruption), the old
// one then goes into replaced/ of the commit; elsewhere the old copy goes
// into replaced/ and the new one takes its name, two renames. What the user
// kept in the old copy is carried over into the new one first. A book
// directory that is a link is replaced or removed as the link, never what it
// points at, and nothing is carried over from behind it; a line says so.
//
// The readers' map files (book/reader_maps.h) follow the catalog. A map file
// is ours when it is a regular file that opens with lexoconv's marker line
// (or holds only a beginning of it: a write cut short); a link, or a file
// without the marker, is the user's and is never touched (a line says so
// when it takes the place of one of ours). Every file of ours is replaced in
// one step, through a file renamed over it. A conversion stages its book's
// "VODIRInn.map", and the commit puts it in the root. Every run ends its
// work on the volume by making each "afonts_<n>" the GoldenDict form of the
// map of the book at position n of CATALOGS, taken from the first of:
//   - the book's "VODIRInn.map" in the root, when ours;
//   - the one staged in lexoconv-commit, during a commit whose map stayed
//     out because the root's is the user's;
//   - an afonts file of ours whose marker names the book (the map it kept
//     from the position it held before);
// and by removing the afonts files of ours that no book stands behind. A
// map that cannot be made is left for a later run, with a line; it never
// stops a commit.
#pragma once

#include <span>
#include <string>

#include "book/catalog.h"
#include "book/reader_maps.h"
#include "platform/platform.h"
#include "run/settings.h"

namespace lexoconv::book {

inline constexpr const char* kLockFileName = "lexoconv.lock";
inline constexpr const char* kStagingName = "lexoconv-staging";
inline constexpr const char* kCommitName = "lexoconv-commit";
// The file through which a map file in the root is replaced.
inline constexpr const char* kMapTemporaryName = "lexoconv-map.new";
// In the staging and commit directories.
inline constexpr const char* kStagedCatalogName = "CATALOGS.new";
inline constexpr const char* kReplacedName = "replaced";
// "<book>.delete": the commit deletes the book.
inline constexpr const char* kDeletionSuffix = ".delete";
// In an old copy of a book about to be exchanged with the new one.
inline constexpr const char* kOldCopyMarker = "lexoconv-old-copy";

struct Volume {
    std::string root;  // the destination directory, ending in a separator
    platform::FileHandle lock;
};

// Opens the volume for the run: confines the run to it, takes its lock,
// waiting for another run that holds it (after the line
// "変換先を使用中の別の処理の終了を待っています..."), then finishes a commit an
// interrupted run left and removes a staging directory it left, silently. A
// destination that is missing or no directory ends the run with the
// catalog's create error, except in delete mode, where it holds nothing to
// delete: false then, and nothing is locked. A lock file that is a link is
// refused (reportForeignFile); one that cannot be created ends the run with
// its create error.
bool openVolume(Volume& volume, const std::string& destDir, bool deleting);

std::string catalogPath(const Volume& volume);

// The run's staging directory from its creation to the commit. However the
// run ends before it commits, the scope that owns the record takes the
// directory away with all it holds when the record goes; by then the files
// in it were closed by their owners, which lie in scopes inside that one
// (Windows removes no directory that holds an open file).
struct Staging {
    const Volume* volume = nullptr;  // set while the directory is the run's to remove

    Staging() = default;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging();
};

// Creates the empty staging directory and holds it, for the books of the
// run; staging owns it from here on.
void beginStaging(Staging& staging, const Volume& volume);

// Says where the stages write the book and their work files, in the staging
// directory. A file (no directory or link) where the book's directory goes
// ends the book with the create error of the book's directory: it is never
// replaced.
run::BookFiles stageBook(const Volume& volume, const std::string& bookName);

// Stages the book's map for the EB readers, to be put in the root with it.
void stageReaderMap(const Volume& volume, const std::string& bookName, std::span<const CharacterMapEntry> entries);

// Takes out of the staging directory what a book that failed staged there,
// its files all closed: its directory, the work files, its map. The other
// books staged stay. A name that cannot be removed ends the run with
// reportRemoveError (the run's staging then goes as a whole, so that nothing
// of the book reaches the volume).
void dropStagedBook(const Volume& volume, const std::string& bookName);

// Puts the staged books and catalog in place, as described above. Every
// stage has closed its files. A step that fails ends the run with
// reportUnfinishedCommit; the next run finishes what is left.
void commitBooks(Staging& staging, const Volume& volume, const Catalog& catalog);

// Whether the volume holds the book: the catalog lists it, a name stands
// where its directory goes, or an EB map of ours is there for it.
bool holdsBook(const Volume& volume, const Catalog& catalog, const std::string& bookName);

// Delete mode, over the catalog as loaded, in one commit for the books
// named: stages the catalog without them (none when it holds no book:
// CATALOGS is then deleted; a catalog that listed none of them and whose
// count did not lie stays as it is) and commits the deletion. Each book's
// map that lexoconv wrote goes, and its HONMON and gaiji files, and its
// directories (a directory that holds other files stays). With nothing of
// them there, nothing changes. A file of a book that cannot be deleted ends
// the run with reportRemoveError once the commit is done.
void deleteBooks(const Volume& volume, Catalog catalog, std::span<const std::string> bookNames);

}  // namespace lexoconv::book