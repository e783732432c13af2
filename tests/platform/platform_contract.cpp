// The contract of the platform layer, and of the drawing surface of the
// drawn gaiji (GDI or FreeType), checked the same way on both sides: a plain
// program (no test framework, so that the Windows build can run it
// under Wine) that works in a scratch directory given as its argument and
// ends with "N passed, N failed". Reads and writes only below that directory
// and the links directory of the confinement checks.
//
// Usage: platform_contract SCRATCH [LINKS]. LINKS holds volume/ with the
// links dirlink (to ../victim), filelink (to ../victim/file) and dangling
// (to ../victim/none), and victim/ with the file "file" ("victim") and the
// directory dir/. On POSIX the program makes it below SCRATCH when it is not
// given; Windows programs cannot make links under Wine, so there the caller
// does (scripts/test-windows, with ln -s).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gaiji/glyph_canvas.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace lexoconv;

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const char* what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what);
    }
}

std::string hex(const std::string& bytes) {
    std::string text;
    char cell[4];
    for (unsigned char byte : bytes) {
        std::snprintf(cell, sizeof cell, "%02x ", byte);
        text += cell;
    }
    return text;
}

void checkBytes(const std::string& got, const std::string& expected, const char* what) {
    check(got == expected, what);
    if (got != expected) std::printf("  got %s, expected %s\n", hex(got).c_str(), hex(expected).c_str());
}

std::string join(const std::string& directory, const std::string& name) {
    return directory + platform::kSeparator + name;
}

bool writeWhole(const std::string& path, const std::string& bytes) {
    platform::FileHandle file;
    if (!platform::openFile(file, path, platform::OpenMode::create)) return false;
    bool ok = platform::writeFile(file, bytes.data(), bytes.size());
    return platform::closeFile(file) && ok;
}

std::string readWhole(const std::string& path) {
    platform::FileHandle file;
    std::string bytes;
    if (!platform::openFile(file, path, platform::OpenMode::read)) return bytes;
    char piece[4096];
    for (std::int64_t n; (n = platform::readFile(file, piece, sizeof piece)) > 0;) {
        bytes.append(piece, static_cast<std::size_t>(n));
    }
    platform::closeFile(file);
    return bytes;
}

// The system text of the program and the characters whose Shift_JIS bytes
// differ between converters unless pinned down.
void checkConversions() {
    struct Case {
        const char* utf8;
        const char* sjis;
    };
    const Case cases[] = {
        {"書籍名: ", "\x8f\x91\x90\xd0\x96\xbc\x3a\x20"},
        {"外字を変換中... ", "\x8a\x4f\x8e\x9a\x82\xf0\x95\xcf\x8a\xb7\x92\x86\x2e\x2e\x2e\x20"},
        {"～", "\x81\x60"},  // fullwidth tilde
        {"〜", "\x81\x60"},  // wave dash
        {"－", "\x81\x7c"},  // fullwidth hyphen-minus
        {"−", "\x81\x7c"},   // minus sign
        {"—", "\x81\x5c"},   // em dash
        {"―", "\x81\x5c"},   // horizontal bar
        {"‖", "\x81\x61"},   // double vertical line
        {"∥", "\x81\x61"},   // parallel to
        {"¢", "\x81\x91"},
        {"£", "\x81\x92"},
        {"¬", "\x81\xca"},
        {"￢", "\x81\xca"},
        {"¥", "\x5c"},
        {"‾", "\x7e"},
        {"⇒", "\x81\xcb"},
        {"①", "\x87\x40"},
        {"ⅰ", "\xfa\x40"},
        {"纊", "\xfa\x5c"},
        {"表", "\x95\x5c"},
        {"é", "?"},  // no Shift_JIS form
        {"a\xffz", "a?z"},  // not UTF-8
        {"a\xe3\x81z", "a?z"},  // a cut-off sequence
        {"a\xe3\x81", "a?"},  // cut off by the end
        {"\xf0\x9f\x98\x80!", "?!"},  // outside the BMP
    };
    for (const Case& each : cases) {
        std::string what = std::string("utf8ToSjis ") + each.utf8;
        checkBytes(platform::utf8ToSjis(each.utf8), each.sjis, what.c_str());
    }
    checkBytes(platform::sjisToUtf8("\x8c\xa4\x8b\x86\x8e\xd0"), "研究社", "sjisToUtf8 kanji");
    checkBytes(platform::sjisToUtf8("\x95\x5c\x8e\xa6"), "表示", "sjisToUtf8 trail byte 0x5C");
    checkBytes(platform::sjisToUtf8("ab\x81"), "ab?", "sjisToUtf8 lone lead byte at the end");
    checkBytes(platform::sjisToUtf8("\x85\x40x"), "?x", "sjisToUtf8 unassigned code");
}

