// The volume's lock, its staging directory and the commit of a book; see
// volume.h. Creates, renames and removes below the destination directory
// only what it names there itself: lexoconv.lock, lexoconv-staging,
// lexoconv-commit, the book's directory and CATALOGS.
#include "book/volume.h"

#include <cstdio>

#include "book/block_file.h"

namespace book {

namespace {

const char kSeparator = platform::kSeparator;

std::string tempNoun() { return sjis("変換用一時フォルダ"); }
std::string bookNoun() { return sjis("変換先書籍フォルダ"); }

std::string stagingDir(const Volume& volume) { return volume.root + kStagingName; }
std::string commitDir(const Volume& volume) { return volume.root + kCommitName; }

void removeOrFail(const std::string& path) {
    if (!platform::removeTree(path)) reportRemoveError(tempNoun(), path);
}

// The staging directory of a run that fails after stageBook; the exit
// cleanup has no arguments.
std::string stagedPath;

void removeStaged() { (void)platform::removeTree(stagedPath); }

// The place of a book directory in the root must be free or a directory: a
// file of the user's by that name is never replaced.
void checkBookPlace(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    if (platform::pathExists(target) && !platform::isDirectory(target)) reportCreateError(bookNoun(), target);
}

// Moves into `to` what `from` holds and `to` does not, directories merged:
// what the user kept in an earlier copy of the book stays with the book.
void carryOver(const std::string& from, const std::string& to) {
    for (const std::string& name : platform::listDirectory(from)) {
        const std::string source = from + kSeparator + name;
        const std::string target = to + kSeparator + name;
        if (!platform::pathExists(target)) {
            if (!platform::renamePath(source, target)) reportWriteError(bookNoun(), target);
        } else if (platform::isDirectory(source) && platform::isDirectory(target)) {
            carryOver(source, target);
        }
    }
}

// Moves the book directory commit/name into the root, an earlier copy of it
// aside into commit/replaced first. Each step can be taken again after an
// interruption.
void moveBookIn(const Volume& volume, const std::string& name) {
    checkBookPlace(volume, name);
    const std::string target = volume.root + name;
    const std::string staged = commitDir(volume) + kSeparator + name;
    const std::string replaced = commitDir(volume) + kSeparator + kReplacedName;
    const std::string aside = replaced + kSeparator + name;
    if (platform::pathExists(target)) {
        carryOver(target, staged);
        platform::createDirectory(replaced);
        if (!platform::removeTree(aside)) reportRemoveError(tempNoun(), aside);
        if (!platform::renamePath(target, aside)) reportWriteError(bookNoun(), target);
    }
    if (!platform::renamePath(staged, target)) reportWriteError(bookNoun(), target);
}

// Finishes the commit in lexoconv-commit: the books, then the catalog, then
// the directory (with the copies it replaced) goes.
void finishCommit(const Volume& volume) {
    const std::string commit = commitDir(volume);
    for (const std::string& name : platform::listDirectory(commit)) {
        if (name != kReplacedName && platform::isDirectory(commit + kSeparator + name)) moveBookIn(volume, name);
    }
    const std::string staged = commit + kSeparator + kStagedCatalogName;
    if (platform::pathExists(staged) && !platform::renamePath(staged, catalogPath(volume))) {
        reportWriteError(catalogNoun(), catalogPath(volume));
    }
    platform::syncDirectory(volume.root);
    removeOrFail(commit);
}

// A new staging directory, for the book or for a catalog alone.
std::string makeStagingDir(const Volume& volume) {
    const std::string path = stagingDir(volume);
    platform::createDirectory(path);
    if (!platform::isDirectory(path)) reportCreateError(tempNoun(), path);
    stagedPath = path;
    platform::setExitCleanup(removeStaged);
    return path;
}

}  // namespace

bool openVolume(Volume& volume, const std::string& destDir, bool deleting) {
    volume.root = destDir;
    if (deleting && !platform::isDirectory(destDir)) return false;
    const std::string lockPath = destDir + kLockFileName;
    if (!platform::openFile(volume.lock, lockPath, platform::OpenMode::update) &&
        !platform::openFile(volume.lock, lockPath, platform::OpenMode::create)) {
        reportCreateError(catalogNoun(), catalogPath(volume));
    }
    // A file system without locks leaves the volume to the user's care, as
    // before there were locks.
    if (platform::lockFile(volume.lock, false) == platform::LockResult::busy) {
        platform::writeSystemText(sjis("変換先を使用中の別の処理の終了を待っています...\n"));
        platform::flushConsole();
        (void)platform::lockFile(volume.lock, true);
    }
    if (platform::pathExists(commitDir(volume))) finishCommit(volume);
    removeOrFail(stagingDir(volume));
    return true;
}

std::string catalogPath(const Volume& volume) { return volume.root + kCatalogFileName; }

run::BookFiles stageBook(const Volume& volume, const std::string& bookName) {
    checkBookPlace(volume, bookName);
    return run::bookFilesIn(makeStagingDir(volume) + kSeparator, bookName);
}

void commitBook(const Volume& volume, const Catalog& catalog) {
    const std::string staging = stagingDir(volume);
    saveCatalog(catalog, staging + kSeparator + kStagedCatalogName);
    // From the rename on the conversion is done: a failure after it leaves
    // the commit for the next run to finish, not to take back.
    platform::setExitCleanup(nullptr);
    if (!platform::renamePath(staging, commitDir(volume))) reportWriteError(tempNoun(), staging);
    platform::syncDirectory(volume.root);
    finishCommit(volume);
}

void deleteBook(const Volume& volume, const Catalog& catalog, bool removed, const std::string& bookName) {
    const std::string path = catalogPath(volume);
    if (catalog.entries.empty()) {
        if (!platform::deleteFile(path)) reportRemoveError(catalogNoun(), path);
    } else if (removed || catalog.mended) {
        const std::string staged = makeStagingDir(volume) + kSeparator + kStagedCatalogName;
        saveCatalog(catalog, staged);
        if (!platform::renamePath(staged, path)) reportWriteError(catalogNoun(), path);
        platform::setExitCleanup(nullptr);
        removeOrFail(stagingDir(volume));
    }
    platform::syncDirectory(volume.root);

    const run::BookFiles files = run::bookFilesIn(volume.root, bookName);
    const std::string honmon = files.dataDir + kSeparator + "HONMON";
    if (!platform::deleteFile(honmon)) reportRemoveError(sjis("変換先本文ファイル"), honmon);
    for (int height : kGaijiFontHeights) {
        for (char kind : {'H', 'F'}) {
            char name[16];
            std::snprintf(name, sizeof name, "GAI%02d%c00", height, kind);
            const std::string font = files.gaijiDir + kSeparator + name;
            if (!platform::deleteFile(font)) reportRemoveError(sjis("変換先外字ファイル"), font);
        }
    }
    for (const std::string& dir : {files.dataDir, files.gaijiDir, files.bookDir}) {
        if (platform::removeDirectory(dir) == platform::RemoveResult::failed) reportRemoveError(bookNoun(), dir);
    }
}

}  // namespace book
