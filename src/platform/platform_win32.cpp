// Win32 side of the platform layer. The program's strings are code page 932
// (Shift_JIS) bytes whatever the system's ANSI code page: the arguments are
// taken from the UTF-16 command line and turned into 932, paths go back to
// UTF-16 for the wide file calls, and the console is set to code page 932.
// Standard output is binary, so a redirected run writes the same bytes as on
// POSIX ("\n" stays "\n").
#ifdef _WIN32

#include "platform/platform.h"

#include "platform/console_capture.h"
#include "platform/held_directories.h"
#include "platform/last_error.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace lexoconv::platform {

namespace {

constexpr UINT kProgramCodePage = 932;

// Code points that the POSIX CP932 converter maps one way onto Shift_JIS
// although Windows has no round-trip mapping for them; taken over so that
// system text spelled with them gives the same bytes on both sides.
struct CompatibilityMapping {
    wchar_t unit;
    const char* sjis;
};
constexpr CompatibilityMapping kCompatibilityMappings[] = {
    {0x00A2, "\x81\x91"},  // cent sign
    {0x00A3, "\x81\x92"},  // pound sign
    {0x00A5, "\x5C"},      // yen sign
    {0x00AC, "\x81\xCA"},  // not sign
    {0x2014, "\x81\x5C"},  // em dash
    {0x2016, "\x81\x61"},  // double vertical line
    {0x203E, "\x7E"},      // overline
    {0x2212, "\x81\x7C"},  // minus sign
    {0x301C, "\x81\x60"},  // wave dash
};

std::wstring toWide(UINT codePage, std::string_view text) {
    if (text.empty()) return {};
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// UTF-16 to code page 932: no best-fit guesses (a path must never open a
// different file); what has no mapping becomes '?'.
std::string wideToProgram(std::wstring_view wide) {
    std::string result;
    result.reserve(wide.size() * 2);
    std::size_t runStart = 0;
    auto flushRun = [&](std::size_t runEnd) {
        if (runEnd == runStart) return;
        const wchar_t* run = wide.data() + runStart;
        int runLength = static_cast<int>(runEnd - runStart);
        int length = WideCharToMultiByte(kProgramCodePage, WC_NO_BEST_FIT_CHARS, run, runLength, nullptr, 0,
                                         "?", nullptr);
        if (length > 0) {
            std::size_t at = result.size();
            result.resize(at + static_cast<std::size_t>(length));
            WideCharToMultiByte(kProgramCodePage, WC_NO_BEST_FIT_CHARS, run, runLength, result.data() + at,
                                length, "?", nullptr);
        }
    };
    for (std::size_t k = 0; k < wide.size(); ++k) {
        // A character beyond the BMP has no Shift_JIS form: one '?' for the pair.
        if (wide[k] >= 0xD800 && wide[k] <= 0xDBFF && k + 1 < wide.size() && wide[k + 1] >= 0xDC00 &&
            wide[k + 1] <= 0xDFFF) {
            flushRun(k);
            result += '?';
            runStart = ++k + 1;
            continue;
        }
        const char* mapped = nullptr;
        for (const CompatibilityMapping& mapping : kCompatibilityMappings) {
            if (mapping.unit == wide[k]) mapped = mapping.sjis;
        }
        if (mapped == nullptr) continue;
        flushRun(k);
        result += mapped;
        runStart = k + 1;
    }
    flushRun(wide.size());
    return result;
}

// Code page 932 to UTF-16, one character at a time, so that a byte sequence
// without a mapping becomes one '?' and the rest still converts.
std::wstring programToWide(std::string_view sjis) {
    std::wstring wide;
    wide.reserve(sjis.size());
    std::size_t at = 0;
    while (at < sjis.size()) {
        std::size_t length = IsDBCSLeadByteEx(kProgramCodePage, static_cast<BYTE>(sjis[at])) && at + 1 < sjis.size()
                                 ? 2
                                 : 1;
        wchar_t unit[2] = {};
        int got = MultiByteToWideChar(kProgramCodePage, MB_ERR_INVALID_CHARS, sjis.data() + at,
                                      static_cast<int>(length), unit, 2);
        if (got <= 0) {
            wide.push_back(L'?');
        } else {
            wide.append(unit, static_cast<std::size_t>(got));
        }
        at += length;
    }
    return wide;
}

std::wstring widePath(const std::string& path) { return programToWide(path); }

// The console state, decided on first use: standard output made binary, and
// when it is a console its output code page set to 932 (and put back at exit).
struct Console {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool isConsole = false;
};

UINT savedOutputCodePage = 0;

void restoreCodePage() {
    if (savedOutputCodePage != 0) SetConsoleOutputCP(savedOutputCodePage);
}

// Ctrl+C ends the process without running atexit: put the code page back
// first, then let the default handler end it.
BOOL WINAPI restoreOnBreak(DWORD) {
    restoreCodePage();
    return FALSE;
}

const Console& console() {
    static const Console state = [] {
        Console made;
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
        made.handle = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        made.isConsole = made.handle != INVALID_HANDLE_VALUE && made.handle != nullptr &&
                         GetConsoleMode(made.handle, &mode) != 0;
        if (made.isConsole) {
            UINT current = GetConsoleOutputCP();
            if (current != kProgramCodePage && SetConsoleOutputCP(kProgramCodePage)) {
                savedOutputCodePage = current;
                std::atexit(restoreCodePage);
                SetConsoleCtrlHandler(restoreOnBreak, TRUE);
            }
        }
        return made;
    }();
    return state;
}

// On a console the text goes out as UTF-16, so that no write can split a
// double-byte character and the console font's code page does not matter;
// elsewhere the bytes go out unchanged.
void writeConsoleBytes(std::string_view bytes) {
    if (captureConsoleBytes(bytes)) return;
    const Console& state = console();
    if (!state.isConsole) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return;
    }
    std::wstring wide = programToWide(bytes);
    const wchar_t* at = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(left > 8192 ? 8192 : left);
        if (!WriteConsoleW(state.handle, at, chunk, &written, nullptr) || written == 0) return;
        at += written;
        left -= written;
    }
}

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

}  // namespace