void checkFiles(const std::string& scratch) {
    std::string path = join(scratch, "data.bin");
    std::string content(5000, '\0');
    for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<char>(k * 7 + 1);
    check(writeWhole(path, content), "create and write a file");

    platform::FileHandle file;
    check(platform::openFile(file, path, platform::OpenMode::read), "open for reading");
    check(platform::fileSize(file) == 5000, "fileSize");
    char piece[16] = {};
    check(platform::seekFile(file, 100) && platform::readFile(file, piece, 10) == 10 &&
              std::memcmp(piece, content.data() + 100, 10) == 0,
          "seek and read");
    check(platform::seekFile(file, 4995) && platform::readFile(file, piece, 16) == 5, "short read at the end");
    check(platform::readFile(file, piece, 16) == 0, "read at the end gives 0");
    check(!platform::seekFile(file, -1), "negative seek refused");
    check(!platform::writeFile(file, "x", 1), "write to a file opened for reading fails");
    check(platform::closeFile(file) && !file.isOpen(), "close");
    check(platform::closeFile(file), "closing a closed handle is fine");

    // Update mode keeps the content; truncation leaves the position alone, so
    // a write after it lands where the position was.
    check(platform::openFile(file, path, platform::OpenMode::update), "open for update");
    check(platform::fileSize(file) == 5000, "update mode does not truncate");
    check(platform::seekFile(file, 3000) && platform::truncateFile(file, 1000), "truncate");
    check(platform::fileSize(file) == 1000, "length after truncation");
    check(platform::writeFile(file, "z", 1) && platform::fileSize(file) == 3001,
          "a write after truncation lands at the old position");
    check(platform::seekFile(file, 999) && platform::readFile(file, piece, 2) == 2 && piece[0] == content[999] &&
              piece[1] == '\0',
          "the gap reads as zeros");

    // A write at an offset, past the end too; a seek places the next write.
    check(platform::writeFileAt(file, "AB", 2, 10) && platform::writeFileAt(file, "C", 1, 3004) &&
              platform::fileSize(file) == 3005,
          "writes at offsets");
    check(platform::seekFile(file, 9) && platform::readFile(file, piece, 3) == 3 && piece[0] == content[9] &&
              piece[1] == 'A' && piece[2] == 'B',
          "a write at an offset replaces those bytes");
    check(!platform::writeFileAt(file, "x", 1, -1), "a negative offset is refused");

    // Pieces written one after another: more than one system call takes,
    // empty ones among them.
    std::string gathered;
    std::vector<std::string> texts;
    for (int i = 0; i < 150; ++i) texts.push_back(i % 7 == 3 ? std::string() : std::to_string(1000 + i));
    std::vector<platform::WritePiece> pieces;
    for (const std::string& text : texts) {
        pieces.push_back({text.data(), text.size()});
        gathered += text;
    }
    check(platform::writeFileAt(file, pieces.data(), pieces.size(), 20), "gathered write");
    std::string back(gathered.size(), '\0');
    check(platform::seekFile(file, 20) &&
              platform::readFile(file, back.data(), back.size()) == static_cast<std::int64_t>(back.size()) &&
              back == gathered,
          "the pieces follow one another");

    // A second handle on an open file, as two stages may hold.
    platform::FileHandle second;
    check(platform::openFile(second, path, platform::OpenMode::update), "second open of an open file");
    platform::closeFile(second);
    platform::closeFile(file);

    check(platform::openFile(file, path, platform::OpenMode::create) && platform::fileSize(file) == 0,
          "create mode truncates");
    check(platform::readFile(file, piece, 1) == -1, "a created file is for writing only");
    platform::closeFile(file);

    check(!platform::openFile(file, join(scratch, "missing.bin"), platform::OpenMode::read) && !file.isOpen(),
          "opening a missing file fails");
    check(!platform::openFile(file, join(scratch, "missing.bin"), platform::OpenMode::update),
          "update of a missing file fails");
    check(!platform::openFile(file, scratch, platform::OpenMode::read), "a directory is no file to read");

    platform::deleteFile(path);
    check(!platform::openFile(file, path, platform::OpenMode::read), "deleteFile");
    platform::deleteFile(path);  // deleting a missing file is fine
}

