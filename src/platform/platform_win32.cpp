// Win32 side of the platform layer. The program's strings are code page 932
// (Shift_JIS) bytes whatever the system's ANSI code page: the arguments are
// taken from the UTF-16 command line and turned into 932, paths go back to
// UTF-16 for the wide file calls, and the console is set to code page 932.
// Standard output is binary, so a redirected run writes the same bytes as on
// POSIX ("\n" stays "\n").
#ifdef _WIN32

#include "platform/platform.h"

#include "platform/open_files.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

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
void flushConsole() { std::fflush(stdout); }

bool openFile(FileHandle& file, const std::string& path, OpenMode mode) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::create) {
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
    } else if (mode == OpenMode::update) {
        access = GENERIC_READ | GENERIC_WRITE;
    }
    // Sharing as on POSIX: another open of the same file, for reading or
    // writing, and deleting it stay possible while it is open.
    HANDLE handle = CreateFileW(widePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, and a
    // device (CON, NUL) is no file to read or write blocks in.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return false;
    }
    file.value = reinterpret_cast<std::intptr_t>(handle);
    noteFileOpened(file);
    return true;
}

std::int64_t readFile(FileHandle file, void* buffer, std::size_t size) {
    char* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done);
        DWORD got = 0;
        if (!ReadFile(handleOf(file), at + done, chunk, &got, nullptr)) return -1;
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

bool writeFile(FileHandle file, const void* buffer, std::size_t size) {
    const char* at = static_cast<const char*>(buffer);
    while (size > 0) {
        DWORD chunk = static_cast<DWORD>(size > 0x40000000u ? 0x40000000u : size);
        DWORD put = 0;
        if (!WriteFile(handleOf(file), at, chunk, &put, nullptr) || put == 0) return false;
        at += put;
        size -= put;
    }
    return true;
}

bool writeFileAt(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset) {
    return seekFile(file, offset) && writeFile(file, buffer, size);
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
    if (offset < 0) return false;
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN) != 0;
}

std::int64_t fileSize(FileHandle file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(file), &size)) return -1;
    return size.QuadPart;
}

// SetEndOfFile cuts at the file pointer; the pointer is put back afterwards,
// as ftruncate leaves the offset alone.
bool truncateFile(FileHandle file, std::int64_t length) {
    if (length < 0) return false;
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER current;
    if (!SetFilePointerEx(handleOf(file), zero, &current, FILE_CURRENT)) return false;
    bool cut = seekFile(file, length) && SetEndOfFile(handleOf(file)) != 0;
    bool back = SetFilePointerEx(handleOf(file), current, nullptr, FILE_BEGIN) != 0;
    return cut && back;
}

bool closeFile(FileHandle& file) {
    if (!file.isOpen()) return true;
    noteFileClosed(file);
    BOOL ok = CloseHandle(handleOf(file));
    file.value = -1;
    return ok != 0;
}

bool syncFile(FileHandle file) { return FlushFileBuffers(handleOf(file)) != 0; }

LockResult lockFile(FileHandle file, bool wait) {
    OVERLAPPED whole{};
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    if (LockFileEx(handleOf(file), flags, 0, MAXDWORD, MAXDWORD, &whole)) return LockResult::locked;
    DWORD error = GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::busy : LockResult::unsupported;
}

void createDirectory(const std::string& path) { (void)CreateDirectoryW(widePath(path).c_str(), nullptr); }

namespace {

bool isAbsence(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

bool deleteFile(const std::string& path) {
    return DeleteFileW(widePath(path).c_str()) != 0 || isAbsence(GetLastError());
}

RemoveResult removeDirectory(const std::string& path) {
    if (RemoveDirectoryW(widePath(path).c_str()) != 0) return RemoveResult::removed;
    DWORD error = GetLastError();
    if (isAbsence(error)) return RemoveResult::removed;
    return error == ERROR_DIR_NOT_EMPTY ? RemoveResult::notEmpty : RemoveResult::failed;
}

bool removeTree(const std::string& path) {
    DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return isAbsence(GetLastError());
    // A junction or a directory link is removed as the link it is.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return deleteFile(path);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        for (const std::string& name : listDirectory(path)) removeTree(path + kSeparator + name);
    }
    return removeDirectory(path) == RemoveResult::removed;
}

bool isDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool pathExists(const std::string& path) { return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePath(path + kSeparator + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(wideToProgram(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool renamePath(const std::string& from, const std::string& to) {
    // MOVEFILE_REPLACE_EXISTING replaces files only: a directory still needs
    // a free name, as the callers want.
    return MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Windows makes a rename durable with the MOVEFILE_WRITE_THROUGH above.
void syncDirectory(const std::string&) {}

// Win32 file names are case-insensitive already: the path is only joined.
std::string resolveSourcePath(std::string_view base, std::string_view relative) {
    std::string path(base);
    path += relative;
    return path;
}

}  // namespace platform

#endif  // _WIN32