void startProcess(int& argc, char**& argv) {
    (void)console();
    // The arguments as the user typed them, in code page 932, whatever the
    // system's ANSI code page would have made of them.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count < 1) return;
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    arguments.clear();
    for (int k = 0; k < count; ++k) arguments.push_back(wideToProgram(wide[k]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

bool consoleIsUtf8() { return false; }

std::string utf8ToSjis(std::string_view utf8) { return wideToProgram(toWide(CP_UTF8, utf8)); }

std::string sjisToUtf8(std::string_view sjis) {
    std::wstring wide = programToWide(sjis);
    if (wide.empty()) return {};
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                     nullptr);
    if (length <= 0) return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

void writeSystemText(std::string_view sjis) { writeConsoleBytes(sjis); }
void writeUserText(std::string_view raw) { writeConsoleBytes(raw); }
void flushConsole() {
    if (!consoleCaptured()) std::fflush(stdout);
}

namespace {

bool isAbsence(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

Failure failureOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return Failure::noSuchFile;
        case ERROR_DIRECTORY: return Failure::notADirectory;
        case ERROR_ACCESS_DENIED: return Failure::accessDenied;
        case ERROR_WRITE_PROTECT: return Failure::readOnly;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return Failure::noSpace;
#ifdef ERROR_DISK_QUOTA_EXCEEDED
        case ERROR_DISK_QUOTA_EXCEEDED: return Failure::quotaExceeded;
#endif
        case ERROR_FILE_TOO_LARGE: return Failure::fileTooLarge;
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_NOT_READY:
        case ERROR_IO_DEVICE: return Failure::inputOutput;
        case ERROR_TOO_MANY_OPEN_FILES: return Failure::tooManyOpenFiles;
        case ERROR_FILENAME_EXCED_RANGE: return Failure::nameTooLong;
        case ERROR_CANT_ACCESS_FILE: return Failure::isALink;  // kRefused, below
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return Failure::inUse;
        case ERROR_DIR_NOT_EMPTY: return Failure::notEmpty;
        default: return Failure::other;
    }
}

}  // namespace

bool recordFailure() {
    const DWORD error = GetLastError();
    setLastError({failureOf(error), static_cast<int>(error)});
    return false;
}

namespace {

// The error of a call refused because a name below the root is a link.
constexpr DWORD kRefused = ERROR_CANT_ACCESS_FILE;

DWORD attributesOf(const std::string& path) { return GetFileAttributesW(widePath(path).c_str()); }

// ---- Confinement (platform.h) ----------------------------------------------------
// Wine shows a link to a directory as a reparse point only in the name's
// attributes, a link to a file not at all, and follows both whatever the
// flags say: deleting or renaming the name then deletes or moves what it
// points at. So every call below the root works on a handle opened on the
// name itself (FILE_FLAG_OPEN_REPARSE_POINT) and checks that the handle's
// final path is the one the name must have, the final path of the held
// directory above it and the rest of the path: a link the system followed
// gives itself away there. On Windows the handle of a link is the link's,
// and a link is removed or renamed as itself; under Wine the calls refuse it.

struct HeldDirectory {
    std::string prefix;      // the path and a separator
    std::wstring finalPath;  // of the handle, without the \\?\ before it
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool readsToo = false;
};
std::vector<HeldDirectory> heldDirectories;

// The path the handle's file has, without the \\?\ the system puts before it.
std::wstring finalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
    if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

bool sameName(const std::wstring& one, const std::wstring& other) {
    return CompareStringOrdinal(one.data(), static_cast<int>(one.size()), other.data(), static_cast<int>(other.size()),
                                TRUE) == CSTR_EQUAL;
}

// Whether the open handle is the name itself, no link: its final path is
// the one expected, and it is no reparse point. An empty expectation (a
// path below no held directory) takes the handle as it is.
bool isItself(HANDLE handle, const std::wstring& expected) {
    if (expected.empty()) return true;
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           sameName(finalPathOf(handle), expected);
}

// Opens the name itself, with the access and disposition given; a name that
// is a link fails with kRefused (see above).
HANDLE openItself(const std::string& path, const std::wstring& expected, DWORD access, DWORD share,
                  DWORD disposition, DWORD flags) {
    if (!expected.empty()) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE handle = CreateFileW(widePath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (handle != INVALID_HANDLE_VALUE && !isItself(handle, expected)) {
        CloseHandle(handle);
        SetLastError(kRefused);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a directory so that, while the handle is open, it can be neither
// renamed nor removed (no FILE_SHARE_DELETE); checked as openItself does.
HANDLE openDirectory(const std::string& path, const std::wstring& expected) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return INVALID_HANDLE_VALUE;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (!expected.empty() && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
        SetLastError(kRefused);
        return INVALID_HANDLE_VALUE;
    }
    return openItself(path, expected, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
}

// A path's way from the held directory it lies below to its last
// component: each directory on the way opened as openDirectory does and
// held while the call runs, so that none can be swapped meanwhile, and the
// final path the last component must have. reached is false (the last
// error set) when a directory on the way could not be entered. Below no
// held directory: nothing held, nothing expected.
struct Place {
    bool reached = true;
    std::wstring expected;
    std::vector<HANDLE> held;

    Place(const std::string& path, bool reading) {
        const HeldDirectory* base = heldAbove(heldDirectories, path, reading);
        if (base == nullptr) return;
        std::string_view rest(path);
        rest.remove_prefix(base->prefix.size());
        while (!rest.empty() && rest.back() == kSeparator) rest.remove_suffix(1);
        std::string at = base->prefix;
        expected = base->finalPath;
        for (;;) {
            const std::size_t end = rest.find(kSeparator);
            const std::string component(rest.substr(0, end));
            expected += L'\\';
            expected += programToWide(component);
            if (end == std::string_view::npos) return;
            rest.remove_prefix(end + 1);
            at += component;
            HANDLE handle = openDirectory(at, expected);
            if (handle == INVALID_HANDLE_VALUE) {
                reached = false;
                return;
            }
            held.push_back(handle);
            at += kSeparator;
        }
    }
    ~Place() {
        for (HANDLE handle : held) CloseHandle(handle);
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
};

PathKind kindAt(const std::string& path, const Place& place) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (isAbsence(GetLastError())) return PathKind::none;
        recordFailure();
        return PathKind::other;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return PathKind::link;
    if (!place.expected.empty()) {
        HANDLE handle = CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            recordFailure();
            return PathKind::other;
        }
        const bool itself = isItself(handle, place.expected);
        CloseHandle(handle);
        if (!itself) return PathKind::link;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::file;
}

// Deletes the name itself (a file, an empty directory or a link) through
// its handle; false with the last error set.
bool dispose(const std::string& path, const Place& place) {
    HANDLE handle = openItself(path, place.expected, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool done = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return done;
}


}  // namespace

bool openFile(FileHandle& file, const std::string& path, OpenMode mode) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::create) {
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
    } else if (mode == OpenMode::update) {
        access = GENERIC_READ | GENERIC_WRITE;
    }
    clearLastError();
    const Place place(path, mode == OpenMode::read);
    if (!place.reached) return recordFailure();
    // Below the root a file is created only where no name is: one that is
    // there could be a link that Wine shows as a file.
    if (!place.expected.empty() && mode == OpenMode::create) disposition = CREATE_NEW;
    // Sharing as on POSIX: another open of the same file, for reading or
    // writing, and deleting it stay possible while it is open.
    HANDLE handle = openItself(path, place.expected, access, kShareAll, disposition, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) return recordFailure();
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, and a
    // device (CON, NUL) is no file to read or write blocks in.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        setLastError({Failure::notARegularFile, 0});
        return false;
    }
    file.value = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

std::int64_t readFile(FileHandle file, void* buffer, std::size_t size) {
    clearLastError();
    char* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), at + done, chunk, &got, nullptr)) {
            recordFailure();
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

bool writeFile(FileHandle file, const void* buffer, std::size_t size) {
    clearLastError();
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(size > 0x40000000u ? 0x40000000u : size);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), at, chunk, &put, nullptr)) return recordFailure();
        if (put == 0) {
            setLastError({Failure::noSpace, ERROR_DISK_FULL});
            return false;
        }
        at += put;
        size -= put;
    }
    return true;
}