void checkDirectories(const std::string& scratch) {
    std::string book = join(scratch, "VODIRI36");
    std::string data = join(book, "DATA");
    platform::createDirectory(book);
    platform::createDirectory(book);  // an existing directory is fine
    platform::createDirectory(data);
    check(platform::isDirectory(book) && platform::isDirectory(data), "createDirectory");
    check(writeWhole(join(data, "HONMON"), "x"), "a file in a new directory");
    check(!platform::isDirectory(join(data, "HONMON")), "a file is no directory");
    platform::removeDirectory(data);
    check(platform::isDirectory(data), "a directory that is not empty stays");
    platform::deleteFile(join(data, "HONMON"));
    platform::removeDirectory(data);
    platform::removeDirectory(book);
    check(!platform::isDirectory(book), "removeDirectory");

    // A name whose Shift_JIS trail byte is 0x5C, the byte of the Windows
    // separator: it must stay one name.
    std::string japanese = join(scratch, "\x95\x5c\x8e\xa6");  // 表示
    platform::createDirectory(japanese);
    check(platform::isDirectory(japanese), "a Shift_JIS directory name with a 0x5C trail byte");
    check(writeWhole(join(japanese, "CATALOGS"), "c"), "a file below it");
    platform::deleteFile(join(japanese, "CATALOGS"));
    platform::removeDirectory(japanese);
    check(!platform::isDirectory(japanese), "and it goes again");
}

