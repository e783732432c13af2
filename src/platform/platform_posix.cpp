// POSIX side of the platform layer: file descriptors (and shared mappings for
// patches), opendir for the case-insensitive lookup, iconv for the console's
// character set.
#ifndef _WIN32

#include "platform/platform.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <strings.h>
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
    int result = openRetrying(path, flags);
    if (result < 0 && errno == EACCES && mode == OpenMode::create) {
        result = openRetrying(path, O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (result < 0) return false;
    if (mode != OpenMode::create) {
        // Opening a directory "rb" succeeds on POSIX; it is no file to read.
        struct stat info{};
        if (::fstat(result, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(result);
            return false;
        }
    }
    file.value = result;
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

// Patches are stored through mappings of a window of the file at a time:
// large enough for few mapping calls, and all windows of the patching
// threads together within this many bytes, so that few of the file's pages
// are resident at once.
constexpr std::int64_t kPatchMappingBudget = 2 << 20;
constexpr std::int64_t kMinPatchWindow = 256 << 10;

// Where a fault while storing into a mapping jumps to: set by the thread
// that patches, while its guard is installed.
thread_local sigjmp_buf* patchFaultJump = nullptr;

extern "C" void onPatchFault(int signal) {
    if (patchFaultJump != nullptr) siglongjmp(*patchFaultJump, 1);
    // A fault of another thread: as if no guard were installed.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Stores patches from the first on through shared mappings of the file, taken
// to be fileLength bytes long, until one lies outside it or a mapping fails
// or faults. Returns how many were stored; they are in the file. The caller
// has installed the PatchFaultGuard.
std::size_t patchThroughMappings(int descriptor, const FilePatch* patches, std::size_t count,
                                 std::int64_t fileLength, std::int64_t window) {
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return 0;
    sigjmp_buf jump;
    patchFaultJump = &jump;
    // Read again after a fault has jumped back: kept in memory, not registers.
    volatile std::size_t stored = 0;
    char* volatile mapped = nullptr;
    volatile std::int64_t mappedStart = 0;
    volatile std::int64_t mappedLength = 0;
    if (sigsetjmp(jump, 1) == 0) {
        while (stored < count) {
            const FilePatch& patch = patches[stored];
            std::int64_t size = static_cast<std::int64_t>(patch.size);
            if (patch.offset < 0 || size > fileLength - patch.offset) break;
            if (mapped == nullptr || patch.offset < mappedStart || patch.offset + size > mappedStart + mappedLength) {
                if (mapped != nullptr) ::munmap(mapped, static_cast<std::size_t>(mappedLength));
                mapped = nullptr;
                std::int64_t start = patch.offset / pageSize * pageSize;
                std::int64_t length = std::min(window, fileLength - start);
                if (patch.offset + size > start + length) break;
                void* at = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED,
                                  descriptor, static_cast<off_t>(start));
                if (at == MAP_FAILED) break;
                mapped = static_cast<char*>(at);
                mappedStart = start;
                mappedLength = length;
            }
            std::memcpy(mapped + (patch.offset - mappedStart), patch.data, patch.size);
            stored = stored + 1;
        }
    }
    if (mapped != nullptr) ::munmap(mapped, static_cast<std::size_t>(mappedLength));
    patchFaultJump = nullptr;
    return stored;
}

// The SIGBUS handler of the patching threads, for as long as it lives.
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

// A store into a mapping waits for the file system to make its page
// writable, and that wait runs in parallel for pages apart: many patches are
// shared out among threads, each over its own stretch of the file.
constexpr std::size_t kPatchesPerThread = 512;
constexpr unsigned kMaxPatchThreads = 8;

// The patches follow one another in the file without overlapping: they can
// be stored in any order.
bool ascendApart(const FilePatch* patches, std::size_t count) {
    for (std::size_t i = 1; i < count; ++i) {
        if (patches[i].offset - patches[i - 1].offset < static_cast<std::int64_t>(patches[i - 1].size)) return false;
    }
    return true;
}

}  // namespace

bool patchFileAsIfSized(FileHandle file, const FilePatch* patches, std::size_t count, std::int64_t mappedLength) {
    unsigned threadLimit = std::min(kMaxPatchThreads, std::max(1u, std::thread::hardware_concurrency()));
    std::size_t parts = 1;
    if (ascendApart(patches, count)) parts = std::clamp<std::size_t>(count / kPatchesPerThread, 1, threadLimit);
    // Part k: patches [k * count / parts, (k + 1) * count / parts), of which
    // stored[k] went through mappings.
    auto begin = [&](std::size_t k) { return k * count / parts; };
    std::vector<std::size_t> stored(parts, 0);
    const std::int64_t window = std::max(kMinPatchWindow, kPatchMappingBudget / static_cast<std::int64_t>(parts));
    {
        PatchFaultGuard guard;
        if (guard.installed && count > 0) {
            auto patchPart = [&](std::size_t k) {
                stored[k] =
                    patchThroughMappings(fd(file), patches + begin(k), begin(k + 1) - begin(k), mappedLength, window);
            };
            std::vector<std::thread> threads;
            std::size_t started = 1;
            try {
                for (; started < parts; ++started) threads.emplace_back(patchPart, started);
            } catch (const std::system_error&) {
                // The parts without a thread are patched here.
            }
            patchPart(0);
            for (std::size_t k = started; k < parts; ++k) patchPart(k);
            for (std::thread& thread : threads) thread.join();
        }
    }
    for (std::size_t k = 0; k < parts; ++k) {
        for (std::size_t i = begin(k) + stored[k]; i < begin(k + 1); ++i) {
            if (!writeFileAt(file, patches[i].data, patches[i].size, patches[i].offset)) return false;
        }
    }
    return true;
}

bool patchFile(FileHandle file, const FilePatch* patches, std::size_t count) {
    return patchFileAsIfSized(file, patches, count, fileSize(file));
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
    int result = ::close(fd(file));
    file.value = -1;
    return result == 0;
}

void createDirectory(const std::string& path) { (void)::mkdir(path.c_str(), 0777); }
void removeDirectory(const std::string& path) { (void)::rmdir(path.c_str()); }
void deleteFile(const std::string& path) { (void)::unlink(path.c_str()); }

bool isDirectory(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
