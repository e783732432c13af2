// POSIX side of the platform layer: file descriptors, opendir for the
// case-insensitive lookup, iconv for the console's character set, and on
// Linux the affinity mask and cgroup CPU quota for the processor count.
#ifndef _WIN32

#include "platform/platform.h"

#include "platform/console_capture.h"
#include "platform/disc_image.h"
#include "platform/held_directories.h"
#include "platform/last_error.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace lexoconv::platform {

namespace {

// Carries out text conversion, console output and file and directory work with POSIX calls. The
// calls that open, list, remove or rename a path first build a Place, which asks whether the path
// lies below an entry of heldDirectories and, if so, walks down from that entry's descriptor
// without following links. The system call then works on the directory descriptor and last name
// that Place yields. confineChanges empties the shared list and starts it anew, so it has to come
// before any holdDirectory whose hold should last. Failures travel as errno from Place to the
// callers.
enum class Source { utf8, sjis };

// The length of the character that begins at text[0], as far as the source
// encoding tells it: one '?' then stands for the whole character.
std::size_t characterLength(Source from, const unsigned char* text, std::size_t left) {
    // One is also the answer for a byte that begins nothing, such as a stray 0x80 in UTF-8: it is
    // skipped alone.
    std::size_t length = 1;
    unsigned char lead = text[0];
    if (from == Source::sjis) {
        // The gap between the two ranges holds the single-byte half-width katakana.
        if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) length = 2;
    } else if (lead >= 0xC2 && lead <= 0xF4) {
        // For E3 81 41 the lead announces 3; 81 continues it but 41 does not, so the loop returns
        // 2 and the "A" is still converted on its own.
        length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut short by a byte that cannot continue it ends there.
        for (std::size_t k = 1; k < length && k < left; ++k) {
            if ((text[k] & 0xC0) != 0x80) return k;
        }
    }
    // The result must not exceed left, because convert subtracts it from an unsigned count. It is
    // at least 1 as long as left is.
    return length < left ? length : left;
}

// Runs the text through iconv in pieces of up to 256 output bytes. source must name the same
// encoding as from, since it decides how much input one '?' replaces.
std::string convert(const char* to, const char* from, Source source, std::string_view text) {
    std::string result;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter for this pair the caller gets its bytes back unchanged, still in the
        // source encoding.
        return std::string(text);
    }
    // Only an estimate to save reallocations; a half-width katakana grows from 1 byte to 3, and
    // append makes room where this falls short.
    result.reserve(text.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char chunk[256];
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        // iconv advances in and out past what it did convert even when it then fails, so the chunk
        // is appended before the error is handled.
        size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(chunk, static_cast<size_t>(out - chunk));
        // E2BIG only means that the chunk is full: the next round goes on with the remaining input
        // and an empty chunk.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unconvertible or cut-off character: mark it and go on.
            result.push_back('?');
            std::size_t skip = characterLength(source, reinterpret_cast<const unsigned char*>(in), inLeft);
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return result;
}

bool isUtf8Name(std::string_view codeset) {
    return (codeset.size() == 5 && strncasecmp(codeset.data(), "UTF-8", 5) == 0) ||
           (codeset.size() == 4 && strncasecmp(codeset.data(), "utf8", 4) == 0);
}

// The locale name the environment gives the character set, in the order
// setlocale reads it: the first of LC_ALL, LC_CTYPE and LANG that is set and
// not empty; empty when none is.
std::string_view ctypeLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

