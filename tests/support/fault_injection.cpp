// A library the tests preload into lexoconv (LD_PRELOAD) to make single
// system calls fail, or the process die, at a chosen moment. It wraps the
// calls by which the program creates, opens, renames, removes, lists, writes
// and loads libraries, and does what LEXOCONV_FAULT asks; every other call
// passes. No part of the program is built for it.
//
// LEXOCONV_FAULT holds faults separated by ';', each "call:name:when:action":
//   call    create   open or mkdir that makes a name (O_CREAT)
//           open     open of an existing name (directories included)
//           rename   rename, renameat, renameat2 (either name)
//           exchange renameat2 with RENAME_EXCHANGE
//           remove   unlink, unlinkat, rmdir
//           list     readdir (no name: leave it empty)
//           write    write, pwrite, pwritev or copy_file_range to a file
//                    opened under a matching name
//           load     dlopen of a library (failing, it returns nullptr: the
//                    library is as if not installed)
//   name    a part of the name the call is given (empty: any)
//   when    N (the N-th matching call), N+ (that one and every later one)
//           or * (every one)
//   action  an errno name (EIO ENOSPC EMFILE EXDEV EINVAL EACCES): the call
//           fails with it, doing nothing; kill: the process ends by SIGKILL
//           before the call; swap=TARGET (create of a directory): once made,
//           the directory is renamed NAME.moved and a link to TARGET takes
//           its name; plant=CHILD=TARGET: once made, a link CHILD to TARGET
//           is put into it; relink=PATH=TARGET (any call): before the call,
//           the name PATH (absolute) is renamed PATH.moved and a link to
//           TARGET takes its name, as another writer might do while the run
//           goes on
// When a fault fires, its place in the list (from 0) is appended as a line
// to the file that LEXOCONV_FAULT_SEEN names, so a test knows it met its
// moment. A fault that cannot be read is passed over, as if not there.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

enum class Call { create, open, rename, exchange, remove, list, write, load };

struct Fault {
    Call call = Call::open;
    std::string name;
    long first = 0;       // the first matching call that fires, from 1
    bool onward = false;  // every one from `first` on
    std::string action;
    std::atomic<long> seen{0};
};

struct Faults {
    std::vector<Fault*> list;
    std::mutex filesMutex;
    std::vector<std::string> files;  // by descriptor: the name it was opened by, for `write`
};

bool callOf(const std::string& text, Call& call) {
    static const struct {
        const char* text;
        Call call;
    } kCalls[] = {{"create", Call::create}, {"open", Call::open},     {"rename", Call::rename},
                  {"exchange", Call::exchange}, {"remove", Call::remove}, {"list", Call::list},
                  {"write", Call::write}, {"load", Call::load}};
    for (const auto& entry : kCalls) {
        if (text == entry.text) {
            call = entry.call;
            return true;
        }
    }
    return false;
}

std::vector<std::string> split(const std::string& text, char separator, std::size_t most) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < most) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) break;
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

Faults& faults() {
    static Faults* made = [] {
        auto* all = new Faults;
        const char* text = std::getenv("LEXOCONV_FAULT");
        for (const std::string& entry : split(text != nullptr ? text : "", ';', 64)) {
            std::vector<std::string> fields = split(entry, ':', 4);
            auto* fault = new Fault;
            if (fields.size() != 4 || !callOf(fields[0], fault->call)) {
                delete fault;
                continue;
            }
            fault->name = fields[1];
            const std::string& when = fields[2];
            fault->onward = when == "*" || (!when.empty() && when.back() == '+');
            fault->first = when == "*" ? 1 : std::atol(when.c_str());
            fault->action = fields[3];
            all->list.push_back(fault);
        }
        return all;
    }();
    return *made;
}

int errnoOf(const std::string& name) {
    static const struct {
        const char* name;
        int value;
    } kErrors[] = {{"EIO", EIO},     {"ENOSPC", ENOSPC}, {"EMFILE", EMFILE},
                   {"EXDEV", EXDEV}, {"EINVAL", EINVAL}, {"EACCES", EACCES}};
    for (const auto& entry : kErrors) {
        if (name == entry.name) return entry.value;
    }
    return 0;
}

// Appends the fault's place in LEXOCONV_FAULT (from 0) to the file named.
void noteSeen(std::size_t index) {
    const char* path = std::getenv("LEXOCONV_FAULT_SEEN");
    if (path == nullptr) return;
    const int saved = errno;
    FILE* out = std::fopen(path, "a");
    if (out != nullptr) {
        std::fprintf(out, "%zu\n", index);
        std::fclose(out);
    }
    errno = saved;
}

// What to do about a call: the fault that fires, or nullptr.
Fault* firing(Call call, const char* first, const char* second = nullptr) {
    const std::vector<Fault*>& list = faults().list;
    for (std::size_t index = 0; index < list.size(); ++index) {
        Fault* fault = list[index];
        if (fault->call != call) continue;
        const bool named = fault->name.empty() || (first != nullptr && std::strstr(first, fault->name.c_str())) ||
                           (second != nullptr && std::strstr(second, fault->name.c_str()));
        if (!named) continue;
        const long count = ++fault->seen;
        if (count == fault->first || (fault->onward && count > fault->first)) {
            noteSeen(index);
            return fault;
        }
    }
    return nullptr;
}

template <typename Function>
Function next(const char* symbol) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

// relink=PATH=TARGET, by the calls themselves, passing no fault.
void relink(const std::string& action) {
    std::vector<std::string> parts = split(action.substr(7), '=', 2);
    if (parts.size() != 2) return;
    const int saved = errno;
    static auto realRename = next<int (*)(const char*, const char*)>("rename");
    realRename(parts[0].c_str(), (parts[0] + ".moved").c_str());
    ::symlink(parts[1].c_str(), parts[0].c_str());
    errno = saved;
}

