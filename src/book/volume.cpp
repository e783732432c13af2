// The volume's lock, its staging directory, the commit of a book or of its
// deletion, and the readers' map files; see volume.h. Creates, renames and
// removes below the destination directory only what it names there itself:
// lexoconv.lock, lexoconv-staging, lexoconv-commit, lexoconv-map.new, the
// book's directory, CATALOGS and the map files of ours. Every call below
// the root goes through the platform's confinement, which follows no link.
#include "book/volume.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "book/block_file.h"
#include "book/reporters.h"

namespace lexoconv::book {

namespace {

using platform::PathKind;

const char kSeparator = platform::kSeparator;

std::string stagingDir(const Volume& volume) { return volume.root + kStagingName; }
std::string commitDir(const Volume& volume) { return volume.root + kCommitName; }
std::string inCommit(const Volume& volume, const std::string& name) {
    return commitDir(volume) + kSeparator + name;
}
std::string asidePath(const Volume& volume, const std::string& name) {
    return inCommit(volume, kReplacedName) + kSeparator + name;
}

// The maps are looked at more than once in a run: one line a path.
void noteOnce(FileRole role, const std::string& path, std::string_view utf8Tail) {
    static std::set<std::string> noted;
    if (noted.insert(path).second) noteFile(role, path, utf8Tail);
}

// ---- The staging directory ---------------------------------------------------------

// A new staging directory, for the books or for a deletion, held: the
// stages write into this directory whatever its name is made to name later.
// From here on staging owns it.
std::string makeStagingDir(Staging& staging, const Volume& volume) {
    const std::string path = stagingDir(volume);
    platform::createDirectory(path);
    if (!platform::holdDirectory(path)) reportCreateError(FileRole::workDir, path);
    staging.volume = &volume;
    return path;
}

// The commit: the staging directory becomes lexoconv-commit. From here on
// the run counts as done; a failure after it leaves the commit for the next
// run to finish, not to take back. A staging directory whose name was taken
// from it is refused (and, still owned by staging, the name's link removed).
void commitStaging(Staging& staging, const Volume& volume) {
    const std::string path = stagingDir(volume);
    if (!platform::renamePath(path, commitDir(volume))) {
        if (platform::pathKind(path) != PathKind::directory) reportForeignFile(FileRole::workDir, path);
        reportWriteError(FileRole::workDir, path);
    }
    staging.volume = nullptr;
    platform::syncDirectory(volume.root);
}

// ---- The readers' map files ------------------------------------------------------

// Map files are small; anything larger is none of ours.
constexpr std::int64_t kMaxMapFileSize = 1 << 20;

// The bytes of a file, when it is there and holds at most limit bytes.
std::optional<std::string> readSmallFile(FileRole role, const std::string& path, std::int64_t limit) {
    InputFile in;
    if (!tryOpenInput(in, role, path) || fileLength(in) > limit) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(fileLength(in)), '\0');
    bytes.resize(readBytes(in, bytes.data(), bytes.size()));
    closeInput(in);
    return bytes;
}

// A map file as the volume holds it: free (nothing there), ours (a regular
// file with the marker, or with a beginning of it only: then book is empty)
// or the user's (a link, anything but a regular file, any other file).
enum class MapOwner { free, ours, users };
struct MapFile {
    MapOwner owner = MapOwner::free;
    std::string book;  // the book the marker names
    std::string bytes;
};

MapFile lookAtMap(const std::string& path) {
    const PathKind kind = platform::pathKind(path);
    if (kind == PathKind::none) return {};
    std::optional<std::string> bytes =
        kind == PathKind::file ? readSmallFile(FileRole::readerMap, path, kMaxMapFileSize) : std::nullopt;
    if (!bytes) return {MapOwner::users, {}, {}};
    if (std::optional<std::string> book = markedBookName(*bytes)) return {MapOwner::ours, *book, *bytes};
    if (isCutMarkerLine(*bytes)) return {MapOwner::ours, {}, *bytes};
    return {MapOwner::users, {}, {}};
}

void writeMapFile(const std::string& path, const std::string& bytes) {
    OutputFile out;
    createOutput(out, FileRole::readerMap, path);
    writeBytes(out, bytes.data(), bytes.size());
    closeOutput(out);
}

// Makes the file at path hold bytes in one step: a fresh file, renamed over
// it. False when that cannot be done (the fresh file goes again).
bool replaceMapFile(const Volume& volume, const std::string& path, const std::string& bytes) {
    const std::string fresh = volume.root + kMapTemporaryName;
    platform::FileHandle file;
    bool done = platform::deleteFile(fresh) && platform::openFile(file, fresh, platform::OpenMode::create) &&
                platform::writeFile(file, bytes.data(), bytes.size());
    done = platform::closeFile(file) && done && platform::renamePath(fresh, path);
    if (!done) (void)platform::deleteFile(fresh);
    return done;
}

// The directory name of an entry, without the padding after it.
std::string directoryNameOf(const CatalogEntry& entry) {
    std::string name(entry.directoryName.begin(), entry.directoryName.end());
    return name.substr(0, name.find_first_of(std::string(" \0", 2)));
}

// The GoldenDict form of the book's map, from the first place volume.h
// names that has it; empty when none has. carried: the afonts files of ours
// by the book they name.
std::string goldenDictTextOf(const Volume& volume, const std::string& book, bool committing,
                             const std::map<std::string, std::string>& carried) {
    auto fromEbMap = [&](const std::string& path) -> std::optional<std::string> {
        const MapFile map = lookAtMap(path);
        if (map.owner != MapOwner::ours || map.book != book) return std::nullopt;
        return goldenDictMapText(parseEbMap(map.bytes), book);
    };
    if (std::optional<std::string> text = fromEbMap(volume.root + ebMapName(book))) return *text;
    if (committing) {
        if (std::optional<std::string> text = fromEbMap(inCommit(volume, ebMapName(book)))) return *text;
    }
    const auto found = carried.find(book);
    return found != carried.end() ? found->second : std::string();
}

// Makes afonts_<n> the GoldenDict form of the map of the book at position n
// of the catalog in the root, and removes the afonts files of ours that no
// such book stands behind; see volume.h. A catalog that cannot be read
// leaves every file as it is. Nothing here ends the run.
void keepGoldenDictMaps(const Volume& volume, bool committing) {
    Catalog catalog;
    if (platform::pathKind(catalogPath(volume)) != PathKind::none) {
        std::optional<std::string> bytes = readSmallFile(FileRole::catalog, catalogPath(volume), kMaxCatalogSize);
        if (!bytes ||
            !decodeCatalog(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), catalog)) {
            return;
        }
    }
    std::vector<std::string> names;
    if (!platform::listDirectory(volume.root, names)) {
        noteOnce(FileRole::volumeRoot, volume.root, "' を読み込めないため、外字対応表ファイルを更新できません\n");
        return;
    }
    std::map<int, MapFile> present;
    std::map<std::string, std::string> carried;
    for (const std::string& name : names) {
        if (const std::optional<int> position = goldenDictMapPosition(name)) {
            MapFile& map = present[*position] = lookAtMap(volume.root + name);
            if (map.owner == MapOwner::ours && !map.book.empty()) carried.emplace(map.book, map.bytes);
        }
    }
    std::vector<std::string> wanted(catalog.entries.size());
    for (std::size_t n = 0; n < catalog.entries.size(); ++n) {
        wanted[n] = goldenDictTextOf(volume, directoryNameOf(catalog.entries[n]), committing, carried);
    }
    for (std::size_t n = 0; n < wanted.size(); ++n) {
        const auto there = present.find(static_cast<int>(n));
        const std::string path = volume.root + goldenDictMapName(static_cast<int>(n));
        if (wanted[n].empty() || (there != present.end() && there->second.bytes == wanted[n])) continue;
        if (there != present.end() && there->second.owner == MapOwner::users) {
            noteOnce(FileRole::readerMap, path, "' は lexoconv が書いたものではないので、そのままにします\n");
        } else if (!replaceMapFile(volume, path, wanted[n])) {
            noteOnce(FileRole::readerMap, path, "' を作成できません (次の実行で作ります)\n");
        }
    }
    for (const auto& [position, map] : present) {
        const auto n = static_cast<std::size_t>(position);
        const std::string path = volume.root + goldenDictMapName(position);
        if (map.owner == MapOwner::ours && (n >= wanted.size() || wanted[n].empty()) && !platform::deleteFile(path)) {
            noteOnce(FileRole::readerMap, path, "' を削除できません (次の実行で削除します)\n");
        }
    }
}

