// The volume as a whole: one run at a time, and a book that reaches the
// volume only once it is complete.
//
// A run locks the volume (the file lexoconv.lock in its root) before it reads
// CATALOGS and holds the lock until the process ends. A conversion writes
// everything into the staging directory lexoconv-staging in the volume root:
// the book's directory, the work files and the new catalog. Until the commit
// the volume, an earlier copy of the book included, is what it was. The
// commit renames the staging directory to lexoconv-commit (the moment the
// conversion counts as done), then moves each book directory it holds into
// the root (an earlier copy goes aside into replaced/ first), renames its
// CATALOGS.new over CATALOGS and removes the directory. A run that finds
// lexoconv-commit finishes that commit first; a lexoconv-staging it finds is
// what a run left that never committed, and is removed.
//
//   state of the root              meaning                 the next run
//   lexoconv-staging/              a run never committed   removes it
//   lexoconv-commit/               a commit was cut short  finishes it
//   neither                        consistent              -
//
// The readers' map files of the books lexoconv wrote (book/reader_maps.h)
// follow the catalog: a conversion stages its book's "VODIRInn.map", the
// commit puts it in the root, and every run ends its work on the volume by
// making each "afonts_<n>" the GoldenDict form of the map of the book at
// position n (removing those of positions no book of ours holds). A map
// file without lexoconv's marker is the user's and is never touched.
#pragma once

#include <span>
#include <string>

#include "book/catalog.h"
#include "book/reader_maps.h"
#include "platform/platform.h"
#include "run/settings.h"

namespace book {

inline constexpr const char* kLockFileName = "lexoconv.lock";
inline constexpr const char* kStagingName = "lexoconv-staging";
inline constexpr const char* kCommitName = "lexoconv-commit";
// In the staging and commit directories.
inline constexpr const char* kStagedCatalogName = "CATALOGS.new";
inline constexpr const char* kReplacedName = "replaced";

struct Volume {
    std::string root;  // the destination directory, ending in a separator
    platform::FileHandle lock;
};

// Opens the volume for the run: takes its lock, waiting for another run that
// holds it (after the line "変換先を使用中の別の処理の終了を待っています..."),
// then finishes a commit an interrupted run left and removes a staging
// directory it left, silently. A lock file that cannot be created ends the
// run with the catalog's create error (the destination directory is missing
// or cannot be written), except in delete mode, where a destination that is
// no directory holds nothing to delete: false then, and nothing is locked.
bool openVolume(Volume& volume, const std::string& destDir, bool deleting);

std::string catalogPath(const Volume& volume);

// Creates the empty staging directory and says where the stages write the
// book and their work files. A run that ends in failure from here on takes
// the staging directory away as it ends. A file (no directory) where the
// book's directory goes ends the run with the create error of the book's
// directory: it is never replaced.
run::BookFiles stageBook(const Volume& volume, const std::string& bookName);

// Stages the book's map for the EB readers, to be put in the root with it.
void stageReaderMap(const Volume& volume, const std::string& bookName, std::span<const CharacterMapEntry> entries);

// Puts the staged book and catalog in place, as described above. Every
// stage has closed its files. Write and remove errors end the run; the
// next run finishes what is left.
void commitBook(const Volume& volume, const Catalog& catalog);

// Delete mode, over the catalog as loaded: with the book's entry removed,
// writes the catalog in one step (through a file in the staging directory
// renamed over CATALOGS), or deletes CATALOGS when it holds no book; a
// catalog that did not list the book and whose count did not lie stays as
// it is. Then the book's map files that lexoconv wrote go, and its HONMON
// and gaiji files, and its directories (a directory that holds other files
// stays). A file that cannot be deleted ends the run with reportRemoveError,
// the catalog already written.
void deleteBook(const Volume& volume, Catalog catalog, const std::string& bookName);

}  // namespace book