bool writeFileAt(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset) {
    return seekFile(file, offset) && writeFile(file, buffer, size);
}

bool copyFileBytes(FileHandle from, std::int64_t at, std::size_t size, FileHandle to, void* buffer,
                   std::size_t room) {
    if (!seekFile(from, at)) return false;
    while (size > 0) {
        std::int64_t got = readFile(from, buffer, std::min(size, room));
        if (got < 0) return false;
        if (got == 0) {
            SetLastError(ERROR_HANDLE_EOF);  // `from` ends before what it was to hold
            return recordFailure();
        }
        if (!writeFile(to, buffer, static_cast<std::size_t>(got))) return false;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// WriteFileGather takes unbuffered, page-aligned files only: one call a piece.
bool writeFileAt(FileHandle file, const WritePiece* pieces, std::size_t count, std::int64_t offset) {
    if (!seekFile(file, offset)) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!writeFile(file, pieces[i].data, pieces[i].size)) return false;
    }
    return true;
}

// The processors of the process's affinity mask (those of its processor
// group, when the system has several).
unsigned usableProcessorCount() {
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    unsigned count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) {
        for (; processMask != 0; processMask &= processMask - 1) ++count;
    }
    return count > 0 ? count : 1;
}

bool seekFile(FileHandle file, std::int64_t offset) {
    clearLastError();
    if (offset < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return recordFailure();
    }
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN) != 0 || recordFailure();
}