// Whether a locale name, language[_territory][.codeset][@modifier], names
// UTF-8 as its character set; a name without a '.' is taken as a codeset
// ("UTF-8" alone).
bool localeNameIsUtf8(std::string_view name) {
    name = name.substr(0, name.find('@'));
    const std::size_t dot = name.find('.');
    return isUtf8Name(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

// Under a locale the system has, its character set decides; under one it
// has not generated (ja_JP.UTF-8 on a machine set up in English), the name
// the user gave it, since the terminal shows what that name says.
bool decideUtf8() {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr && isUtf8Name(codeset);
    } else {
        utf8 = localeNameIsUtf8(ctypeLocaleName());
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

int fd(FileHandle file) { return static_cast<int>(file.value); }

Failure failureOf(int error) {
    switch (error) {
        case ENOENT: return Failure::noSuchFile;
        case ENOTDIR: return Failure::notADirectory;
        case EISDIR: return Failure::isADirectory;
        case EACCES:
        case EPERM: return Failure::accessDenied;
        case EROFS: return Failure::readOnly;
        case ENOSPC: return Failure::noSpace;
#ifdef EDQUOT
        case EDQUOT: return Failure::quotaExceeded;
#endif
        case EFBIG: return Failure::fileTooLarge;
        case EIO: return Failure::inputOutput;
        case EMFILE:
        case ENFILE: return Failure::tooManyOpenFiles;
        case ENAMETOOLONG: return Failure::nameTooLong;
        case ELOOP: return Failure::isALink;
        case EBUSY:
        case ETXTBSY: return Failure::inUse;
        case ENOTEMPTY: return Failure::notEmpty;
        default: return Failure::other;
    }
}

}  // namespace

bool recordFailure() {
    const int error = errno;
    setLastError({failureOf(error), error});
    return false;
}

// The Win32 side rebuilds the arguments from the UTF-16 command line here; on POSIX both
// parameters stay as they are.
void startProcess(int&, char**&) {}

bool consoleIsUtf8() {
    // Decided once, on the first call. decideUtf8 changes the locale of the whole process for a
    // moment, so that first call should not run beside threads that depend on it.
    static const bool utf8 = decideUtf8();
    return utf8;
}

std::string utf8ToSjis(std::string_view utf8) { return convert("CP932", "UTF-8", Source::utf8, utf8); }
std::string sjisToUtf8(std::string_view sjis) { return convert("UTF-8", "CP932", Source::sjis, sjis); }

namespace {

void writeConsoleBytes(std::string_view bytes) {
    if (!captureConsoleBytes(bytes)) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

void writeSystemText(std::string_view sjis) {
    if (sjis.empty()) return;
    if (consoleIsUtf8()) {
        writeConsoleBytes(sjisToUtf8(sjis));
    } else {
        writeConsoleBytes(sjis);
    }
}

void writeUserText(std::string_view raw) {
    if (!raw.empty()) writeConsoleBytes(raw);
}

void flushConsole() {
    if (!consoleCaptured()) std::fflush(stdout);
}

namespace {

// The mode counts only when O_CREAT makes a file, and the umask cuts it: 0666 under umask 022
// gives 0644. O_CLOEXEC keeps the descriptor from programs started later.
int openAtRetrying(int directory, const std::string& name, int flags) {
    int result;
    do {
        result = ::openat(directory, name.c_str(), flags | O_CLOEXEC, 0666);
    } while (result < 0 && errno == EINTR);
    return result;
}

int openRetrying(const std::string& path, int flags) { return openAtRetrying(AT_FDCWD, path, flags); }

// After a failed call on path: it names nothing (what is too long, or lies
// below a file, cannot name anything either).
bool isAbsence(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

// ---- Confinement (platform.h) ----------------------------------------------------

// The held directories (held_directories.h), the root of confineChanges first.
struct HeldDirectory {
    std::string prefix;  // the path and a separator
    int descriptor = -1;
    // False for the root set by confineChanges, true for what holdDirectory adds.
    bool readsToo = false;
};
// push_back and erase can move the entries, so a Place copies the descriptor number and keeps no
// pointer into this vector. It does not own that descriptor: an entry must not be released while a
// Place still works from it.
std::vector<HeldDirectory> heldDirectories;

// Opens the directory name in directory without following a link there. A
// link fails with ELOOP (the system may say ENOTDIR, which would pass for
// absence).
int openDirectoryAt(int directory, const std::string& name) {
    // O_NOFOLLOW guards only the last component of name. Place therefore passes single components
    // below a held directory; a longer path may still cross links on its way.
    int result = openAtRetrying(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (result < 0) {
        const int error = errno;
        // fstatat may overwrite errno, hence the copy taken above.
        struct stat info{};
        const bool link = ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        errno = link ? ELOOP : error;
    }
    return result;
}

// Where a path's last component lies: the directory to work from and the
// name in it. Below a held directory that is an open descriptor, reached
// from the held one a component at a time; elsewhere the working directory
// and the path as it is. reached is false (errno set) when a directory on
// the way could not be entered.
struct Place {
    int directory = AT_FDCWD;
    // True when directory was opened by this Place and must be closed by it; a held descriptor and
    // AT_FDCWD are only borrowed.
    bool owned = false;
    bool confined = false;
    bool reached = true;
    std::string name;

    // With "out/" held, "out/a/./b.txt" leaves "a/./b.txt": "a" is opened, "." is skipped, and
    // "b.txt" remains as name. The last component is not opened or checked here; that is up to the
    // caller's flags.
    Place(const std::string& path, bool reading) {
        const HeldDirectory* held = heldAbove(heldDirectories, path, reading);
        if (held == nullptr) {
            name = path;
            return;
        }
        confined = true;
        directory = held->descriptor;
        std::string_view rest(path);
        rest.remove_prefix(held->prefix.size());
        while (!rest.empty() && rest.back() == kSeparator) rest.remove_suffix(1);
        for (std::size_t end; (end = rest.find(kSeparator)) != std::string_view::npos;) {
            const std::string component(rest.substr(0, end));
            rest.remove_prefix(end + 1);
            if (component.empty() || component == ".") continue;
            // The program never climbs out of what it holds.
            const int next = component == ".." ? -1 : openDirectoryAt(directory, component);
            // Taken before the close below, which may change errno.
            const int error = component == ".." ? EINVAL : errno;
            // The parent can go only now, since the next directory was opened relative to it.
            if (owned) ::close(directory);
            directory = next;
            owned = next >= 0;
            if (next < 0) {
                errno = error;
                reached = false;
                return;
            }
        }
        name = std::string(rest);
    }
    ~Place() {
        if (owned) ::close(directory);
    }
    // A copy would close the same descriptor a second time.
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
};

// The kind of the name, not followed. A name that cannot be looked at is
// other, its failure recorded; anything else leaves the last error alone.
PathKind kindAt(int directory, const std::string& name) {
    struct stat info{};
    if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (isAbsence(errno)) return PathKind::none;
        recordFailure();
        return PathKind::other;
    }
    if (S_ISREG(info.st_mode)) return PathKind::file;
    if (S_ISDIR(info.st_mode)) return PathKind::directory;
    return S_ISLNK(info.st_mode) ? PathKind::link : PathKind::other;
}

// Reads the names of the open directory, which it takes; false when the
// listing fails before its end.
bool readNames(int descriptor, std::vector<std::string>& names) {
    // On success the stream owns the descriptor and closedir closes it; on failure it is still
    // ours to close.
    DIR* dir = ::fdopendir(descriptor);
    if (dir == nullptr) {
        ::close(descriptor);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    // Read before closedir can change errno. After a failure, names keeps the entries found so
    // far.
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
}

// Removes depth first, each level relative to its parent's open descriptor, so a directory
// replaced by a link meanwhile is not entered. One descriptor stays open per level. True means
// that the name is gone, including when it never existed.
bool removeTreeAt(int directory, const std::string& name) {
    const PathKind kind = kindAt(directory, name);
    if (kind == PathKind::none) return true;
    if (kind != PathKind::directory) return ::unlinkat(directory, name.c_str(), 0) == 0 || isAbsence(errno);
    // When the directory cannot be opened, the removal below is still tried; it can succeed if the
    // directory is empty.
    const int inner = openDirectoryAt(directory, name);
    if (inner >= 0) {
        // The list is complete before anything is deleted, since removing entries during readdir
        // may make it miss some. readNames closes what it is given, so it gets a duplicate and
        // inner stays usable for the children.
        std::vector<std::string> names;
        (void)readNames(::dup(inner), names);
        // Results are ignored: a child that stays makes the removal of this directory fail, and
        // that is what gets reported.
        for (const std::string& child : names) (void)removeTreeAt(inner, child);
        ::close(inner);
    }
    return ::unlinkat(directory, name.c_str(), AT_REMOVEDIR) == 0 || isAbsence(errno);
}

}  // namespace

bool openFile(FileHandle& file, const std::string& path, OpenMode mode) {
    // A file inside the disc image held as the source is read out of it.
    if (bool opened = false; mode == OpenMode::read && openImageFile(file, path, opened)) return opened;
    int flags = O_RDONLY;
    if (mode == OpenMode::create) flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (mode == OpenMode::update) flags = O_RDWR;
    clearLastError();
    const Place place(path, mode == OpenMode::read);
    if (!place.reached) return recordFailure();
    if (place.confined) flags |= O_NOFOLLOW;
    // Non-blocking for the open only: a FIFO would wait there for its other
    // end. (Opening a directory "rb" succeeds, too.) What is no regular file
    // is closed again at once.
    int result = openAtRetrying(place.directory, place.name, flags | O_NONBLOCK);
    if (result < 0) return recordFailure();
    struct stat info{};
    if (::fstat(result, &info) != 0 || ::fcntl(result, F_SETFL, 0) != 0) {
        recordFailure();
        ::close(result);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        setLastError({S_ISDIR(info.st_mode) ? Failure::isADirectory : Failure::notARegularFile, 0});
        ::close(result);
        return false;
    }
    file.value = result;
    return true;
}

std::int64_t readFile(FileHandle file, void* buffer, std::size_t size) {
    clearLastError();
    if (file.image != nullptr) return readImageFile(file, buffer, size);
    char* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd(file), at + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            recordFailure();
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool writeFile(FileHandle file, const void* buffer, std::size_t size) {
    clearLastError();
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::write(fd(file), at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return recordFailure();
        }
        if (n == 0) {
            setLastError({Failure::noSpace, ENOSPC});
            return false;
        }
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copyFileBytes(FileHandle from, std::int64_t at, std::size_t size, FileHandle to, void* buffer,
                   std::size_t room) {
    clearLastError();
    if (at < 0) {
        errno = EINVAL;
        return recordFailure();
    }
    auto offset = static_cast<off_t>(at);
    while (size > 0) {
        ssize_t n = ::copy_file_range(fd(from), &offset, fd(to), nullptr, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // not between these files (another file system, say), or the end of `from`
        size -= static_cast<std::size_t>(n);
    }
    while (size > 0) {
        ssize_t n = ::pread(fd(from), buffer, std::min(size, room), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return recordFailure();
        if (n == 0) {
            errno = EIO;  // `from` ends before what it was to hold
            return recordFailure();
        }
        if (!writeFile(to, buffer, static_cast<std::size_t>(n))) return false;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFileAt(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset) {
    clearLastError();
    if (offset < 0) {
        errno = EINVAL;
        return recordFailure();
    }
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pwrite(fd(file), at, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return recordFailure();
        }
        if (n == 0) {
            setLastError({Failure::noSpace, ENOSPC});
            return false;
        }
        at += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFileAt(FileHandle file, const WritePiece* pieces, std::size_t count, std::int64_t offset) {
    clearLastError();
    if (offset < 0) {
        errno = EINVAL;
        return recordFailure();
    }
    constexpr std::size_t kMaxPieces = 64;  // well below every system's IOV_MAX
    struct iovec vectors[kMaxPieces];
    while (count > 0) {
        std::size_t taken = std::min(count, kMaxPieces);
        std::size_t total = 0;
        for (std::size_t i = 0; i < taken; ++i) {
            vectors[i].iov_base = const_cast<void*>(pieces[i].data);
            vectors[i].iov_len = pieces[i].size;
            total += pieces[i].size;
        }
        ssize_t n = ::pwritev(fd(file), vectors, static_cast<int>(taken), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return recordFailure();
        if (n == 0 && total > 0) {
            setLastError({Failure::noSpace, ENOSPC});
            return false;
        }
        if (static_cast<std::size_t>(n) < total) {
            // A short write: the rest piece by piece.
            std::size_t done = static_cast<std::size_t>(n);
            std::int64_t at = offset;
            for (std::size_t i = 0; i < taken; ++i) {
                std::size_t skip = std::min(done, pieces[i].size);
                done -= skip;
                if (skip < pieces[i].size &&
                    !writeFileAt(file, static_cast<const char*>(pieces[i].data) + skip, pieces[i].size - skip,
                                 at + static_cast<std::int64_t>(skip))) {
                    return false;
                }
                at += static_cast<std::int64_t>(pieces[i].size);
            }
        }
        offset += static_cast<std::int64_t>(total);
        pieces += taken;
        count -= taken;
    }
    return true;
}

namespace {

#ifdef __linux__
// The whole of a small file of the system (a line or two), empty when it
// cannot be read.
std::string readSystemFile(const std::string& path) {
    std::string text;
    int descriptor = openRetrying(path, O_RDONLY);
    if (descriptor < 0) return text;
    char chunk[4096];
    // Files in /proc report a size of 0, so the only way to get their content is to read until
    // nothing more comes.
    for (;;) {
        ssize_t n = ::read(descriptor, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(descriptor);
    return text;
}

#endif

}  // namespace

unsigned usableProcessorCount() {
    // Starts from the affinity mask and lowers the number to a cgroup quota where one is smaller.
    long count = 0;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
#endif
    // Elsewhere, or with more processors than a cpu_set_t holds: those online.
    if (count <= 0) count = ::sysconf(_SC_NPROCESSORS_ONLN);
#ifdef __linux__
    const std::string groups = readSystemFile("/proc/self/cgroup");
    const std::string mounts = readSystemFile("/proc/self/mountinfo");
    // Both cgroup versions are asked, and the smallest positive quota wins: 8 processors with
    // quotas of 3 and 0 give 3.
    for (int version : {2, 1}) {
        long quota = cgroupQuotaProcessors(version, groups, mounts, readSystemFile);
        if (quota > 0 && (count <= 0 || quota < count)) count = quota;
    }
#endif
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

bool seekFile(FileHandle file, std::int64_t offset) {
    clearLastError();
    if (file.image != nullptr) return seekImageFile(file, offset);
    if (offset < 0) errno = EINVAL;
    return (offset >= 0 && ::lseek(fd(file), static_cast<off_t>(offset), SEEK_SET) == offset) || recordFailure();
}

std::int64_t fileSize(FileHandle file) {
    clearLastError();
    if (file.image != nullptr) return imageFileSize(file);
    struct stat info{};
    if (::fstat(fd(file), &info) != 0) {
        recordFailure();
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool truncateFile(FileHandle file, std::int64_t length) {
    clearLastError();
    return ::ftruncate(fd(file), static_cast<off_t>(length)) == 0 || recordFailure();
}

bool closeFile(FileHandle& file) {
    clearLastError();
    if (!file.isOpen()) return true;
    if (file.image != nullptr) return closeImageFile(file);
    int result = ::close(fd(file));
    file.value = -1;
    return result == 0 || recordFailure();
}

bool syncFile(FileHandle file) {
    clearLastError();
    int result;
    do {
        result = ::fsync(fd(file));
    } while (result != 0 && errno == EINTR);
    return result == 0 || recordFailure();
}

LockResult lockFile(FileHandle file, bool wait) {
    clearLastError();
    int result;
    do {
        result = ::flock(fd(file), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return LockResult::locked;
    return errno == EWOULDBLOCK ? LockResult::busy : LockResult::unsupported;
}

bool confineChanges(const std::string& root) {
    clearLastError();
    for (const HeldDirectory& held : heldDirectories) ::close(held.descriptor);
    heldDirectories.clear();
    const int descriptor = openRetrying(root, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return recordFailure();
    heldDirectories.push_back({withSeparator(root), descriptor, false});
    return true;
}

bool holdDirectory(const std::string& path) {
    clearLastError();
    releaseDirectory(path);
    const Place place(path, false);
    const int descriptor = place.reached ? openDirectoryAt(place.directory, place.name) : -1;
    if (descriptor < 0) return recordFailure();
    heldDirectories.push_back({withSeparator(path), descriptor, true});
    return true;
}

void releaseDirectory(const std::string& path) {
    auto held = heldAt(heldDirectories, path);
    if (held == heldDirectories.end()) return;
    ::close(held->descriptor);
    heldDirectories.erase(held);
}

void createDirectory(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if (!place.reached || (::mkdirat(place.directory, place.name.c_str(), 0777) != 0 && errno != EEXIST)) {
        recordFailure();
    }
}

bool deleteFile(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if ((place.reached && ::unlinkat(place.directory, place.name.c_str(), 0) == 0) || isAbsence(errno)) return true;
    return recordFailure();
}

RemoveResult removeDirectory(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if ((place.reached && ::unlinkat(place.directory, place.name.c_str(), AT_REMOVEDIR) == 0) || isAbsence(errno)) {
        return RemoveResult::removed;
    }
    recordFailure();
    return errno == ENOTEMPTY || errno == EEXIST ? RemoveResult::notEmpty : RemoveResult::failed;
}

bool removeTree(const std::string& path) {
    clearLastError();
    releaseDirectory(path);
    const Place place(path, false);
    if (!place.reached) return isAbsence(errno) || recordFailure();
    return removeTreeAt(place.directory, place.name) || recordFailure();
}

PathKind pathKind(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if (!place.reached) {
        if (isAbsence(errno)) return PathKind::none;
        recordFailure();
        return PathKind::other;
    }
    return kindAt(place.directory, place.name);
}

bool isDirectory(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    struct stat info{};
    if (!place.reached || ::fstatat(place.directory, place.name.c_str(), &info, 0) != 0) return recordFailure();
    if (S_ISDIR(info.st_mode)) return true;
    setLastError({Failure::notADirectory, ENOTDIR});
    return false;
}

bool pathExists(const std::string& path) { return isImagePath(path) || pathKind(path) != PathKind::none; }

bool listDirectory(const std::string& path, std::vector<std::string>& names) {
    clearLastError();
    names.clear();
    const Place place(path, false);
    const int descriptor = place.reached ? openDirectoryAt(place.directory, place.name) : -1;
    return (descriptor >= 0 && readNames(descriptor, names)) || recordFailure();
}

bool renamePath(const std::string& from, const std::string& to) {
    clearLastError();
    const Place source(from, false);
    const Place target(to, false);
    if (!source.reached || !target.reached) return recordFailure();
    // A directory over an empty directory would succeed on POSIX; the
    // callers mean a free name.
    struct stat info{};
    if (::fstatat(source.directory, source.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return recordFailure();
    if (S_ISDIR(info.st_mode) && kindAt(target.directory, target.name) != PathKind::none) {
        errno = EEXIST;
        return recordFailure();
    }
    // A held directory goes only while its name is still its own.
    if (auto held = heldAt(heldDirectories, from); held != heldDirectories.end()) {
        struct stat own{};
        if (::fstat(held->descriptor, &own) != 0 || own.st_dev != info.st_dev || own.st_ino != info.st_ino) {
            setLastError({Failure::isALink, 0});
            return false;
        }
        releaseDirectory(from);
    }
    return ::renameat(source.directory, source.name.c_str(), target.directory, target.name.c_str()) == 0 ||
           recordFailure();
}

ExchangeResult exchangePaths(const std::string& first, const std::string& second) {
    clearLastError();
#ifdef RENAME_EXCHANGE
    const Place one(first, false);
    const Place other(second, false);
    if (!one.reached || !other.reached) {
        recordFailure();
        return ExchangeResult::failed;
    }
    if (::renameat2(one.directory, one.name.c_str(), other.directory, other.name.c_str(), RENAME_EXCHANGE) == 0) {
        return ExchangeResult::exchanged;
    }
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) return ExchangeResult::unsupported;
    recordFailure();
    return ExchangeResult::failed;
#else
    (void)first;
    (void)second;
    return ExchangeResult::unsupported;
#endif
}

// Makes changes to the directory's entries, such as a rename, durable. It is best effort: a
// failure is not reported.
void syncDirectory(const std::string& path) {
    const Place place(path, false);
    const int descriptor = place.reached ? openDirectoryAt(place.directory, place.name) : -1;
    if (descriptor < 0) return;
    (void)::fsync(descriptor);
    ::close(descriptor);
}

std::string resolveSourcePath(std::string_view base, std::string_view relative) {
    if (std::string inImage; resolveInImage(base, relative, inImage)) return inImage;
    std::string resolved(base);
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find(kSeparator, start);
        if (end == std::string_view::npos) end = relative.size();
        std::string component(relative.substr(start, end - start));
        bool last = end == relative.size();
        std::string exact = resolved + component;
        struct stat info{};
        if (!component.empty() && ::stat(exact.c_str(), &info) != 0) {
            std::string directory = resolved.empty() ? std::string(".") : resolved;
            std::string match;
            if (DIR* dir = ::opendir(directory.c_str())) {
                while (dirent* entry = ::readdir(dir)) {
                    if (strcasecmp(entry->d_name, component.c_str()) == 0) {
                        match = entry->d_name;
                        break;
                    }
                }
                ::closedir(dir);
            }
            if (match.empty()) {
                // Nothing matches: keep the rest as given.
                resolved += relative.substr(start);
                return resolved;
            }
            component = match;
        }
        resolved += component;
        if (last) break;
        resolved += kSeparator;
        start = end + 1;
    }
    return resolved;
}

}  // namespace lexoconv::platform
#endif  // !_WIN32