// Acts before the call: true when the call is to fail (errno set).
bool failsBefore(Fault* fault) {
    if (fault == nullptr) return false;
    if (fault->action == "kill") ::kill(::getpid(), SIGKILL);
    if (fault->action.rfind("relink=", 0) == 0) relink(fault->action);
    const int error = errnoOf(fault->action);
    if (error == 0) return false;
    errno = error;
    return true;
}

// After a directory was made: the swap or the plant.
void afterMkdir(Fault* fault, int directory, const char* name) {
    if (fault == nullptr) return;
    const int saved = errno;
    if (fault->action.rfind("swap=", 0) == 0) {
        const std::string moved = std::string(name) + ".moved";
        ::renameat(directory, name, directory, moved.c_str());
        ::symlinkat(fault->action.c_str() + 5, directory, name);
    } else if (fault->action.rfind("plant=", 0) == 0) {
        std::vector<std::string> parts = split(fault->action.substr(6), '=', 2);
        if (parts.size() == 2) ::symlinkat(parts[1].c_str(), directory, (std::string(name) + "/" + parts[0]).c_str());
    }
    errno = saved;
}

void rememberFile(int descriptor, const char* name) {
    if (descriptor < 0) return;
    Faults& all = faults();
    std::lock_guard lock(all.filesMutex);
    if (static_cast<std::size_t>(descriptor) >= all.files.size()) all.files.resize(descriptor + 1);
    all.files[descriptor] = name;
}

// Whether a write to the descriptor is to fail (the process dies there for
// kill): it was opened under a name a write fault matches.
bool writeFails(int descriptor) {
    if (descriptor <= STDERR_FILENO) return false;
    std::string name;
    {
        Faults& all = faults();
        std::lock_guard lock(all.filesMutex);
        if (static_cast<std::size_t>(descriptor) < all.files.size()) name = all.files[descriptor];
    }
    return !name.empty() && failsBefore(firing(Call::write, name.c_str()));
}

int openCommon(int directory, const char* name, int flags, mode_t mode) {
    const bool creating = (flags & O_CREAT) != 0;
    if (failsBefore(firing(creating ? Call::create : Call::open, name))) return -1;
    using OpenAt = int (*)(int, const char*, int, ...);
    static OpenAt real = next<OpenAt>("openat");
    const int result = real(directory, name, flags, mode);
    rememberFile(result, name);
    return result;
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int openat(int directory, const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openCommon(directory, name, flags, mode);
}

int openat64(int directory, const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openCommon(directory, name, flags, mode);
}

int open(const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openCommon(AT_FDCWD, name, flags, mode);
}

int open64(const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return openCommon(AT_FDCWD, name, flags, mode);
}

int mkdirat(int directory, const char* name, mode_t mode) {
    Fault* fault = firing(Call::create, name);
    if (failsBefore(fault)) return -1;
    static auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
    const int result = real(directory, name, mode);
    if (result == 0) afterMkdir(fault, directory, name);
    return result;
}

int mkdir(const char* name, mode_t mode) { return mkdirat(AT_FDCWD, name, mode); }

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
    if (failsBefore(firing((flags & RENAME_EXCHANGE) != 0 ? Call::exchange : Call::rename, from, to))) return -1;
    static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromDirectory, from, toDirectory, to, flags);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    if (failsBefore(firing(Call::rename, from, to))) return -1;
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDirectory, from, toDirectory, to);
}

int rename(const char* from, const char* to) { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

int unlinkat(int directory, const char* name, int flags) {
    if (failsBefore(firing(Call::remove, name))) return -1;
    static auto real = next<int (*)(int, const char*, int)>("unlinkat");
    return real(directory, name, flags);
}

int unlink(const char* name) { return unlinkat(AT_FDCWD, name, 0); }
int rmdir(const char* name) { return unlinkat(AT_FDCWD, name, AT_REMOVEDIR); }

void* dlopen(const char* name, int flags) {
    if (failsBefore(firing(Call::load, name))) return nullptr;
    static auto real = next<void* (*)(const char*, int)>("dlopen");
    return real(name, flags);
}

struct dirent* readdir(DIR* dir) {
    if (failsBefore(firing(Call::list, nullptr))) return nullptr;
    static auto real = next<struct dirent* (*)(DIR*)>("readdir");
    return real(dir);
}

struct dirent64* readdir64(DIR* dir) {
    if (failsBefore(firing(Call::list, nullptr))) return nullptr;
    static auto real = next<struct dirent64* (*)(DIR*)>("readdir64");
    return real(dir);
}

ssize_t write(int descriptor, const void* data, size_t size) {
    if (writeFails(descriptor)) return -1;
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(descriptor, data, size);
}

ssize_t pwrite(int descriptor, const void* data, size_t size, off_t offset) {
    if (writeFails(descriptor)) return -1;
    static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return real(descriptor, data, size, offset);
}

ssize_t pwrite64(int descriptor, const void* data, size_t size, off_t offset) {
    if (writeFails(descriptor)) return -1;
    static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    return real(descriptor, data, size, offset);
}

ssize_t pwritev(int descriptor, const struct iovec* vectors, int count, off_t offset) {
    if (writeFails(descriptor)) return -1;
    static auto real = next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    return real(descriptor, vectors, count, offset);
}

ssize_t pwritev64(int descriptor, const struct iovec* vectors, int count, off_t offset) {
    if (writeFails(descriptor)) return -1;
    static auto real = next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev64");
    return real(descriptor, vectors, count, offset);
}

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t size, unsigned flags) {
    if (writeFails(to)) return -1;
    static auto real = next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned)>("copy_file_range");
    return real(from, fromOffset, to, toOffset, size, flags);
}

}  // extern "C"
