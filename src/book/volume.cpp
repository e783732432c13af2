// The volume's lock, its staging directory, the commit of a book or of its
// deletion, and the readers' map files; see volume.h. Creates, renames and
// removes below the destination directory only what it names there itself:
// lexoconv.lock, lexoconv-staging, lexoconv-commit, lexoconv-map.new, the
// book's directory, CATALOGS and the map files of ours. Every call below
// the root goes through the platform's confinement, which follows no link.
#include "book/volume.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "book/block_file.h"
#include "book/ebz_file.h"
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

// Whether what pathKind just said of a name is that it could not be looked
// at (platform::lastError says why), rather than that it is some other kind
// of thing. Such a name is never taken for one that is not there.
bool cannotBeLookedAt(PathKind kind) {
    return kind == PathKind::other && platform::lastError().failure != platform::Failure::none;
}

// What the name is, for a step of the commit: one that cannot be looked at
// stops the step, and the next run takes it up.
PathKind kindInCommit(FileRole role, const std::string& path) {
    const PathKind kind = platform::pathKind(path);
    if (cannotBeLookedAt(kind)) reportUnfinishedCommit(role, path);
    return kind;
}

// The same before anything of the volume changes: the name's open error.
PathKind kindBeforeChanges(FileRole role, const std::string& path) {
    const PathKind kind = platform::pathKind(path);
    if (cannotBeLookedAt(kind)) reportOpenError(role, path);
    return kind;
}

