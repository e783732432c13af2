// The thin layer over what differs between POSIX and Win32: the path
// separator, finding source files whatever the case of their names, the
// console's character set, raw file handles and the directory calls.
// platform_posix.cpp and platform_win32.cpp each implement all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lexoconv::platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// ---- Process ---------------------------------------------------------------

// Called first thing in main. On Windows it prepares the console (binary
// standard output, code page 932) and replaces the arguments by their code
// page 932 spelling taken from the UTF-16 command line; on POSIX the
// arguments are already the bytes the user typed and nothing changes.
void startProcess(int& argc, char**& argv);

// ---- Console ---------------------------------------------------------------

// Writes the system's own text, given as Shift_JIS bytes: unchanged on Windows
// and under a locale whose character set is not UTF-8, converted to UTF-8
// under a UTF-8 LC_CTYPE (or, where the system has not that locale, one
// whose name says UTF-8: LANG=ja_JP.UTF-8 not generated).
void writeSystemText(std::string_view sjis);
// Writes text the user typed (paths, arguments) exactly as given.
void writeUserText(std::string_view raw);
void flushConsole();
// Whether system text is converted to UTF-8 on this console (decided once).
bool consoleIsUtf8();
// Whether the last text this thread wrote to the console (or its capture)
// left its line open: a progress line without its line end.
bool consoleLineOpen();

// While one lives, what the thread that made it writes to the console
// (writeSystemText, writeUserText) is appended to `into` as the console would
// take it, and flushConsole does nothing there; writeUserText(into) shows it
// later as it would have been shown. For work done on a thread of its own
// ahead of its turn, whose lines must come in their place.
struct ConsoleCapture {
    explicit ConsoleCapture(std::string& into);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string* previous;  // the capture it stands in for, restored at its end
    bool previousLineOpen;  // consoleLineOpen() outside it: the capture's lines are its own
};

// Conversions between UTF-8 and Shift_JIS (code page 932). Characters without
// a mapping become '?'. utf8ToSjis is how the sources spell system text.
std::string utf8ToSjis(std::string_view utf8);
std::string sjisToUtf8(std::string_view sjis);

// ---- Failures ----------------------------------------------------------------
//
// Why the last call of the sections below failed on this thread, as the
// system said it. Each of those calls clears it as it begins and sets it
// when it fails, so a reporter reached right after a failed call can say
// why; work that fails on one thread and is reported on another carries it
// over (setLastError).
enum class Failure : std::uint8_t {
    none,
    noSuchFile,        // ENOENT, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
    notADirectory,     // a component of the path is a file
    isADirectory,      // a file was wanted
    notARegularFile,   // a device, a pipe, a socket
    accessDenied,      // EACCES, EPERM, ERROR_ACCESS_DENIED
    readOnly,          // a read-only file system or medium
    noSpace,           // the disk or the volume is full
    quotaExceeded,
    fileTooLarge,      // EFBIG: larger than the system or a limit allows
    inputOutput,       // EIO, a damaged disc or a failing drive
    tooManyOpenFiles,
    nameTooLong,
    isALink,           // a link where the run follows none
    inUse,             // EBUSY, a sharing violation
    notEmpty,
    other,             // code says which
};
struct SystemError {
    Failure failure = Failure::none;
    int code = 0;  // the system's own number: errno, or GetLastError()
};
SystemError lastError();
void setLastError(SystemError error);

// ---- Files -----------------------------------------------------------------

// A file of a held disc image (disc_image.h): its extent and read position.
struct ImageFileState;

struct FileHandle {
    std::intptr_t value = -1;
    ImageFileState* image = nullptr;  // set for a file read out of a disc image
    bool isOpen() const { return value != -1; }
};

enum class OpenMode {
    read,     // "rb": existing file, reading only
    readOwn,  // "rb" of a file of the volume: confined below the root as a create is
    create,   // "wb": created or truncated, for writing only
    update,   // "r+b": existing file, reading and writing, not truncated
};

// Opens or creates a file; false (handle left closed) on failure. A path
// inside a held disc image (disc_image.h) opens for reading out of it. Only a
// regular file opens: a directory, a device or a pipe is refused without
// waiting for a writer or reader at its other end. Below the root of
// confineChanges a link is never opened for creating or updating (see
// "Confinement" below), and on Windows a file is created there only where
// no name is (Wine shows a link to a file as the file itself).
bool openFile(FileHandle& file, const std::string& path, OpenMode mode);
// Reads up to size bytes; returns the count read (0 at the end), -1 on error.
std::int64_t readFile(FileHandle file, void* buffer, std::size_t size);
// Writes all size bytes; false on any error (a full disk included).
bool writeFile(FileHandle file, const void* buffer, std::size_t size);
bool seekFile(FileHandle file, std::int64_t offset);
// Writes all size bytes at offset, in one call where the system has one;
// the file position afterwards is unspecified. False on any error.
bool writeFileAt(FileHandle file, const void* buffer, std::size_t size, std::int64_t offset);
// Writes the pieces one after another from offset, in as few calls as the
// system allows; otherwise as writeFileAt.
struct WritePiece {
    const void* data = nullptr;
    std::size_t size = 0;
};
bool writeFileAt(FileHandle file, const WritePiece* pieces, std::size_t count, std::int64_t offset);
// Appends size bytes of `from`, from offset at, to `to` at its position:
// in the kernel where the system can (Linux copy_file_range), the bytes
// never passing through the process, else through buffer (room bytes).
// `from`'s position is unspecified afterwards. False on any error, the end
// of `from` before size bytes included.
bool copyFileBytes(FileHandle from, std::int64_t at, std::size_t size, FileHandle to, void* buffer,
                   std::size_t room);
