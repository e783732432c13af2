// The volume's lock, its staging directory, the commit of a book and the
// readers' map files; see volume.h. Creates, renames and removes below the
// destination directory only what it names there itself: lexoconv.lock,
// lexoconv-staging, lexoconv-commit, the book's directory, CATALOGS and the
// map files that carry lexoconv's marker.
#include "book/volume.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "book/block_file.h"

namespace book {

namespace {

const char kSeparator = platform::kSeparator;

std::string tempNoun() { return sjis("変換用一時フォルダ"); }
std::string mapNoun() { return sjis("変換先外字対応表ファイル"); }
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

// ---- The readers' map files ------------------------------------------------------

// Map files are small; anything larger is none of ours.
constexpr std::int64_t kMaxMapFileSize = 1 << 20;

// The bytes of a file, when it is there and holds at most limit bytes.
std::optional<std::string> readSmallFile(const std::string& noun, const std::string& path, std::int64_t limit) {
    InputFile in;
    if (!tryOpenInput(in, noun, path) || fileLength(in) > limit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(fileLength(in)), '\0');
    bytes.resize(readBytes(in, bytes.data(), bytes.size()));
    closeInput(in);
    return bytes;
}

std::optional<std::string> readMapFile(const std::string& path) {
    return readSmallFile(mapNoun(), path, kMaxMapFileSize);
}

// Whether the file at path may be written or removed: it is not there, or
// lexoconv wrote it.
bool isOursOrFree(const std::string& path) {
    if (!platform::pathExists(path)) return true;
    std::optional<std::string> bytes = readMapFile(path);
    return bytes && markedBookName(*bytes);
}

void writeMapFile(const std::string& path, const std::string& bytes) {
    OutputFile out;
    createOutput(out, mapNoun(), path);
    writeBytes(out, bytes.data(), bytes.size());
    closeOutput(out);
}

// The directory name of an entry, without the padding after it.
std::string directoryNameOf(const CatalogEntry& entry) {
    std::string name(entry.directoryName.begin(), entry.directoryName.end());
    return name.substr(0, name.find_first_of(std::string(" \0", 2)));
}

// Makes afonts_<n> the GoldenDict form of the map of the book at position n
// of the catalog in the root, for each n whose book has a map of ours, and
// removes the afonts files of ours that no such book stands behind. A
// catalog that cannot be read leaves every file as it is.
void keepGoldenDictMaps(const Volume& volume) {
    Catalog catalog;
    if (platform::pathExists(catalogPath(volume))) {
        std::optional<std::string> bytes = readSmallFile(catalogNoun(), catalogPath(volume), kMaxCatalogSize);
        if (!bytes ||
            !decodeCatalog(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), catalog)) {
            return;
        }
    }
    std::vector<std::string> wanted(catalog.entries.size());
    for (std::size_t n = 0; n < catalog.entries.size(); ++n) {
        const std::string book = directoryNameOf(catalog.entries[n]);
        std::optional<std::string> map = readMapFile(volume.root + ebMapName(book));
        if (map && markedBookName(*map) == book) wanted[n] = goldenDictMapText(parseEbMap(*map), book);
    }
    for (const std::string& name : platform::listDirectory(volume.root)) {
        const std::optional<int> position = goldenDictMapPosition(name);
        if (!position) continue;
        const auto n = static_cast<std::size_t>(*position);
        if ((n >= wanted.size() || wanted[n].empty()) && isOursOrFree(volume.root + name)) {
            if (!platform::deleteFile(volume.root + name)) reportRemoveError(mapNoun(), volume.root + name);
        }
    }
    for (std::size_t n = 0; n < wanted.size(); ++n) {
        const std::string path = volume.root + goldenDictMapName(static_cast<int>(n));
        if (wanted[n].empty() || !isOursOrFree(path) || readMapFile(path) == wanted[n]) continue;
        writeMapFile(path, wanted[n]);
    }
}

// Finishes the commit in lexoconv-commit: the books and their maps, then
// the catalog, then the GoldenDict maps; the directory (with the copies it
// replaced) goes last.
void finishCommit(const Volume& volume) {
    const std::string commit = commitDir(volume);
    for (const std::string& name : platform::listDirectory(commit)) {
        const std::string path = commit + kSeparator + name;
        if (name != kReplacedName && platform::isDirectory(path)) {
            moveBookIn(volume, name);
        } else if (name.ends_with(ebMapName("")) && isOursOrFree(volume.root + name) &&
                   !platform::renamePath(path, volume.root + name)) {
            reportWriteError(mapNoun(), volume.root + name);
        }
    }
    const std::string staged = commit + kSeparator + kStagedCatalogName;
    if (platform::pathExists(staged) && !platform::renamePath(staged, catalogPath(volume))) {
        reportWriteError(catalogNoun(), catalogPath(volume));
    }
    keepGoldenDictMaps(volume);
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
    keepGoldenDictMaps(volume);
    return true;
}

std::string catalogPath(const Volume& volume) { return volume.root + kCatalogFileName; }

run::BookFiles stageBook(const Volume& volume, const std::string& bookName) {
    checkBookPlace(volume, bookName);
    return run::bookFilesIn(makeStagingDir(volume) + kSeparator, bookName);
}

void stageReaderMap(const Volume& volume, const std::string& bookName, std::span<const CharacterMapEntry> entries) {
    writeMapFile(stagingDir(volume) + kSeparator + ebMapName(bookName), ebMapText(entries, bookName));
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

void deleteBook(const Volume& volume, Catalog catalog, const std::string& bookName) {
    const bool removed = removeBookEntry(catalog, bookName);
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
    const std::string map = volume.root + ebMapName(bookName);
    std::optional<std::string> mapBytes = readMapFile(map);
    if (mapBytes && markedBookName(*mapBytes) == bookName && !platform::deleteFile(map)) {
        reportRemoveError(mapNoun(), map);
    }
    keepGoldenDictMaps(volume);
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