std::int64_t fileSize(FileHandle file) {
    clearLastError();
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(file), &size)) {
        recordFailure();
        return -1;
    }
    return size.QuadPart;
}

// SetEndOfFile cuts at the file pointer; the pointer is put back afterwards,
// as ftruncate leaves the offset alone.
bool truncateFile(FileHandle file, std::int64_t length) {
    clearLastError();
    if (length < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return recordFailure();
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER current;
    if (!SetFilePointerEx(handleOf(file), zero, &current, FILE_CURRENT)) return recordFailure();
    bool cut = seekFile(file, length) && (SetEndOfFile(handleOf(file)) != 0 || recordFailure());
    bool back = SetFilePointerEx(handleOf(file), current, nullptr, FILE_BEGIN) != 0 || recordFailure();
    return cut && back;
}

bool closeFile(FileHandle& file) {
    clearLastError();
    if (!file.isOpen()) return true;
    BOOL ok = CloseHandle(handleOf(file));
    file.value = -1;
    return ok != 0 || recordFailure();
}

bool syncFile(FileHandle file) {
    clearLastError();
    return FlushFileBuffers(handleOf(file)) != 0 || recordFailure();
}

LockResult lockFile(FileHandle file, bool wait) {
    clearLastError();
    OVERLAPPED whole{};
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(handleOf(file), flags, 0, MAXDWORD, MAXDWORD, &whole)) return LockResult::locked;
    DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::busy : LockResult::unsupported;
}

bool confineChanges(const std::string& root) {
    clearLastError();
    for (const HeldDirectory& held : heldDirectories) CloseHandle(held.handle);
    heldDirectories.clear();
    HANDLE handle = openDirectory(root, {});
    if (handle == INVALID_HANDLE_VALUE) return recordFailure();
    heldDirectories.push_back({withSeparator(root), finalPathOf(handle), handle, false});
    return true;
}

bool holdDirectory(const std::string& path) {
    clearLastError();
    releaseDirectory(path);
    const Place place(path, false);
    HANDLE handle = place.reached ? openDirectory(path, place.expected) : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) return recordFailure();
    heldDirectories.push_back({withSeparator(path), finalPathOf(handle), handle, true});
    return true;
}

void releaseDirectory(const std::string& path) {
    auto held = heldAt(heldDirectories, path);
    if (held == heldDirectories.end()) return;
    CloseHandle(held->handle);
    heldDirectories.erase(held);
}

