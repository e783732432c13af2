// Win32 side of the platform layer. Paths are the program's native code page
// (932) bytes and go through the ANSI calls; the console is written as bytes.
#ifdef _WIN32

#include "platform/platform.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::string recode(UINT from, UINT to, std::string_view text) {
    if (text.empty()) return {};
    int wideLength = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(wideLength));
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideLength);
    int length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLength, result.data(), length, nullptr, nullptr);
    return result;
}

HANDLE handleOf(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

}  // namespace

bool consoleIsUtf8() { return false; }

std::string utf8ToSjis(std::string_view utf8) { return recode(CP_UTF8, 932, utf8); }
std::string sjisToUtf8(std::string_view sjis) { return recode(932, CP_UTF8, sjis); }

void writeSystemText(std::string_view sjis) { std::fwrite(sjis.data(), 1, sjis.size(), stdout); }
void writeUserText(std::string_view raw) { std::fwrite(raw.data(), 1, raw.size(), stdout); }
void flushConsole() { std::fflush(stdout); }

void exitProcess(int code) {
    flushConsole();
    runExitHandler(code);
    std::exit(code);
}

bool openFile(FileHandle& file, const std::string& path, OpenMode mode) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == OpenMode::create) {
        access = GENERIC_WRITE;
        disposition = CREATE_ALWAYS;
    } else if (mode == OpenMode::update) {
        access = GENERIC_READ | GENERIC_WRITE;
    }
    HANDLE handle = CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file.value = reinterpret_cast<std::intptr_t>(handle);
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

bool seekFile(FileHandle file, std::int64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return offset >= 0 && SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN);
}

std::int64_t fileSize(FileHandle file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handleOf(file), &size)) return -1;
    return size.QuadPart;
}

bool truncateFile(FileHandle file, std::int64_t length) {
    return seekFile(file, length) && SetEndOfFile(handleOf(file));
}

bool closeFile(FileHandle& file) {
    if (!file.isOpen()) return true;
    BOOL ok = CloseHandle(handleOf(file));
    file.value = -1;
    return ok != 0;
}

void createDirectory(const std::string& path) { (void)CreateDirectoryA(path.c_str(), nullptr); }
void removeDirectory(const std::string& path) { (void)RemoveDirectoryA(path.c_str()); }
void deleteFile(const std::string& path) { (void)DeleteFileA(path.c_str()); }

bool isDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Win32 file names are case-insensitive already.
std::string resolveSourcePath(std::string_view base, std::string_view relative) {
    std::string path(base);
    path += relative;
    return path;
}

}  // namespace platform

#endif  // _WIN32