// Puts the staged map commit/name in the root, over one of ours; the user's
// stays, with a line, and the staged one with the commit until the
// GoldenDict maps are made.
void putMapIn(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    if (lookAtMap(target).owner == MapOwner::users) {
        noteOnce(FileRole::readerMap, target, "' は lexoconv が書いたものではないので、そのままにします\n");
        return;
    }
    if (!platform::renamePath(inCommit(volume, name), target)) reportUnfinishedCommit(FileRole::readerMap, target);
}

// ---- Book directories ---------------------------------------------------------------

// The place of a book directory in the root must be free, a directory or a
// link: a file of the user's by that name is never replaced.
void checkBookPlace(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    const PathKind kind = platform::pathKind(target);
    if (kind != PathKind::none && kind != PathKind::directory && kind != PathKind::link) {
        reportCreateError(FileRole::bookDir, target);
    }
}

// Moves into `to` what `from` holds and `to` does not, directories merged
// (links moved as links, never entered): what the user kept in an earlier
// copy of the book stays with the book.
void carryOver(const std::string& from, const std::string& to) {
    std::vector<std::string> names;
    if (!platform::listDirectory(from, names)) reportUnfinishedCommit(FileRole::bookDir, from);
    for (const std::string& name : names) {
        if (name == kOldCopyMarker) continue;
        const std::string source = from + kSeparator + name;
        const std::string target = to + kSeparator + name;
        const PathKind there = platform::pathKind(target);
        if (there == PathKind::none) {
            if (!platform::renamePath(source, target)) reportUnfinishedCommit(FileRole::bookDir, target);
        } else if (there == PathKind::directory && platform::pathKind(source) == PathKind::directory) {
            carryOver(source, target);
        }
    }
}