// The maps are looked at more than once in a run: one line a path, with
// the reason given (or the last error's).
void noteOnce(Note kind, const std::string& path, platform::SystemError why = platform::lastError()) {
    static std::set<std::string> noted;
    if (!noted.insert(path).second) return;
    platform::setLastError(why);
    note(kind, path);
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

// A small file of the volume read whole, without ending the run: a file
// that is not there is absent, one that is there but cannot be opened or
// read has failed (platform::lastError says why), never the one for the
// other. Larger than limit: tooLarge, unread.
enum class SmallRead { done, absent, tooLarge, failed };
struct SmallFile {
    SmallRead read = SmallRead::absent;
    std::string bytes;
};

SmallFile readSmallFile(const std::string& path, std::int64_t limit) {
    platform::FileHandle file;
    if (!platform::openFile(file, path, platform::OpenMode::readOwn)) {
        return {platform::lastError().failure == platform::Failure::noSuchFile ? SmallRead::absent : SmallRead::failed,
                {}};
    }
    SmallFile small;
    const std::int64_t size = platform::fileSize(file);
    if (size < 0) {
        small.read = SmallRead::failed;
    } else if (size > limit) {
        small.read = SmallRead::tooLarge;
    } else {
        small.bytes.resize(static_cast<std::size_t>(size));
        const std::int64_t got = platform::readFile(file, small.bytes.data(), small.bytes.size());
        small.read = got < 0 ? SmallRead::failed : SmallRead::done;
        small.bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    }
    const platform::SystemError why = platform::lastError();
    platform::closeFile(file);
    platform::setLastError(why);
    return small;
}

// A map file as the volume holds it: free (nothing there), ours (a regular
// file with the marker, or with a beginning of it only: then book is empty),
// the user's (a link, anything but a regular file, any other file), or
// unreadable: there, but it cannot be looked at or read (whose it is cannot
// be told; it stays as it is, with a line).
enum class MapOwner { free, ours, users, unreadable };
struct MapFile {
    MapOwner owner = MapOwner::free;
    std::string book;  // the book the marker names
    std::string bytes;
    platform::SystemError why;  // of an unreadable one
};

MapFile lookAtMap(const std::string& path) {
    const PathKind kind = platform::pathKind(path);
    if (kind == PathKind::none) return {};
    if (cannotBeLookedAt(kind)) return {MapOwner::unreadable, {}, {}, platform::lastError()};
    if (kind != PathKind::file) return {MapOwner::users, {}, {}, {}};
    const SmallFile file = readSmallFile(path, kMaxMapFileSize);
    switch (file.read) {
        case SmallRead::absent: return {};
        case SmallRead::failed: return {MapOwner::unreadable, {}, {}, platform::lastError()};
        case SmallRead::tooLarge: return {MapOwner::users, {}, {}, {}};
        case SmallRead::done: break;
    }
    if (std::optional<std::string> book = markedBookName(file.bytes)) return {MapOwner::ours, *book, file.bytes, {}};
    if (isCutMarkerLine(file.bytes)) return {MapOwner::ours, {}, file.bytes, {}};
    return {MapOwner::users, {}, {}, {}};
}

void writeMapFile(const std::string& path, const std::string& bytes) {
    OutputFile out;
    createOutput(out, FileRole::readerMap, path);
    writeBytes(out, bytes.data(), bytes.size());
    closeOutput(out);
}

// Makes the file at path hold bytes in one step: a fresh file, renamed over
// it. False when that cannot be done (the fresh file goes again), the
// failed step's reason the last error.
bool replaceMapFile(const Volume& volume, const std::string& path, const std::string& bytes) {
    const std::string fresh = volume.root + kMapTemporaryName;
    platform::FileHandle file;
    bool done = platform::deleteFile(fresh) && platform::openFile(file, fresh, platform::OpenMode::create) &&
                platform::writeFile(file, bytes.data(), bytes.size());
    platform::SystemError why = platform::lastError();
    if (!platform::closeFile(file) && done) {
        done = false;
        why = platform::lastError();
    }
    if (done && !platform::renamePath(fresh, path)) {
        done = false;
        why = platform::lastError();
    }
    if (!done) (void)platform::deleteFile(fresh);
    platform::setLastError(why);
    return done;
}

// The directory name of an entry, without the padding after it.
std::string directoryNameOf(const CatalogEntry& entry) {
    std::string name(entry.directoryName.begin(), entry.directoryName.end());
    return name.substr(0, name.find_first_of(std::string(" \0", 2)));
}

// The GoldenDict form of a book's map, from the first place volume.h names
// that has it. None for a book without a map of ours (another program's);
// unreadable when a map that may be the book's cannot be read, so that the
// afonts file cannot be made now.
struct GoldenDictText {
    bool unreadable = false;
    platform::SystemError why;  // of the map that could not be read
    std::optional<std::string> text;
};

// carried: the afonts files of ours by the book they name.
GoldenDictText goldenDictTextOf(const Volume& volume, const std::string& book, bool committing,
                                const std::map<std::string, std::string>& carried) {
    GoldenDictText found;
    auto fromEbMap = [&](const std::string& path) {
        const MapFile map = lookAtMap(path);
        if (map.owner == MapOwner::unreadable) {
            found.unreadable = true;
            found.why = map.why;
        }
        if (map.owner == MapOwner::ours && map.book == book) found.text = goldenDictMapText(parseEbMap(map.bytes), book);
        return found.text.has_value();
    };
    if (fromEbMap(volume.root + ebMapName(book))) return found;
    if (committing && fromEbMap(inCommit(volume, ebMapName(book)))) return found;
    if (const auto kept = carried.find(book); kept != carried.end()) found.text = kept->second;
    return found;
}

// Makes afonts_<n> the GoldenDict form of the map of the book at position n
// of the catalog (the one the run wrote, when it wrote one; else the one in
// the root), and removes the afonts files of ours that no such book stands
// behind; see volume.h. What cannot be done now is noted, never silent: the
// next run does it. Nothing here ends the run.
void keepGoldenDictMaps(const Volume& volume, bool committing, const Catalog* written) {
    Catalog catalog;
    if (written != nullptr) {
        catalog = *written;
    } else {
        const SmallFile file = readSmallFile(catalogPath(volume), kMaxCatalogSize);
        if (file.read == SmallRead::tooLarge || file.read == SmallRead::failed ||
            (file.read == SmallRead::done &&
             !decodeCatalog(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size(), catalog))) {
            noteOnce(Note::catalogUnreadable, catalogPath(volume));
            return;
        }
    }
    std::vector<std::string> names;
    if (!platform::listDirectory(volume.root, names)) {
        noteOnce(Note::volumeUnreadable, volume.root);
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
    std::vector<GoldenDictText> wanted(catalog.entries.size());
    for (std::size_t n = 0; n < catalog.entries.size(); ++n) {
        wanted[n] = goldenDictTextOf(volume, directoryNameOf(catalog.entries[n]), committing, carried);
    }
    for (std::size_t n = 0; n < wanted.size(); ++n) {
        const auto there = present.find(static_cast<int>(n));
        const MapOwner owner = there != present.end() ? there->second.owner : MapOwner::free;
        const std::string path = volume.root + goldenDictMapName(static_cast<int>(n));
        if (!wanted[n].text) {
            if (wanted[n].unreadable) noteOnce(Note::mapNotMade, path, wanted[n].why);
            continue;
        }
        if (owner == MapOwner::ours && there->second.bytes == *wanted[n].text) continue;
        if (owner == MapOwner::users) {
            noteOnce(Note::usersMap, path);
        } else if (owner == MapOwner::unreadable) {
            noteOnce(Note::mapNotMade, path, there->second.why);
        } else if (!replaceMapFile(volume, path, *wanted[n].text)) {
            noteOnce(Note::mapNotMade, path);
        }
    }
    for (const auto& [position, map] : present) {
        const auto n = static_cast<std::size_t>(position);
        if (n < wanted.size() && (wanted[n].text || wanted[n].unreadable)) continue;
        const std::string path = volume.root + goldenDictMapName(position);
        if (map.owner == MapOwner::unreadable) {
            noteOnce(Note::mapNotRemoved, path, map.why);
        } else if (map.owner == MapOwner::ours && !platform::deleteFile(path)) {
            noteOnce(Note::mapNotRemoved, path);
        }
    }
}

// Puts the staged map commit/name in the root, over one of ours; the user's
// stays, with a line, and the staged one with the commit until the
// GoldenDict maps are made.
void putMapIn(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    const MapFile there = lookAtMap(target);
    if (there.owner == MapOwner::unreadable) {
        platform::setLastError(there.why);
        reportUnfinishedCommit(FileRole::readerMap, target);
    }
    if (there.owner == MapOwner::users) {
        noteOnce(Note::usersMap, target);
        return;
    }
    if (!platform::renamePath(inCommit(volume, name), target)) reportUnfinishedCommit(FileRole::readerMap, target);
}

// ---- Book directories ---------------------------------------------------------------

// A file a conversion writes into a book: HONMON in DATA, the gaiji fonts in
// GAIJI (those of the eight a book has), each in either form, plain or
// compressed (-z).
struct BookFile {
    FileRole role;
    std::string directory;
    std::string path;
};

std::vector<BookFile> bookFilesOf(const run::BookFiles& files) {
    std::vector<BookFile> made;
    auto add = [&made](FileRole role, const std::string& directory, const std::string& name) {
        for (const std::string& form : {name, name + kEbzSuffix}) {
            made.push_back({role, directory, directory + kSeparator + form});
        }
    };
    add(FileRole::bookBody, files.dataDir, "HONMON");
    for (int height : kGaijiFontHeights) {
        for (char width : {'H', 'F'}) {
            char font[16];
            std::snprintf(font, sizeof font, "GAI%02d%c00", height, width);
            add(FileRole::outputFont, files.gaijiDir, font);
        }
    }
    return made;
}

// The place of a book directory in the root must be free, a directory or a
// link: a file of the user's by that name is never replaced.
void checkBookPlace(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    const PathKind kind = platform::pathKind(target);
    if (kind != PathKind::none && kind != PathKind::directory && kind != PathKind::link) {
        reportCreateError(FileRole::bookDir, target);
    }
}

// ---- The book's files --------------------------------------------------------------

// The file a name stands for in readers' eyes: in capitals, without ".ebz"
// (readers take either form of a file, whatever the case of its letters).
std::string bookFileOf(const std::string& name) {
    std::string file = name;
    for (char& c : file) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (file.size() > 4 && file.ends_with(".EBZ")) file.resize(file.size() - 4);
    return file;
}

// HONMON, or a gaiji font GAInnH00 or GAInnF00.
bool isBookFile(const std::string& file) {
    auto digit = [&file](std::size_t k) { return std::isdigit(static_cast<unsigned char>(file[k])) != 0; };
    return file == "HONMON" || (file.size() == 8 && file.starts_with("GAI") && digit(3) && digit(4) &&
                                (file[5] == 'H' || file[5] == 'F') && file.ends_with("00"));
}

// Whether `name`, in an old copy of a book, is a form of a book file that
// the new copy in `to` holds in either form: the run wrote that file anew,
// perhaps in the other form, and a book holds one form of each.
bool writtenAnew(const std::string& name, const std::string& to) {
    const std::string file = bookFileOf(name);
    if (!isBookFile(file)) return false;
    return platform::pathKind(to + kSeparator + file) != PathKind::none ||
           platform::pathKind(to + kSeparator + file + kEbzSuffix) != PathKind::none;
}

// Moves into `to` what `from` holds and `to` does not, directories merged
// (links moved as links, never entered): what the user kept in an earlier
// copy of the book stays with the book, but for either form of a book file
// written anew.
void carryOver(const std::string& from, const std::string& to) {
    std::vector<std::string> names;
    if (!platform::listDirectory(from, names)) reportUnfinishedCommit(FileRole::bookDir, from);
    for (const std::string& name : names) {
        if (name == kOldCopyMarker || writtenAnew(name, to)) continue;
        const std::string source = from + kSeparator + name;
        const std::string target = to + kSeparator + name;
        const PathKind there = kindInCommit(FileRole::bookDir, target);
        if (there == PathKind::none) {
            if (!platform::renamePath(source, target)) reportUnfinishedCommit(FileRole::bookDir, target);
        } else if (there == PathKind::directory && kindInCommit(FileRole::bookDir, source) == PathKind::directory) {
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
    return kindInCommit(FileRole::workDir, directory + kSeparator + kOldCopyMarker) == PathKind::file;
}

bool markOldCopy(const std::string& directory) {
    platform::FileHandle marker;
    return platform::openFile(marker, directory + kSeparator + kOldCopyMarker, platform::OpenMode::create) &&
           platform::closeFile(marker);
}

// The names a conversion makes in a staged book must still be what it made:
// DATA and GAIJI directories, the book's files in them regular files. A
// link or anything else swapped in after they were written is refused, and
// never committed. (What else the staged copy holds was carried over from
// an earlier copy, the user's, and goes with it as it is.)
void checkStagedBook(const Volume& volume, const std::string& name) {
    const run::BookFiles files = run::bookFilesIn(commitDir(volume) + kSeparator, name);
    for (const BookFile& file : bookFilesOf(files)) {
        const PathKind dir = kindInCommit(FileRole::workDir, file.directory);
        if (dir != PathKind::none && dir != PathKind::directory) reportForeignFile(FileRole::workDir, file.directory);
        const PathKind kind = dir == PathKind::directory ? kindInCommit(FileRole::workDir, file.path) : PathKind::none;
        if (kind != PathKind::none && kind != PathKind::file) reportForeignFile(FileRole::workDir, file.path);
    }
}

// Moves the book directory commit/name into the root; an earlier copy goes
// into replaced/ (see volume.h). Each step can be taken again after an
// interruption.
void moveBookIn(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    const std::string staged = inCommit(volume, name);
    switch (kindInCommit(FileRole::bookDir, target)) {
    case PathKind::none:
        break;
    case PathKind::directory:
        carryOver(target, staged);
        checkStagedBook(volume, name);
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
        note(Note::bookLinkReplaced, target);
        setAside(volume, target, name);
        break;
    default:
        reportCreateError(FileRole::bookDir, target);
    }
    checkStagedBook(volume, name);
    if (!platform::renamePath(staged, target)) reportUnfinishedCommit(FileRole::bookDir, target);
}

// ---- Deletion ---------------------------------------------------------------------

// Whether the root holds something of the book: a name where its directory
// goes, or an EB map of ours for it.
// A map that cannot be read may be ours: it is the volume's open error.
bool holdsBookFiles(const Volume& volume, const std::string& name) {
    if (kindBeforeChanges(FileRole::bookDir, volume.root + name) != PathKind::none) return true;
    const std::string ebMap = volume.root + ebMapName(name);
    const MapFile map = lookAtMap(ebMap);
    if (map.owner == MapOwner::unreadable) {
        platform::setLastError(map.why);
        reportOpenError(FileRole::readerMap, ebMap);
    }
    return map.owner == MapOwner::ours;
}

// A file of a deleted book that could not be removed, reported once the
// commit is done; the path is the one it has in the root.
struct Leftover {
    FileRole role;
    std::string path;
    std::string bookDir;  // the book's directory in the root
    platform::SystemError why;
};

// Sets the deleted book's directory aside, once the catalog no longer lists
// it (a link as itself, with a line). A file by its name is none of the
// book's; a copy set aside already is not set aside again.
void setDeletedBookAside(const Volume& volume, const std::string& name) {
    const std::string target = volume.root + name;
    const PathKind kind = kindInCommit(FileRole::bookDir, target);
    if ((kind != PathKind::directory && kind != PathKind::link) ||
        kindInCommit(FileRole::workDir, asidePath(volume, name)) != PathKind::none) {
        return;
    }
    if (kind == PathKind::link) note(Note::bookLinkRemoved, target);
    setAside(volume, target, name);
}

// Removes the book's own files from the copy set aside, its map from the
// root, then puts back into the root what else the copy held.
std::optional<Leftover> removeDeletedBook(const Volume& volume, const std::string& name) {
    std::optional<Leftover> leftover;
    const std::string aside = asidePath(volume, name);
    const std::string target = volume.root + name;
    auto remember = [&](FileRole role, const std::string& path, bool removed) {
        if (!removed && !leftover) {
            leftover = Leftover{role, target + path.substr(aside.size()), target, platform::lastError()};
        }
    };
    // The book's EB map when ours (or one of ours cut short).
    const std::string ebMap = volume.root + ebMapName(name);
    const MapFile map = lookAtMap(ebMap);
    if (map.owner == MapOwner::unreadable) {
        leftover = Leftover{FileRole::readerMap, ebMap, target, map.why};
    } else if (map.owner == MapOwner::ours && (map.book == name || map.book.empty()) && !platform::deleteFile(ebMap)) {
        leftover = Leftover{FileRole::readerMap, ebMap, target, platform::lastError()};
    }
    const PathKind kind = kindInCommit(FileRole::workDir, aside);
    if (kind != PathKind::directory) {
        if (!platform::deleteFile(aside)) reportUnfinishedCommit(FileRole::workDir, aside);
        return leftover;
    }
    const run::BookFiles files = run::bookFilesIn(inCommit(volume, kReplacedName) + kSeparator, name);
    // DATA or GAIJI as a link stands where the book's directory was: the
    // link goes, what it points at stays.
    for (const std::string& dir : {files.dataDir, files.gaijiDir}) {
        if (kindInCommit(FileRole::workDir, dir) == PathKind::link) {
            remember(FileRole::bookDir, dir, platform::deleteFile(dir));
        }
    }
    for (const BookFile& file : bookFilesOf(files)) {
        if (kindInCommit(FileRole::workDir, file.directory) == PathKind::directory) {
            remember(file.role, file.path, platform::deleteFile(file.path));
        }
    }
    for (const std::string& dir : {files.dataDir, files.gaijiDir, files.bookDir}) {
        remember(FileRole::bookDir, dir, platform::removeDirectory(dir) != platform::RemoveResult::failed);
    }
    if (kindInCommit(FileRole::workDir, aside) == PathKind::directory && !platform::renamePath(aside, target)) {
        reportUnfinishedCommit(FileRole::bookDir, target);
    }
    return leftover;
}

// ---- The commit ---------------------------------------------------------------------

// The staged catalog over CATALOGS; one that lists no book means the volume
// has none (the deletion of its last book).
void putCatalogIn(const Volume& volume) {
    const std::string staged = inCommit(volume, kStagedCatalogName);
    if (kindInCommit(FileRole::workDir, staged) == PathKind::none) return;
    Catalog catalog;
    const SmallFile file = readSmallFile(staged, kMaxCatalogSize);
    if (file.read == SmallRead::failed) reportUnfinishedCommit(FileRole::workDir, staged);
    const bool empty =
        file.read == SmallRead::done &&
        decodeCatalog(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size(), catalog) &&
        catalog.entries.empty();
    // Still the file the run staged, no link put in its place since the
    // commit was looked at.
    if (kindInCommit(FileRole::workDir, staged) != PathKind::file) reportForeignFile(FileRole::workDir, staged);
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
// maps, the catalog, then the deleted books (set aside and their files
// removed: the catalog no longer lists them before their directories go),
// the GoldenDict maps from the catalog the run wrote (written; else the one
// in the root); the directory (with the copies it replaced) goes last. What
// the commit holds is looked at before anything moves: a link in it, or
// anything but a file or a directory, is refused.
std::optional<Leftover> finishCommit(const Volume& volume, const Catalog* written) {
    const std::string commit = commitDir(volume);
    std::vector<std::string> names;
    if (!platform::listDirectory(commit, names)) reportUnfinishedCommit(FileRole::workDir, commit);
    std::vector<std::string> books;
    std::vector<std::string> deleted;
    std::vector<std::string> maps;
    for (const std::string& name : names) {
        const std::string path = inCommit(volume, name);
        const PathKind kind = kindInCommit(FileRole::workDir, path);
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
    for (const std::string& name : maps) putMapIn(volume, name);
    putCatalogIn(volume);
    std::optional<Leftover> leftover;
    for (const std::string& name : deleted) {
        setDeletedBookAside(volume, name);
        std::optional<Leftover> left = removeDeletedBook(volume, name);
        if (!leftover) leftover = left;
    }
    keepGoldenDictMaps(volume, true, written);
    platform::syncDirectory(volume.root);
    if (!platform::removeTree(commit)) reportUnfinishedCommit(FileRole::workDir, commit);
    return leftover;
}

// Takes the volume's lock, waiting for a run that holds it.
void lockVolume(Volume& volume) {
    const std::string path = volume.root + kLockFileName;
    const PathKind kind = kindBeforeChanges(FileRole::lock, path);
    if (kind != PathKind::none && kind != PathKind::file) reportForeignFile(FileRole::lock, path);
    if (!platform::openFile(volume.lock, path, platform::OpenMode::update) &&
        !platform::openFile(volume.lock, path, platform::OpenMode::create)) {
        const platform::Failure why = platform::lastError().failure;
        const bool unwritable = why == platform::Failure::accessDenied || why == platform::Failure::readOnly;
        reportCreateError(FileRole::lock, path, unwritable ? Advice{Hint::writableDestination, {}} : Advice{});
    }
    // A file system without locks leaves the volume to the user's care, as
    // before there were locks.
    if (platform::lockFile(volume.lock, false) == platform::LockResult::busy) {
        sayWaitingForVolume();
        (void)platform::lockFile(volume.lock, true);
    }
}

}  // namespace

bool openVolume(Volume& volume, const std::string& destDir, bool deleting) {
    volume.root = destDir;
    if (deleting && !platform::isDirectory(destDir)) return false;
    // Missing or no directory: the first file a run would make is the catalog.
    if (!platform::confineChanges(destDir)) {
        const platform::Failure why = platform::lastError().failure;
        Advice advice;
        if (why == platform::Failure::noSuchFile) advice = {Hint::makeDestination, destDir};
        if (why == platform::Failure::notADirectory) advice = {Hint::destinationIsFile, destDir};
        reportCreateError(FileRole::catalog, catalogPath(volume), advice);
    }
    lockVolume(volume);
    const std::string commit = commitDir(volume);
    const PathKind commitKind = kindInCommit(FileRole::workDir, commit);
    if (commitKind == PathKind::directory) {
        // A deletion this finishes reports what it could not remove, and the
        // run goes on.
        if (const std::optional<Leftover> leftover = finishCommit(volume, nullptr)) {
            platform::setLastError(leftover->why);
            note(Note::deletedFileLeft, leftover->bookDir);
        }
    } else if (commitKind != PathKind::none) {
        reportForeignFile(FileRole::workDir, commit);
    }
    const std::string staging = stagingDir(volume);
    const PathKind stagingKind = kindBeforeChanges(FileRole::workDir, staging);
    if (stagingKind == PathKind::directory) {
        if (!platform::removeTree(staging)) reportRemoveError(FileRole::workDir, staging);
    } else if (stagingKind != PathKind::none) {
        reportForeignFile(FileRole::workDir, staging);
    }
    (void)platform::deleteFile(volume.root + kMapTemporaryName);
    // The run works on CATALOGS as a file; anything else there is refused
    // before anything moves.
    const PathKind catalogKind = kindBeforeChanges(FileRole::catalog, catalogPath(volume));
    if (catalogKind != PathKind::none && catalogKind != PathKind::file) {
        reportForeignFile(FileRole::catalog, catalogPath(volume));
    }
    keepGoldenDictMaps(volume, false, nullptr);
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
    (void)finishCommit(volume, &catalog);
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
                                    ? kindBeforeChanges(FileRole::catalog, catalogPath(volume)) != PathKind::none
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
    if (const std::optional<Leftover> leftover = finishCommit(volume, &catalog)) {
        platform::setLastError(leftover->why);
        reportRemoveError(leftover->role, leftover->path);
    }
}

}  // namespace lexoconv::book