void createDirectory(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if (!place.reached ||
        (!CreateDirectoryW(widePath(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)) {
        recordFailure();
    }
}

bool deleteFile(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if (!place.reached) return isAbsence(GetLastError()) || recordFailure();
    const PathKind kind = kindAt(path, place);
    if (kind == PathKind::none) return true;
    if (kind == PathKind::directory) {
        setLastError({Failure::isADirectory, 0});
        return false;
    }
    return dispose(path, place) || isAbsence(GetLastError()) || recordFailure();
}

RemoveResult removeDirectory(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if (!place.reached) {
        if (isAbsence(GetLastError())) return RemoveResult::removed;
        recordFailure();
        return RemoveResult::failed;
    }
    const PathKind kind = kindAt(path, place);
    if (kind == PathKind::none) return RemoveResult::removed;
    if (kind != PathKind::directory) {
        setLastError({Failure::notADirectory, 0});
        return RemoveResult::failed;
    }
    if (dispose(path, place) || isAbsence(GetLastError())) return RemoveResult::removed;
    recordFailure();
    return GetLastError() == ERROR_DIR_NOT_EMPTY ? RemoveResult::notEmpty : RemoveResult::failed;
}

bool removeTree(const std::string& path) {
    clearLastError();
    releaseDirectory(path);
    const PathKind kind = pathKind(path);
    if (kind == PathKind::none) return true;
    // A junction or a directory link is removed as the link it is.
    if (kind != PathKind::directory) return deleteFile(path);
    std::vector<std::string> names;
    (void)listDirectory(path, names);
    for (const std::string& name : names) removeTree(path + kSeparator + name);
    return removeDirectory(path) == RemoveResult::removed;
}

PathKind pathKind(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    if (!place.reached) {
        if (isAbsence(GetLastError())) return PathKind::none;
        recordFailure();
        return PathKind::other;
    }
    return kindAt(path, place);
}

bool isDirectory(const std::string& path) {
    clearLastError();
    const Place place(path, false);
    const DWORD attributes = place.reached ? attributesOf(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) return recordFailure();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    setLastError({Failure::notADirectory, 0});
    return false;
}

bool pathExists(const std::string& path) { return pathKind(path) != PathKind::none; }

bool listDirectory(const std::string& path, std::vector<std::string>& names) {
    clearLastError();
    names.clear();
    const Place place(path, false);
    // The directory itself held, and no link.
    HANDLE directory = place.reached ? openDirectory(path, place.expected) : INVALID_HANDLE_VALUE;
    if (directory == INVALID_HANDLE_VALUE) return recordFailure();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePath(path + kSeparator + "*").c_str(), &found);
    bool complete = search != INVALID_HANDLE_VALUE;
    if (complete) {
        do {
            std::wstring_view name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(wideToProgram(name));
        } while (FindNextFileW(search, &found));
        complete = GetLastError() == ERROR_NO_MORE_FILES;
        FindClose(search);
    }
    if (!complete) recordFailure();
    CloseHandle(directory);
    return complete;
}

bool renamePath(const std::string& from, const std::string& to) {
    clearLastError();
    const Place source(from, false);
    const Place target(to, false);
    if (!source.reached || !target.reached) return recordFailure();
    // A held directory cannot be renamed while held, not even by us.
    releaseDirectory(from);
    if (source.expected.empty() && target.expected.empty()) {
        // MOVEFILE_REPLACE_EXISTING replaces files only: a directory still
        // needs a free name, as the callers want.
        return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
               recordFailure();
    }
    // The name itself renamed through its handle, over a file that has the
    // new name (a directory, again, needs a free one).
    HANDLE handle = openItself(from, source.expected, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES, kShareAll,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return recordFailure();
    std::wstring full(MAX_PATH, L'\0');
    const std::wstring wide = widePath(to);
    DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(length);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + (full.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::copy(full.begin(), full.end(), rename->FileName);
    const bool done = length != 0 &&
                      SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
    if (!done) recordFailure();
    CloseHandle(handle);
    return done;
}

// No exchange of two names in one step in Win32.
ExchangeResult exchangePaths(const std::string&, const std::string&) { return ExchangeResult::unsupported; }

// Windows makes a rename durable with the MOVEFILE_WRITE_THROUGH above.
void syncDirectory(const std::string&) {}

// Win32 file names are case-insensitive already: the path is only joined.
std::string resolveSourcePath(std::string_view base, std::string_view relative) {
    std::string path(base);
    path += relative;
    return path;
}

}  // namespace lexoconv::platform
#endif  // _WIN32