// What the volume's lock and commit build on: one lock at a time, renames
// in one step (a file over a file, a directory to a free name only), and
// removals that tell absent, not empty and failed apart.
void checkVolumeCalls(const std::string& scratch) {
    const std::string lock = join(scratch, "lexoconv.lock");
    platform::FileHandle first;
    platform::FileHandle second;
    check(platform::openFile(first, lock, platform::OpenMode::create) &&
              platform::openFile(second, lock, platform::OpenMode::update),
          "two handles of the lock file");
    check(platform::lockFile(first, false) == platform::LockResult::locked, "the first lock is taken");
    check(platform::lockFile(second, false) == platform::LockResult::busy, "a second lock is busy");
    platform::closeFile(first);
    check(platform::lockFile(second, false) == platform::LockResult::locked, "closing lets the lock go");
    platform::closeFile(second);

    const std::string a = join(scratch, "a.new");
    const std::string b = join(scratch, "b");
    check(writeWhole(a, "new") && writeWhole(b, "old") && platform::renamePath(a, b) && readWhole(b) == "new" &&
              !platform::pathExists(a),
          "a file renamed over another replaces it");
    const std::string staged = join(scratch, "staged");
    const std::string book = join(scratch, "book");
    platform::createDirectory(staged);
    platform::createDirectory(book);
    check(writeWhole(join(staged, "HONMON"), "h") && writeWhole(join(book, "HONMON"), "x"), "two book directories");
    check(!platform::renamePath(staged, book), "a directory is not renamed over another");
    check(platform::renamePath(book, join(staged, "aside")) && platform::renamePath(staged, book) &&
              readWhole(join(book, "HONMON")) == "h",
          "a directory renamed aside, then another into its name");
    std::vector<std::string> names;
    check(platform::listDirectory(book, names), "listDirectory");
    std::sort(names.begin(), names.end());
    check(names == std::vector<std::string>{"HONMON", "aside"}, "listDirectory names");
    check(!platform::listDirectory(join(scratch, "absent"), names) && names.empty(),
          "a directory that is not there cannot be listed");
    check(platform::removeDirectory(book) == platform::RemoveResult::notEmpty, "a directory that is not empty");
    check(platform::removeTree(book) && !platform::pathExists(book), "removeTree");
    check(platform::removeTree(book) && platform::deleteFile(b) && !platform::pathExists(b) &&
              platform::deleteFile(b) && platform::removeDirectory(book) == platform::RemoveResult::removed,
          "what is not there counts as removed");
    platform::FileHandle file;
    check(writeWhole(join(scratch, "synced"), "s") &&
              platform::openFile(file, join(scratch, "synced"), platform::OpenMode::update) &&
              platform::syncFile(file) && platform::closeFile(file),
          "syncFile");
    platform::deleteFile(join(scratch, "synced"));
    platform::deleteFile(lock);
}

void checkSourcePaths(const std::string& scratch) {
    std::string disc = join(scratch, "disc");
    platform::createDirectory(disc);
    platform::createDirectory(join(disc, "KENDATA"));
    check(writeWhole(join(join(disc, "KENDATA"), "VODIRI36.DAT"), "body"), "make a disc file");

    std::string base = disc + platform::kSeparator;
    std::string relative = std::string("kendata") + platform::kSeparator + "vodiri36.dat";
    std::string resolved = platform::resolveSourcePath(base, relative);
    platform::FileHandle file;
    check(platform::openFile(file, resolved, platform::OpenMode::read), "a source file found whatever its case");
    platform::closeFile(file);

    std::string missing = std::string("nodir") + platform::kSeparator + "x.dat";
    checkBytes(platform::resolveSourcePath(base, missing), base + missing, "an unmatched path stays as given");

    platform::deleteFile(join(join(disc, "KENDATA"), "VODIRI36.DAT"));
    platform::removeDirectory(join(disc, "KENDATA"));
    platform::removeDirectory(disc);
}

// What a victim directory outside the volume holds, as a line per name.
std::string victimState(const std::string& victim) {
    std::vector<std::string> names;
    std::vector<std::string> inner;
    platform::listDirectory(victim, names);
    platform::listDirectory(join(victim, "dir"), inner);
    std::sort(names.begin(), names.end());
    std::sort(inner.begin(), inner.end());
    std::string state = readWhole(join(victim, "file"));
    for (const std::string& name : names) state += "\n" + name;
    for (const std::string& name : inner) state += "\ndir/" + name;
    return state;
}

#ifndef _WIN32
std::string makeLinks(const std::string& scratch) {
    const std::string links = join(scratch, "links");
    platform::createDirectory(links);
    platform::createDirectory(join(links, "volume"));
    platform::createDirectory(join(links, "victim"));
    platform::createDirectory(join(join(links, "victim"), "dir"));
    writeWhole(join(join(links, "victim"), "file"), "victim");
    const std::string volume = join(links, "volume");
    const bool made = ::symlink("../victim", join(volume, "dirlink").c_str()) == 0 &&
                      ::symlink("../victim/file", join(volume, "filelink").c_str()) == 0 &&
                      ::symlink("../victim/none", join(volume, "dangling").c_str()) == 0;
    check(made, "the links of the confinement checks");
    return links;
}
#endif

