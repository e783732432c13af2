// POSIX side of the platform layer: file descriptors (and shared mappings for
// patches), opendir for the case-insensitive lookup, iconv for the console's
// character set.
#ifndef _WIN32

#include "platform/platform.h"

#include "platform/open_files.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform {

namespace {

enum class Source { utf8, sjis };

// The length of the character that begins at text[0], as far as the source
// encoding tells it: one '?' then stands for the whole character.
std::size_t characterLength(Source from, const unsigned char* text, std::size_t left) {
    std::size_t length = 1;
    unsigned char lead = text[0];
    if (from == Source::sjis) {
        if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) length = 2;
    } else if (lead >= 0xC2 && lead <= 0xF4) {
        length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A sequence cut short by a byte that cannot continue it ends there.
        for (std::size_t k = 1; k < length && k < left; ++k) {
            if ((text[k] & 0xC0) != 0x80) return k;
        }
    }
    return length < left ? length : left;
}

std::string convert(const char* to, const char* from, Source source, std::string_view text) {
    std::string result;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(text);
    }
    result.reserve(text.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char chunk[256];
    while (inLeft > 0) {
        char* out = chunk;
        size_t outLeft = sizeof chunk;
        size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(chunk, static_cast<size_t>(out - chunk));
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

bool decideUtf8() {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr &&
               (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

int fd(FileHandle file) { return static_cast<int>(file.value); }

}  // namespace

void startProcess(int&, char**&) {}

bool consoleIsUtf8() {
    static const bool utf8 = decideUtf8();
    return utf8;
}

std::string utf8ToSjis(std::string_view utf8) { return convert("CP932", "UTF-8", Source::utf8, utf8); }
std::string sjisToUtf8(std::string_view sjis) { return convert("UTF-8", "CP932", Source::sjis, sjis); }

void writeSystemText(std::string_view sjis) {
    if (sjis.empty()) return;
    if (consoleIsUtf8()) {
        std::string text = sjisToUtf8(sjis);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        std::fwrite(sjis.data(), 1, sjis.size(), stdout);
    }
}

void writeUserText(std::string_view raw) {
    if (!raw.empty()) std::fwrite(raw.data(), 1, raw.size(), stdout);
}

void flushConsole() { std::fflush(stdout); }

namespace {

int openRetrying(const std::string& path, int flags) {
    int result;
    do {
        result = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (result < 0 && errno == EINTR);
    return result;
}

}  // namespace

bool openFile(FileHandle& file, const std::string& path, OpenMode mode) {
    int flags = O_RDONLY;
    // A created file is opened for reading too where its permissions allow,
    // so that patchFile can map it.
    if (mode == OpenMode::create) flags = O_RDWR | O_CREAT | O_TRUNC;
    if (mode == OpenMode::update) flags = O_RDWR;
    // Non-blocking for the open only: a FIFO would wait there for its other
    // end. (Opening a directory "rb" succeeds, too.) What is no regular file
    // is closed again at once.
    int result = openRetrying(path, flags | O_NONBLOCK);
    if (result < 0 && errno == EACCES && mode == OpenMode::create) {
        result = openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    }
    if (result < 0) return false;
    struct stat info{};
    if (::fstat(result, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(result, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(result);
        return false;
    }
    file.value = result;
    noteFileOpened(file);
    return true;
}

std::int64_t readFile(FileHandle file, void* buffer, std::size_t size) {
    char* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd(file), at + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

bool writeFile(FileHandle file, const void* buffer, std::size_t size) {
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::write(fd(file), at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFileAt(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset) {
    if (offset < 0) return false;
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pwrite(fd(file), at, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        at += n;
        offset += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFileAt(FileHandle file, const WritePiece* pieces, std::size_t count, std::int64_t offset) {
    if (offset < 0) return false;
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
        if (n < 0 || (n == 0 && total > 0)) return false;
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

// Patches are stored through one shared mapping of the whole file. The
// file's pages it has touched are let go region by region, so that few of
// them are resident at once. Narrower mappings would cost more than the
// stores: the page cache holds a freshly written file in folios of up to
// 2 MiB, and a mapping that cuts through a folio makes the file system
// prepare the whole folio again for every fault.
constexpr std::int64_t kPatchResidentRegion = 2 << 20;

// Where a fault while storing into the mapping jumps to: set by the patching
// thread while its guard is installed.
thread_local sigjmp_buf* patchFaultJump = nullptr;

extern "C" void onPatchFault(int signal) {
    if (patchFaultJump != nullptr) siglongjmp(*patchFaultJump, 1);
    // A fault of another thread: as if no guard were installed.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Stores patches from the first on through a shared mapping of the file,
// taken to be fileLength bytes long, until one lies outside it, the mapping
// fails or a store faults. Returns how many were stored; they are in the
// file. The caller has installed the PatchFaultGuard.
std::size_t patchThroughMapping(int descriptor, const FilePatch* patches, std::size_t count, std::int64_t fileLength) {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || fileLength <= 0 || static_cast<std::uint64_t>(fileLength) > SIZE_MAX) return 0;
    const auto length = static_cast<std::size_t>(fileLength);
    void* at = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (at == MAP_FAILED) return 0;
    char* const mapped = static_cast<char*>(at);
    // The touched pages from touchedStart to touchedEnd, in the region of
    // touchedStart; released before a patch in another region. Dirty pages
    // let go of this way stay in the page cache as written.
    std::int64_t touchedStart = -1;
    std::int64_t touchedEnd = 0;
    auto release = [&] {
        if (touchedStart < 0) return;
        std::int64_t from = touchedStart / pageSize * pageSize;
        ::madvise(mapped + from, static_cast<std::size_t>(touchedEnd - from), MADV_DONTNEED);
        touchedStart = -1;
    };
    sigjmp_buf jump;
    patchFaultJump = &jump;
    // Read again after a fault has jumped back: kept in memory, not registers.
    volatile std::size_t stored = 0;
    if (sigsetjmp(jump, 1) == 0) {
        while (stored < count) {
            const FilePatch& patch = patches[stored];
            std::int64_t size = static_cast<std::int64_t>(patch.size);
            if (patch.offset < 0 || size > fileLength - patch.offset) break;
            if (touchedStart >= 0 && patch.offset / kPatchResidentRegion != touchedStart / kPatchResidentRegion) {
                release();
            }
            if (touchedStart < 0) touchedStart = touchedEnd = patch.offset;
            touchedStart = std::min(touchedStart, patch.offset);
            touchedEnd = std::max(touchedEnd, patch.offset + size);
            std::memcpy(mapped + patch.offset, patch.data, patch.size);
            stored = stored + 1;
        }
    }
    patchFaultJump = nullptr;
    ::munmap(mapped, length);
    return stored;
}

// The SIGBUS handler of the patching thread, for as long as it lives.
struct PatchFaultGuard {
    struct sigaction previous{};
    bool installed = false;
    PatchFaultGuard() {
        struct sigaction guard{};
        guard.sa_handler = onPatchFault;
        sigemptyset(&guard.sa_mask);
        installed = ::sigaction(SIGBUS, &guard, &previous) == 0;
    }
    ~PatchFaultGuard() {
        if (installed) ::sigaction(SIGBUS, &previous, nullptr);
    }
    PatchFaultGuard(const PatchFaultGuard&) = delete;
    PatchFaultGuard& operator=(const PatchFaultGuard&) = delete;
};

}  // namespace

bool patchFileAsIfSized(FileHandle file, const FilePatch* patches, std::size_t count, std::int64_t mappedLength) {
    std::size_t stored = 0;
    {
        PatchFaultGuard guard;
        if (guard.installed && count > 0) stored = patchThroughMapping(fd(file), patches, count, mappedLength);
    }
    for (std::size_t i = stored; i < count; ++i) {
        if (!writeFileAt(file, patches[i].data, patches[i].size, patches[i].offset)) return false;
    }
    return true;
}

bool patchFile(FileHandle file, const FilePatch* patches, std::size_t count) {
    return patchFileAsIfSized(file, patches, count, fileSize(file));
}

namespace {

#ifdef __linux__
void bindToProcessors(pthread_t thread, const int* processors, std::size_t count) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t i = 0; i < count; ++i) CPU_SET(processors[i], &set);
    ::pthread_setaffinity_np(thread, sizeof set, &set);  // a refusal leaves the thread where it was
}
#endif

}  // namespace

ThreadPlacement planThreadPlacement(std::size_t threads) {
    ThreadPlacement plan;
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return plan;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &set)) plan.allowed.push_back(processor);
    }
    if (threads == 0 || plan.allowed.size() < threads) return plan;
    // From the calling thread's processor on: runs started one after another
    // begin where the scheduler put them, not all on the same few.
    auto first = std::find(plan.allowed.begin(), plan.allowed.end(), ::sched_getcpu());
    if (first == plan.allowed.end()) first = plan.allowed.begin();
    plan.processors.assign(first, plan.allowed.end());
    plan.processors.insert(plan.processors.end(), plan.allowed.begin(), first);
    plan.processors.resize(threads);
#else
    (void)threads;
#endif
    return plan;
}

void placeCallingThread(const ThreadPlacement& placement) {
#ifdef __linux__
    if (!placement.processors.empty()) bindToProcessors(::pthread_self(), placement.processors.data(), 1);
#else
    (void)placement;
#endif
}

void placeThread(ThreadPlacement& placement, std::thread& thread) {
#ifdef __linux__
    if (placement.placed >= placement.processors.size()) return;
    bindToProcessors(thread.native_handle(), placement.processors.data() + placement.placed, 1);
    ++placement.placed;
#else
    (void)placement;
    (void)thread;
#endif
}

void releaseCallingThread(const ThreadPlacement& placement) {
#ifdef __linux__
    if (!placement.processors.empty()) {
        bindToProcessors(::pthread_self(), placement.allowed.data(), placement.allowed.size());
    }
#else
    (void)placement;
#endif
}

void reserveFileSpace(FileHandle file, std::int64_t offset, std::int64_t size) {
#ifdef __linux__
    // Not posix_fallocate: where the file system cannot allocate, it would
    // write zeros instead.
    if (offset >= 0 && size > 0) (void)::fallocate(fd(file), 0, static_cast<off_t>(offset), static_cast<off_t>(size));
#else
    (void)file;
    (void)offset;
    (void)size;
#endif
}

bool seekFile(FileHandle file, std::int64_t offset) {
    return offset >= 0 && ::lseek(fd(file), static_cast<off_t>(offset), SEEK_SET) == offset;
}

std::int64_t fileSize(FileHandle file) {
    struct stat info{};
    if (::fstat(fd(file), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool truncateFile(FileHandle file, std::int64_t length) {
    return ::ftruncate(fd(file), static_cast<off_t>(length)) == 0;
}

bool closeFile(FileHandle& file) {
    if (!file.isOpen()) return true;
    noteFileClosed(file);
    int result = ::close(fd(file));
    file.value = -1;
    return result == 0;
}

bool syncFile(FileHandle file) {
    int result;
    do {
        result = ::fsync(fd(file));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

LockResult lockFile(FileHandle file, bool wait) {
    int result;
    do {
        result = ::flock(fd(file), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return LockResult::locked;
    return errno == EWOULDBLOCK ? LockResult::busy : LockResult::unsupported;
}

void createDirectory(const std::string& path) { (void)::mkdir(path.c_str(), 0777); }

namespace {

// After a failed call on path: it names nothing (what is too long, or lies
// below a file, cannot name anything either).
bool isAbsence(int error) { return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG; }

}  // namespace

bool deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || isAbsence(errno); }

RemoveResult removeDirectory(const std::string& path) {
    if (::rmdir(path.c_str()) == 0 || isAbsence(errno)) return RemoveResult::removed;
    return errno == ENOTEMPTY || errno == EEXIST ? RemoveResult::notEmpty : RemoveResult::failed;
}

bool removeTree(const std::string& path) {
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) return isAbsence(errno);
    if (!S_ISDIR(info.st_mode)) return deleteFile(path);
    for (const std::string& name : listDirectory(path)) removeTree(path + kSeparator + name);
    return removeDirectory(path) == RemoveResult::removed;
}

bool isDirectory(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    return names;
}

bool renamePath(const std::string& from, const std::string& to) {
    // A directory over an empty directory would succeed on POSIX; the
    // callers mean a free name.
    if (isDirectory(from) && pathExists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void syncDirectory(const std::string& path) {
    int descriptor = openRetrying(path, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return;
    (void)::fsync(descriptor);
    ::close(descriptor);
}

std::string resolveSourcePath(std::string_view base, std::string_view relative) {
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

}  // namespace platform

#endif  // !_WIN32