// Moves what stands at `from` into replaced/name of the commit, an earlier
// one there removed first.
void setAside(const Volume& volume, const std::string& from, const std::string& name) {
    const std::string aside = asidePath(volume, name);
    platform::createDirectory(inCommit(volume, kReplacedName));
    if (!platform::removeTree(aside)) reportUnfinishedCommit(FileRole::workDir, aside);
    if (!platform::renamePath(from, aside)) reportUnfinishedCommit(FileRole::bookDir, from);
}

bool isOldCopy(const std::string& directory) {
    return platform::pathKind(directory + kSeparator + kOldCopyMarker) == PathKind::file;
}

bool markOldCopy(const std::string& directory) {
    platform::FileHandle marker;
    return platform::openFile(marker, directory + kSeparator + kOldCopyMarker, platform::OpenMode::create) &&
           platform::closeFile(marker);
}

// Moves the book directory commit/name into the root; an earlier copy goes
// into replaced/ (see volume.h). Each step can be taken again after an
// interruption.
void moveBookIn(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    const std::string staged = inCommit(volume, name);
    switch (platform::pathKind(target)) {
    case PathKind::none:
        break;
    case PathKind::directory:
        carryOver(target, staged);
        if (markOldCopy(target)) {
            const platform::ExchangeResult exchange = platform::exchangePaths(staged, target);
            if (exchange == platform::ExchangeResult::failed) reportUnfinishedCommit(FileRole::bookDir, target);
            if (exchange == platform::ExchangeResult::exchanged) {
                setAside(volume, staged, name);
                return;
            }
        }
        setAside(volume, target, name);
        break;
    case PathKind::link:
        noteFile(FileRole::bookDir, target, "' はリンクなので、リンクだけを置き換えます\n");
        setAside(volume, target, name);
        break;
    default:
        reportCreateError(FileRole::bookDir, target);
    }
    if (!platform::renamePath(staged, target)) reportUnfinishedCommit(FileRole::bookDir, target);
}