// Renames a directory by the system's own call, as another program would.
bool renameBehindTheRun(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), 0) != 0;
#else
    return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Below the root of confineChanges no link is followed: whatever the calls
// are given, the victim outside stays as it was. (Wine shows a link to a
// file as the file and a dangling one not at all; what holds on both sides
// is that nothing outside changes.) Ends with the volume and the victim
// removed.
void checkConfinement(const std::string& links) {
    const std::string volume = join(links, "volume");
    const std::string victim = join(links, "victim");
    const std::string before = victimState(victim);
    check(platform::confineChanges(volume), "confineChanges");
    const std::string dirlink = join(volume, "dirlink");
    check(platform::pathKind(dirlink) == platform::PathKind::link, "a link to a directory is a link");
    check(platform::pathKind(join(volume, "dangling")) != platform::PathKind::file, "a dangling link is no file");
    check(platform::pathKind(join(dirlink, "file")) == platform::PathKind::other, "nothing is looked at behind a link");
    platform::FileHandle file;
    check(!platform::openFile(file, join(dirlink, "x"), platform::OpenMode::create), "no file created behind a link");
    platform::createDirectory(join(dirlink, "sub"));
    check(!platform::deleteFile(join(dirlink, "file")), "no file deleted behind a link");
    std::vector<std::string> names;
    check(!platform::listDirectory(dirlink, names), "no listing through a link");
    check(!platform::renamePath(join(dirlink, "file"), join(volume, "moved")), "no rename from behind a link");
    check(!platform::renamePath(join(volume, "absent"), join(dirlink, "file")), "no rename to behind a link");
    if (platform::openFile(file, join(volume, "filelink"), platform::OpenMode::create)) {
        platform::writeFile(file, "new", 3);
        platform::closeFile(file);
    }
    if (platform::openFile(file, join(volume, "dangling"), platform::OpenMode::create)) {
        platform::writeFile(file, "new", 3);
        platform::closeFile(file);
    }
    checkBytes(victimState(victim), before, "the victim is as it was");
    // Removed as itself; under Wine, which cannot, the link stays.
    const bool removed = platform::removeTree(dirlink);
    check(removed ? platform::pathKind(dirlink) == platform::PathKind::none
                  : platform::pathKind(dirlink) == platform::PathKind::link,
          "a link is removed as itself, or stays");
    checkBytes(victimState(victim), before, "the victim is as it was after the link's removal");

    // A held directory: what is written below it goes into it, whatever its
    // name comes to name (on Windows its name cannot be taken from it).
    const std::string held = join(volume, "held");
    platform::createDirectory(held);
    check(platform::holdDirectory(held), "holdDirectory");
    const bool moved = renameBehindTheRun(held, join(volume, "moved"));
#ifdef _WIN32
    check(!moved, "a held directory cannot be renamed");
#else
    check(moved && ::symlink("../victim", held.c_str()) == 0, "a held directory renamed, a link in its place");
#endif
    check(writeWhole(join(held, "inside"), "held"), "a file below a held directory");
    check(readWhole(join(join(volume, moved ? "moved" : "held"), "inside")) == "held", "it went into the held directory");
    checkBytes(victimState(victim), before, "the victim is as it was after the swap");
    check(!moved || !platform::renamePath(held, join(volume, "gone")), "a held directory whose name was taken stays");
    platform::releaseDirectory(held);

    // The exchange of two names, where the system has one.
    const std::string a = join(volume, "a");
    const std::string b = join(volume, "b");
    platform::createDirectory(a);
    platform::createDirectory(b);
    writeWhole(join(a, "f"), "a");
    const platform::ExchangeResult exchange = platform::exchangePaths(a, b);
    check(exchange != platform::ExchangeResult::failed, "exchangePaths");
    check(exchange != platform::ExchangeResult::exchanged || readWhole(join(b, "f")) == "a", "the names are swapped");

    // What the volume holds goes while the run is confined to it (removing
    // the root itself would let the confinement go): links as themselves,
    // or, under Wine, not at all.
    std::vector<std::string> left;
    check(platform::listDirectory(volume, left), "the volume is listed");
    for (const std::string& name : left) platform::removeTree(join(volume, name));
    checkBytes(victimState(victim), before, "the victim is as it was at the end");
#ifndef _WIN32
    check(platform::removeDirectory(volume) == platform::RemoveResult::removed && platform::removeTree(victim),
          "the volume and the victim go");
#endif
}