// The file's length in bytes, -1 on error.
std::int64_t fileSize(FileHandle file);
bool truncateFile(FileHandle file, std::int64_t length);
// Closes and leaves the handle closed; false when the close reports an error.
bool closeFile(FileHandle& file);
// Writes what the file holds through to the disk; false on any error.
bool syncFile(FileHandle file);

// An exclusive lock on an open file, held until the file is closed or the
// process ends (however it ends). Without wait, a lock held by another
// process gives busy at once; unsupported where the file system has no locks.
enum class LockResult { locked, busy, unsupported };
LockResult lockFile(FileHandle file, bool wait);

// ---- Processors ----------------------------------------------------------------

// How many processors the process may use at once, at least 1: those of its
// affinity mask, and on Linux no more than a CPU quota of its cgroup allows
// (the quota over the period, rounded up), where one is set on it or on a
// group above it. The threads that run on them are the system's to place.
unsigned usableProcessorCount();

// The processors that a CPU quota allows, given as cgroup v2 writes it into
// cpu.max ("max 100000", "150000 100000") or as cgroup v1's cpu.cfs_quota_us
// and cpu.cfs_period_us joined by a blank ("-1 100000"): the quota over the
// period rounded up, at least 1; 0 when the text sets no quota or is no
// quota at all.
unsigned quotaProcessorCount(std::string_view quotaAndPeriod);

// The fewest processors a CPU quota allows the process's group or a group
// above it in the hierarchy of cgroup version 2 or 1 (for version 1 the one
// with the cpu controller); 0 for no quota. groups and mounts are the texts
// of /proc/self/cgroup and /proc/self/mountinfo; read gives the text of a
// file below the mount point (empty when there is none), cpu.max or
// cpu.cfs_quota_us and cpu.cfs_period_us of each group on the way up.
using ReadSystemFile = std::string (*)(const std::string& path);
unsigned cgroupQuotaProcessors(int version, std::string_view groups, std::string_view mounts,
                               ReadSystemFile read);

// ---- Directories and names ---------------------------------------------------
//
// Confinement. confineChanges(root) opens the directory root names (a link
// there is followed: the user chose it) and holds it while the process
// lives. From then on every call of this section, and openFile for creating
// or updating, reaches a path that begins with root from that handle, one
// component at a time, and follows no symbolic link (on Windows, no reparse
// point) after root: a directory on the way that is one makes the call fail
// as for a directory that cannot be entered; a last component that is one is
// inspected, renamed and removed as itself and never opened. Opening a file
// for reading is confined only below a held directory (a source tree may lie
// below the destination, behind links of the user's). Below root every name
// is the program's own (ASCII). Under Wine, which follows links whatever the
// flags say, a link below root is refused by these calls, never renamed or
// removed (and a dangling one is not seen at all).
//
// holdDirectory(path) opens a directory below root the same way and holds it:
// every path below it, reads included, is reached from its handle, whatever
// its name is made to name later (on Windows it can be neither renamed nor
// removed while held). releaseDirectory lets it go; renamePath and removeTree
// let it go when they take it, and renamePath renames it only while its name
// still names it. Without confineChanges the calls take paths as they are.
bool confineChanges(const std::string& root);  // false when root names no directory
bool holdDirectory(const std::string& path);   // false for a link or no directory
void releaseDirectory(const std::string& path);

// Creates a directory; an existing one is fine, and a failure shows at the
// first file created in it.
void createDirectory(const std::string& path);
// Deletes a file (a link as itself): true when it is gone, also when it was
// never there.
bool deleteFile(const std::string& path);
// Removes an empty directory: removed (also when it was never there),
// notEmpty, or failed for any other reason.
enum class RemoveResult { removed, notEmpty, failed };
RemoveResult removeDirectory(const std::string& path);
// Removes a directory with everything below it (links are removed, not
// followed): true when it is gone.
bool removeTree(const std::string& path);
// What the name is, the last component not followed: other for anything
// that is no regular file, directory or link, and for a name that cannot be
// looked at (a link on the way below the root included), which alone sets
// the last error.
enum class PathKind { none, file, directory, link, other };
PathKind pathKind(const std::string& path);
// Whether the path names a directory, a link to one included.
bool isDirectory(const std::string& path);
// Whether anything (file, directory, link) has the name, a file or
// directory inside a held disc image included.
bool pathExists(const std::string& path);
// The names in a directory, without "." and ".."; false when it cannot be
// opened or read to its end (a link below the root included).
bool listDirectory(const std::string& path, std::vector<std::string>& names);
// Renames from to to in one step: a file replaces a file that has the name
// already, a directory takes a name that is free. false on failure.
bool renamePath(const std::string& from, const std::string& to);
// Swaps the two names in one step, where the system can (Linux); unsupported
// elsewhere and on file systems without it, the names left as they were.
enum class ExchangeResult { exchanged, unsupported, failed };
ExchangeResult exchangePaths(const std::string& first, const std::string& second);
// Makes the renames and removals in the directory durable, where the system
// can (a hint: nothing is reported).
void syncDirectory(const std::string& path);

// Joins base (taken as it is) and relative (components separated by
// kSeparator), resolving each component of relative below base: the exact name
// first, then a case-insensitive match among the directory's entries. Where a
// component matches nothing, it and the rest are kept as given, so the open
// that follows fails with the path the user would expect. Below a held disc
// image (base is its path, with or without a separator) the names are the
// image's: disc_image.h.
std::string resolveSourcePath(std::string_view base, std::string_view relative);

}  // namespace lexoconv::platform