// ---- Deletion ---------------------------------------------------------------------

// Whether the root holds something of the book: a name where its directory
// goes, or an EB map of ours for it.
bool holdsBookFiles(const Volume& volume, const std::string& name) {
    return platform::pathKind(volume.root + name) != PathKind::none ||
           lookAtMap(volume.root + ebMapName(name)).owner == MapOwner::ours;
}

// A file of a deleted book that could not be removed, reported once the
// commit is done; the path is the one it has in the root.
struct Leftover {
    FileRole role;
    std::string path;
};

// Sets the book's directory aside before the catalog changes (a link as
// itself, with a line). A file by its name is none of the book's.
void setDeletedBookAside(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    const PathKind kind = platform::pathKind(target);
    if ((kind != PathKind::directory && kind != PathKind::link) ||
        platform::pathKind(asidePath(volume, name)) != PathKind::none) {
        return;
    }
    if (kind == PathKind::link) noteFile(FileRole::bookDir, target, "' はリンクなので、リンクだけを取り除きます\n");
    setAside(volume, target, name);
}

// Removes the book's own files from the copy set aside, its map from the
// root, then puts back into the root what else the copy held.
std::optional<Leftover> removeDeletedBook(const Volume& volume, const std::string& name) {
    std::optional<Leftover> leftover;
    const std::string aside = asidePath(volume, name);
    const std::string target = volume.root + name;
    auto remember = [&](FileRole role, const std::string& path, bool removed) {
        if (!removed && !leftover) leftover = Leftover{role, target + path.substr(aside.size())};
    };
    // The book's EB map when ours (or one of ours cut short).
    const std::string ebMap = volume.root + ebMapName(name);
    const MapFile map = lookAtMap(ebMap);
    if (map.owner == MapOwner::ours && (map.book == name || map.book.empty()) && !platform::deleteFile(ebMap)) {
        leftover = Leftover{FileRole::readerMap, ebMap};
    }
    const PathKind kind = platform::pathKind(aside);
    if (kind != PathKind::directory) {
        if (!platform::deleteFile(aside)) reportUnfinishedCommit(FileRole::workDir, aside);
        return leftover;
    }
    const run::BookFiles files = run::bookFilesIn(inCommit(volume, kReplacedName) + kSeparator, name);
    // DATA or GAIJI as a link stands where the book's directory was: the
    // link goes, what it points at stays.
    if (platform::pathKind(files.dataDir) == PathKind::link) {
        remember(FileRole::bookDir, files.dataDir, platform::deleteFile(files.dataDir));
    } else {
        const std::string honmon = files.dataDir + kSeparator + "HONMON";
        remember(FileRole::bookBody, honmon, platform::deleteFile(honmon));
    }
    if (platform::pathKind(files.gaijiDir) == PathKind::link) {
        remember(FileRole::bookDir, files.gaijiDir, platform::deleteFile(files.gaijiDir));
    } else {
        for (int height : kGaijiFontHeights) {
            for (char width : {'H', 'F'}) {
                char font[16];
                std::snprintf(font, sizeof font, "GAI%02d%c00", height, width);
                const std::string path = files.gaijiDir + kSeparator + font;
                remember(FileRole::outputFont, path, platform::deleteFile(path));
            }
        }
    }
    for (const std::string& dir : {files.dataDir, files.gaijiDir, files.bookDir}) {
        remember(FileRole::bookDir, dir, platform::removeDirectory(dir) != platform::RemoveResult::failed);
    }
    if (platform::pathKind(aside) == PathKind::directory && !platform::renamePath(aside, target)) {
        reportUnfinishedCommit(FileRole::bookDir, target);
    }
    return leftover;
}

// ---- The commit ---------------------------------------------------------------------