// The width of the ink of a unit drawn on the surface at an em of height by
// width pixels; -1 for none.
int inkWidth(gaiji::GlyphCanvas& canvas, int height, int width, char16_t unit) {
    gaiji::selectCanvasHeight(canvas, height, width);
    gaiji::clearCanvas(canvas);
    gaiji::drawCodeUnit(canvas, 4, 4, unit);
    gaiji::CanvasBits bits{};
    gaiji::readCanvas(canvas, bits);
    int left = gaiji::kCanvasSize, right = -1;
    for (int y = 0; y < gaiji::kCanvasSize; ++y) {
        for (int x = 0; x < gaiji::kCanvasSize; ++x) {
            if ((bits[static_cast<std::size_t>(y * gaiji::kCanvasRowBytes + x / 8)] & (0x80 >> (x % 8))) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return right < 0 ? -1 : right - left + 1;
}

// A letter drawn on an em lower than the 16-pixel cell's and as wide is as
// wide as at the cell's height, as the drawn gaiji draw a capital under a
// mark. (GDI takes a whole average character width: taken from the face's
// average at the lower height, itself rounded to a pixel, it was a tenth off
// and drew such a letter a column wider.)
void checkDrawingSurface() {
    gaiji::GlyphCanvas canvas;
    bool opened = gaiji::openCanvas(canvas);
    check(opened, "a face to draw the gaiji with");
    if (!opened) return;
    const int cell = 16;
    bool same = true;
    for (char16_t letter : {u'H', u'O', u'U'}) {
        int wide = inkWidth(canvas, cell, cell, letter);
        for (int height = cell - 1; 4 * height >= 3 * cell; --height) {
            int lower = inkWidth(canvas, height, cell, letter);
            if (lower == wide) continue;
            same = false;
            std::printf("  %c on an em %d high and %d wide inks %d columns, %d high %d\n", char(letter), height, cell,
                        lower, cell, wide);
        }
    }
    gaiji::releaseCanvasHeight(canvas);
    check(same, "an em drawn lower keeps its width");
}

}  // namespace

int main(int argc, char** argv) {
    platform::startProcess(argc, argv);
    if (argc != 2 && argc != 3) {
        std::printf("usage: platform_contract SCRATCH-DIRECTORY [LINKS-DIRECTORY]\n");
        return 2;
    }
    std::string scratch = std::string(argv[1]) + platform::kSeparator + "platform-contract";
    platform::createDirectory(scratch);
    if (!platform::isDirectory(scratch)) {
        std::printf("cannot make %s\n", scratch.c_str());
        return 2;
    }
    checkConversions();
    checkFiles(scratch);
    checkDirectories(scratch);
    checkVolumeCalls(scratch);
    checkSourcePaths(scratch);
#ifdef _WIN32
    if (argc == 3) {
        checkConfinement(argv[2]);
    } else {
        check(false, "the links of the confinement checks (the second argument)");
    }
#else
    const std::string links = argc == 3 ? std::string(argv[2]) : makeLinks(scratch);
    checkConfinement(links);
    if (argc == 2) platform::removeDirectory(links);
#endif
    checkDrawingSurface();
    platform::removeDirectory(scratch);
    check(!platform::isDirectory(scratch), "the scratch directory is left empty");

    std::printf("%d passed, %d failed\n", passed, failed);
    platform::flushConsole();
    return failed == 0 ? 0 : 1;
}