// The staged catalog over CATALOGS; one that lists no book means the volume
// has none (the deletion of its last book).
void putCatalogIn(const Volume& volume) {
    const std::string staged = inCommit(volume, kStagedCatalogName);
    if (platform::pathKind(staged) == PathKind::none) return;
    Catalog catalog;
    std::optional<std::string> bytes = readSmallFile(FileRole::catalog, staged, kMaxCatalogSize);
    const bool empty = bytes &&
                       decodeCatalog(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size(), catalog) &&
                       catalog.entries.empty();
    if (!empty) {
        if (!platform::renamePath(staged, catalogPath(volume))) {
            reportUnfinishedCommit(FileRole::catalog, catalogPath(volume));
        }
        return;
    }
    if (!platform::deleteFile(catalogPath(volume))) reportUnfinishedCommit(FileRole::catalog, catalogPath(volume));
    if (!platform::deleteFile(staged)) reportUnfinishedCommit(FileRole::workDir, staged);
}

// Finishes the commit in lexoconv-commit (a directory): the books, the
// deleted books set aside, the maps, the catalog, the deleted books' files,
// the GoldenDict maps; the directory (with the copies it replaced) goes
// last. What the commit holds is looked at before anything moves: a link in
// it, or anything but a file or a directory, is refused.
std::optional<Leftover> finishCommit(const Volume& volume) {
    const std::string commit = commitDir(volume);
    std::vector<std::string> names;
    if (!platform::listDirectory(commit, names)) reportUnfinishedCommit(FileRole::workDir, commit);
    std::vector<std::string> books;
    std::vector<std::string> deleted;
    std::vector<std::string> maps;
    for (const std::string& name : names) {
        const std::string path = inCommit(volume, name);
        const PathKind kind = platform::pathKind(path);
        if (kind != PathKind::directory && (kind != PathKind::file || name == kReplacedName)) {
            reportForeignFile(FileRole::workDir, path);
        }
        if (kind == PathKind::directory) {
            if (name != kReplacedName) books.push_back(name);
        } else if (name.ends_with(kDeletionSuffix)) {
            deleted.push_back(name.substr(0, name.size() - std::string_view(kDeletionSuffix).size()));
        } else if (name.ends_with(ebMapName(""))) {
            maps.push_back(name);
        }
    }
    for (const std::string& name : books) {
        // An old copy exchanged out of the root by a commit cut short.
        if (isOldCopy(inCommit(volume, name))) {
            setAside(volume, inCommit(volume, name), name);
        } else {
            moveBookIn(volume, name);
        }
    }
    for (const std::string& name : deleted) setDeletedBookAside(volume, name);
    for (const std::string& name : maps) putMapIn(volume, name);
    putCatalogIn(volume);
    std::optional<Leftover> leftover;
    for (const std::string& name : deleted) {
        std::optional<Leftover> left = removeDeletedBook(volume, name);
        if (!leftover) leftover = left;
    }
    keepGoldenDictMaps(volume, true);
    platform::syncDirectory(volume.root);
    if (!platform::removeTree(commit)) reportUnfinishedCommit(FileRole::workDir, commit);
    return leftover;
}

// Takes the volume's lock, waiting for a run that holds it.
void lockVolume(Volume& volume) {
    const std::string path = volume.root + kLockFileName;
    const PathKind kind = platform::pathKind(path);
    if (kind != PathKind::none && kind != PathKind::file) reportForeignFile(FileRole::lock, path);
    if (!platform::openFile(volume.lock, path, platform::OpenMode::update) &&
        !platform::openFile(volume.lock, path, platform::OpenMode::create)) {
        reportCreateError(FileRole::lock, path);
    }
    // A file system without locks leaves the volume to the user's care, as
    // before there were locks.
    if (platform::lockFile(volume.lock, false) == platform::LockResult::busy) {
        platform::writeSystemText(sjis("変換先を使用中の別の処理の終了を待っています...\n"));
        platform::flushConsole();
        (void)platform::lockFile(volume.lock, true);
    }
}

}  // namespace

bool openVolume(Volume& volume, const std::string& destDir, bool deleting) {
    volume.root = destDir;
    if (deleting && !platform::isDirectory(destDir)) return false;
    // Missing or no directory: the first file a run would make is the catalog.
    if (!platform::confineChanges(destDir)) reportCreateError(FileRole::catalog, catalogPath(volume));
    lockVolume(volume);
    const std::string commit = commitDir(volume);
    const PathKind commitKind = platform::pathKind(commit);
    if (commitKind == PathKind::directory) {
        (void)finishCommit(volume);
    } else if (commitKind != PathKind::none) {
        reportForeignFile(FileRole::workDir, commit);
    }
    const std::string staging = stagingDir(volume);
    const PathKind stagingKind = platform::pathKind(staging);
    if (stagingKind == PathKind::directory) {
        if (!platform::removeTree(staging)) reportRemoveError(FileRole::workDir, staging);
    } else if (stagingKind != PathKind::none) {
        reportForeignFile(FileRole::workDir, staging);
    }
    (void)platform::deleteFile(volume.root + kMapTemporaryName);
    keepGoldenDictMaps(volume, false);
    return true;
}

std::string catalogPath(const Volume& volume) { return volume.root + kCatalogFileName; }

Staging::~Staging() {
    if (volume != nullptr) (void)platform::removeTree(stagingDir(*volume));
}

void beginStaging(Staging& staging, const Volume& volume) { (void)makeStagingDir(staging, volume); }

run::BookFiles stageBook(const Volume& volume, const std::string& bookName) {
    checkBookPlace(volume, bookName);
    return run::bookFilesIn(stagingDir(volume) + kSeparator, bookName);
}

void dropStagedBook(const Volume& volume, const std::string& bookName) {
    const run::BookFiles files = run::bookFilesIn(stagingDir(volume) + kSeparator, bookName);
    if (!platform::removeTree(files.bookDir)) reportRemoveError(FileRole::workDir, files.bookDir);
    for (const std::string& file :
         {run::indexWorkPath(files), run::listWorkPath(files), files.workDir + ebMapName(bookName)}) {
        if (!platform::deleteFile(file)) reportRemoveError(FileRole::workDir, file);
    }
}

void stageReaderMap(const Volume& volume, const std::string& bookName, std::span<const CharacterMapEntry> entries) {
    writeMapFile(stagingDir(volume) + kSeparator + ebMapName(bookName), ebMapText(entries, bookName));
}

void commitBooks(Staging& staging, const Volume& volume, const Catalog& catalog) {
    saveCatalog(catalog, stagingDir(volume) + kSeparator + kStagedCatalogName);
    commitStaging(staging, volume);
    (void)finishCommit(volume);
}

bool holdsBook(const Volume& volume, const Catalog& catalog, const std::string& bookName) {
    return findBook(catalog, bookName) >= 0 || holdsBookFiles(volume, bookName);
}

void deleteBooks(const Volume& volume, Catalog catalog, std::span<const std::string> bookNames) {
    bool removed = false;
    bool filesThere = false;
    for (const std::string& name : bookNames) {
        removed = removeBookEntry(catalog, name) || removed;
        filesThere = filesThere || holdsBookFiles(volume, name);
    }
    const bool catalogChanges = catalog.entries.empty()
                                    ? platform::pathKind(catalogPath(volume)) != PathKind::none
                                    : removed || catalog.mended;
    // Nothing to delete: nothing changes (not even on a full disk).
    if (!catalogChanges && !filesThere) return;
    Staging staging;
    const std::string stagedAt = makeStagingDir(staging, volume);
    if (catalogChanges) saveCatalog(catalog, stagedAt + kSeparator + kStagedCatalogName);
    for (const std::string& name : bookNames) {
        OutputFile deletion;
        createOutput(deletion, FileRole::workDir, stagedAt + kSeparator + name + kDeletionSuffix);
        closeOutput(deletion);
    }
    commitStaging(staging, volume);
    if (const std::optional<Leftover> leftover = finishCommit(volume)) {
        reportRemoveError(leftover->role, leftover->path);
    }
}

}  // namespace lexoconv::book
