// Bad discs and bad destinations, end to end through the binary: each row
// prepares a source tree or a destination, runs lexoconv and expects one
// message in the system's style and its exit code. In every row the run must
// not crash (a sanitized binary would end with kSanitizerExitCode), and a run
// that ends with 0 must have written its book whole.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "book/byte_order.h"
#include "run/settings.h"
#include "sample/sample_builder.h"
#include "support/eb_reader.h"
#include "support/eb_volume.h"
#include "support/needs_root.h"
#include "support/run_binary.h"

using namespace lexoconv;

using testsupport::RunResult;
using testsupport::runLexoconv;
using testsupport::sjis;
using testsupport::TempDir;

namespace {

// A tmpfs mounted for one row, unmounted when the row ends. Mounting needs
// root; `skipReason` says why there is no mount (under a plain user the
// needs-root reason scripts/test lets pass).
struct TmpfsMount {
    std::string path;
    bool mounted = false;
    std::string skipReason;

    TmpfsMount(const std::string& where, const std::string& options, unsigned long flags = 0) : path(where) {
        testsupport::makeDirectories(path);
        skipReason = testsupport::needsRoot("mounting a tmpfs");
        if (!skipReason.empty()) return;
        if (::mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) != 0) {
            skipReason = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
            return;
        }
        mounted = true;
    }
    ~TmpfsMount() {
        if (mounted) ::umount2(path.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
};

// Fills the file system holding dir until it refuses another byte.
void fillUp(const std::string& dir) {
    int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> chunk(4096, 'x');
    for (std::size_t size = chunk.size(); size > 0;) {
        if (::write(fd, chunk.data(), size) < 0) size /= 2;
    }
    ::close(fd);
}

// A directory path of exactly `length` bytes below base (components of at
// most 100 bytes), created when `create` is set.
std::string longDirectory(const std::string& base, std::size_t length, bool create) {
    std::string path = base;
    while (path.size() < length) {
        std::size_t left = length - path.size() - 1;  // after the separator
        // Never leave a last component of 0 bytes.
        std::size_t part = left > 100 ? (left - 100 < 2 ? 50 : 100) : left;
        path += "/" + std::string(part, 'd');
    }
    if (create) testsupport::makeDirectories(path);
    return path;
}

// What a row runs and expects.
struct RunCase {
    std::vector<std::string> args;    // options, number, source, destination
    std::string message;              // UTF-8; the output must end with it (Shift_JIS)
    int exitCode = 1;
    std::string skipReason;           // set: the row is skipped with this reason
    std::int64_t fileSizeLimit = -1;  // at least 0: no file the run writes may grow past it
    // A run that ends with 0: checks that the book was written whole.
    std::function<void()> checkWhole;
};

RunCase runCase(std::vector<std::string> args, std::string message, int exitCode = 1) {
    RunCase run;
    run.args = std::move(args);
    run.message = std::move(message);
    run.exitCode = exitCode;
    return run;
}

struct Workspace {
    TempDir dir;
    std::vector<std::unique_ptr<TmpfsMount>> mounts;
    sample::SampleBook book;
    sample::WrittenTree tree;

    std::string sourceDir;  // where writeTree puts the tree; empty: dir/src
    std::string source() const { return sourceDir.empty() ? dir / "src" : sourceDir; }
    std::string dest() const { return dir / "dest"; }
    TmpfsMount& mount(const std::string& where, const std::string& options, unsigned long flags = 0) {
        mounts.push_back(std::make_unique<TmpfsMount>(where, options, flags));
        return *mounts.back();
    }
    // Writes `book` as the source tree (fonts included) and makes dest().
    void writeTree() {
        std::string error;
        ASSERT_TRUE(sample::writeSampleTree(book, source(), tree, error)) << error;
        testsupport::makeDirectories(dest());
    }
};

// A book of `count` plain entries "wordA", "wordB" ... whose bodies carry the
// markers MARKA, MARKB ... and whose keys are WORDA, WORDB ...
sample::SampleBook plainBook(int dictionary, int count, std::size_t bodyBytes = 0) {
    sample::SampleBook book;
    book.dictionary = dictionary;
    for (int i = 0; i < count; ++i) {
        std::string letter(1, static_cast<char>('A' + i % 26));
        if (i >= 26) letter += static_cast<char>('A' + i / 26 % 26);
        sample::SampleEntry entry;
        entry.headword = "word" + letter;
        entry.headingRest = " n.";
        entry.body = "MARK" + letter + " here.";
        if (entry.body.size() < bodyBytes) entry.body += std::string(bodyBytes - entry.body.size(), 'x');
        entry.keys = {{"WORD" + letter, 0}};
        sample::addEntry(book, entry);
    }
    return book;
}

// The same with bodies of letters in no order: their slices do not
// compress to nothing.
sample::SampleBook noisyBook(int dictionary, int count, std::size_t bodyBytes) {
    sample::SampleBook book = plainBook(dictionary, count);
    std::uint32_t state = 1;
    for (sample::BodyPiece& piece : book.body) {
        while (piece.entry.body.size() < bodyBytes) {
            state = state * 1103515245 + 12345;
            piece.entry.body += static_cast<char>('a' + (state >> 16) % 26);
        }
    }
    return book;
}

std::string bookName(int dictionary) {
    char name[16];
    std::snprintf(name, sizeof name, "VODIRI%02d", dictionary);
    return name;
}

// The book as a reader sees it: the EB library loads the volume and the
// book, every entry's first key finds its own text, the gaiji fonts the
// catalog names are there and no work file is left.
void checkBookWhole(const std::string& dest, const sample::SampleBook& book) {
    testsupport::EbVolume volume;
    ASSERT_TRUE(testsupport::openEbVolume(volume, dest)) << volume.error;
    std::vector<testsupport::EbBookInfo> books = testsupport::listEbBooks(volume);
    int index = -1;
    for (std::size_t i = 0; i < books.size(); ++i) {
        std::string upper = books[i].directory;  // the library shows it in lower case
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == bookName(book.dictionary)) index = static_cast<int>(i);
    }
    ASSERT_GE(index, 0) << "the catalog does not name the book";
    ASSERT_TRUE(testsupport::selectEbBook(volume, index)) << volume.error;
    for (const sample::BodyPiece& piece : book.body) {
        if (piece.isRaw || piece.entry.keys.empty()) continue;
        const std::string& key = piece.entry.keys[0].key;
        std::vector<testsupport::EbHit> hits = testsupport::searchWord(volume, key.substr(0, 127));
        ASSERT_FALSE(hits.empty()) << key << ": " << volume.error;
        std::string marker = piece.entry.body.substr(0, piece.entry.body.find(" "));  // narrow text reads as ASCII
        std::string text = testsupport::readText(volume, hits[0].text);
        EXPECT_NE(text.find(marker), std::string::npos) << key << ": " << text;
    }
    std::string gaiji = dest + "/" + bookName(book.dictionary) + "/GAIJI/";
    for (const char* font : {"GAI16H00", "GAI24H00", "GAI30H00", "GAI48H00"}) {
        EXPECT_TRUE(testsupport::fileExists(gaiji + font)) << font;
    }
    EXPECT_FALSE(testsupport::fileExists(dest + "/index.tmp"));
    EXPECT_FALSE(testsupport::fileExists(dest + "/list.tmp"));
}

// A run over w's tree that must end with 0 and a whole book.
RunCase wholeBookCase(Workspace& w, std::vector<std::string> args, const std::string& dest) {
    RunCase run = runCase(std::move(args), "", 0);
    run.message = "100%終了\n";  // the end of the last progress line, the gaiji stage's
    run.checkWhole = [&w, dest] { checkBookWhole(dest, w.book); };
    return run;
}

std::string hex8(std::int64_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// The line that names the source file a message of the run's own form came from.
std::string fileLine(const std::string& path) { return "  ファイル: '" + path + "'\n"; }

std::string brokenRecord(std::int64_t offset, const std::string& path) {
    return "\nエラー: 変換元辞書ファイルの項目が壊れています: " + hex8(offset) + "\n" + fileLine(path);
}
std::string brokenIndex(std::int64_t offset, bool afterProgress, const std::string& path) {
    return std::string(afterProgress ? "\n" : "") + "エラー: 変換元索引ファイルが壊れています: " + hex8(offset) + "\n" +
           fileLine(path);
}

// The system's reasons, as the run shows them after a message about a file.
const char kNoSuchFile[] = "  理由: そのようなファイルやフォルダはありません\n";
const char kNotAFolder[] = "  理由: フォルダではありません (途中の名前がファイルです)\n";
const char kNoSpace[] = "  理由: ディスクの空き容量がありません\n";
const char kTooLarge[] = "  理由: ファイルが大きすぎます\n";

std::string createError(const std::string& nounUtf8, const std::string& path, const std::string& reason) {
    return "エラー: " + nounUtf8 + " '" + path + "' を作成できません\n" + reason;
}
std::string writeError(const std::string& nounUtf8, const std::string& path, const std::string& reason) {
    return "エラー: " + nounUtf8 + " '" + path + "' に書き込めません\n" + reason;
}

const char kCatalogNoun[] = "変換先カタログファイル";

struct Row {
    const char* name;
    std::function<RunCase(Workspace&)> prepare;
};

const Row kRows[] = {
    // The destination directory is never created: the catalog is the first
    // file a run creates there, so its create error ends the run, with why
    // and what to do.
    {"DestinationMissing",
     [](Workspace& w) {
         testsupport::makeDirectories(w.source());
         std::string dest = w.dir / "missing";
         return runCase({"1", w.source(), dest}, createError(kCatalogNoun, dest + "/CATALOGS", kNoSuchFile) +
                                                      "  対処: 変換先フォルダ '" + dest + "/' を先に作ってください\n");
     }},
    {"DestinationIsAFile",
     [](Workspace& w) {
         testsupport::makeDirectories(w.source());
         std::string dest = w.dir / "file";
         testsupport::writeFileBytes(dest, "not a directory");
         return runCase({"1", w.source(), dest}, createError(kCatalogNoun, dest + "/CATALOGS", kNotAFolder) +
                                                      "  対処: 変換先にはフォルダを指定してください\n");
     }},
    // A directory where the lock file goes is none of the program's.
    {"LockFileIsADirectory",
     [](Workspace& w) {
         testsupport::makeDirectories(w.source());
         testsupport::makeDirectories(w.dest() + "/lexoconv.lock");
         return runCase({"1", w.source(), w.dest()},
                        "エラー: 変換先ロックファイル '" + w.dest() + "/lexoconv.lock' は lexoconv が作ったものではないので使えません (確かめて取り除いてください)\n");
     }},
    // Read-only: a directory without write permission, or for root (whom
    // permissions do not stop) a tmpfs mounted read-only. The lock file is
    // the first the run makes, and the message names it.
    {"DestinationReadOnly",
     [](Workspace& w) {
         testsupport::makeDirectories(w.source());
         std::string dest = w.dir / "readonly";
         const std::string reason = geteuid() == 0 ? "  理由: 読み込み専用のファイルシステムです\n"
                                                   : "  理由: アクセスが許可されていません\n";
         RunCase setup = runCase({"1", w.source(), dest},
                                 createError("変換先ロックファイル", dest + "/lexoconv.lock", reason) +
                                     "  対処: 書き込めるフォルダを変換先に指定してください\n");
         if (geteuid() == 0) {
             setup.skipReason = w.mount(dest, "size=64k", MS_RDONLY).skipReason;
         } else {
             testsupport::makeDirectories(dest);
             ::chmod(dest.c_str(), 0555);
         }
         return setup;
     }},
    // A full file system: the first work file cannot be written. The run
    // ends with the write error (never with 0), the volume as it was.
    {"DestinationFullAtTheWorkFiles",
     [](Workspace& w) {
         w.book = plainBook(1, 12, 30000);
         w.writeTree();
         std::string dest = w.dir / "full";
         RunCase setup =
             runCase({"1", w.source(), dest}, writeError("索引用一時ファイル", dest + "/lexoconv-staging/index.tmp", kNoSpace));
         setup.skipReason = w.mount(dest, "size=64k").skipReason;
         if (setup.skipReason.empty()) fillUp(dest);
         return setup;
     }},
    // The same stage refused by a file-size limit of 0 rather than a full
    // file system: no user needs root to see a refused write rolled back.
    {"FileSizeLimitAtTheWorkFiles",
     [](Workspace& w) {
         w.book = plainBook(1, 12, 30000);
         w.writeTree();
         RunCase setup = runCase({"1", w.source(), w.dest()},
                                 writeError("索引用一時ファイル", w.dest() + "/lexoconv-staging/index.tmp", kTooLarge));
         setup.fileSizeLimit = 0;
         return setup;
     }},
    // ---- Source body --------------------------------------------------------------
    // A body file cut inside a record header: zero fill may end a file, but
    // a piece of a header with lengths in it is a record lost, reported with
    // the record's offset.
    {"BodyCutInsideAHeader",
     [](Workspace& w) {
         w.book = plainBook(1, 3);
         w.writeTree();
         std::string body = testsupport::readFileBytes(w.tree.bodyPath);
         testsupport::writeFileBytes(w.tree.bodyPath, body + std::string("\0\x05\0", 3));
         return runCase({"1", w.source(), w.dest()},
                        brokenRecord(static_cast<std::int64_t>(body.size()), w.tree.bodyPath));
     }},
    {"BodyCutInsideAText",
     [](Workspace& w) {
         w.book = plainBook(1, 3);
         w.writeTree();
         std::string body = testsupport::readFileBytes(w.tree.bodyPath);
         testsupport::writeFileBytes(w.tree.bodyPath, body.substr(0, body.size() - 5));
         return runCase({"1", w.source(), w.dest()}, brokenRecord(w.tree.recordOffsets.back(), w.tree.bodyPath));
     }},
    // Negative lengths do not occur on the discs; such a record is broken.
    {"RecordWithANegativeLength",
     [](Workspace& w) {
         w.book = plainBook(1, 3);
         w.writeTree();
         std::string body = testsupport::readFileBytes(w.tree.bodyPath);
         book::putBE16(body.data() + w.tree.recordOffsets[1] + 4, 0xFFF0);
         testsupport::writeFileBytes(w.tree.bodyPath, body);
         return runCase({"1", w.source(), w.dest()}, brokenRecord(w.tree.recordOffsets[1], w.tree.bodyPath));
     }},
    // The two internal limits end with -1 (255).
    {"RecordOverTheBuffer",
     [](Workspace& w) {
         w.book = plainBook(1, 1, 32769 - 8);  // "wordA", " n." and a body: 32769 bytes
         w.writeTree();
         return runCase({"1", w.source(), w.dest()},
                        "\n内部エラー: バッファサイズが足りません。\n" + fileLine(w.tree.bodyPath), -1);
     }},
    {"PositionMapFull",
     [](Workspace& w) {
         w.book = plainBook(1, 1);
         w.writeTree();
         std::string record("\0\x01\0\0\0\0a", 7);
         std::string body;
         for (int i = 0; i < 80000; ++i) body += record;
         testsupport::writeFileBytes(w.tree.bodyPath, body);
         return runCase({"1", w.source(), w.dest()},
                        "\n内部エラー: ファイル位置バッファが足りません\n" + fileLine(w.tree.bodyPath), -1);
     }},

    // ---- Source index -------------------------------------------------------------
    // A header or directory pointing past the end of the file, or an entry
    // cut short, is a damaged index (offset of the field or entry at fault);
    // the conversion would give a book that cannot be searched.
    {"IndexHeaderPastTheEnd",
     [](Workspace& w) {
         w.book = plainBook(1, 3);
         w.writeTree();
         std::string index = testsupport::readFileBytes(w.tree.indexPath);
         index[12] = 0x7F;
         testsupport::writeFileBytes(w.tree.indexPath, index);
         return runCase({"1", w.source(), w.dest()}, brokenIndex(12, false, w.tree.indexPath));
     }},
    {"IndexDirectoryPastTheEnd",
     [](Workspace& w) {
         w.book = plainBook(1, 3);
         w.writeTree();
         std::string index = testsupport::readFileBytes(w.tree.indexPath);
         index[2048 + 13] = 0x40;  // the stream block of the directory in block 1
         testsupport::writeFileBytes(w.tree.indexPath, index);
         return runCase({"1", w.source(), w.dest()}, brokenIndex(2048 + 12, false, w.tree.indexPath));
     }},
    {"IndexEntryCutShort",
     [](Workspace& w) {
         w.book = plainBook(1, 1);
         w.book.padIndex = false;
         w.writeTree();
         std::string index = testsupport::readFileBytes(w.tree.indexPath);
         testsupport::writeFileBytes(w.tree.indexPath, index.substr(0, index.size() - 3));
         return runCase({"1", w.source(), w.dest()}, brokenIndex(2 * 2048, true, w.tree.indexPath));
     }},
    // A key of 200 ASCII characters is 400 bytes of JIS, more than a leaf
    // entry's length byte can say: it is cut to 127 whole characters, and the
    // book is whole and finds the entry by them.
    {"KeyOf200AsciiCharacters",
     [](Workspace& w) {
         w.book = plainBook(1, 2);
         w.book.body[1].entry.keys = {{"WORDB" + std::string(195, 'Z'), 0}};
         w.writeTree();
         return wholeBookCase(w, {"1", w.source(), w.dest()}, w.dest());
     }},

    // ---- Catalog --------------------------------------------------------------------
    // A count above the entries the file holds (5 for a file of 2) is a
    // catalog cut short: the books it no longer holds would drop out of it
    // unseen, so it is refused (the message suggests -C) and left as it is.
    {"CatalogCountOverItsEntries",
     [](Workspace& w) {
         w.book = plainBook(1, 2);
         w.writeTree();
         std::string catalog(16 + 2 * 164, '\0');
         book::putBE16(catalog.data(), 5);
         book::putBE16(catalog.data() + 2, 1);
         for (int k = 0; k < 2; ++k) {
             std::size_t entry = 16 + static_cast<std::size_t>(k) * 164;
             catalog[entry] = '\x80';
             catalog.replace(entry + 82, 8, bookName(2 + k));
             book::putBE16(catalog.data() + entry + 94, 1);
         }
         testsupport::writeFileBytes(w.dest() + "/CATALOGS", catalog);
         return runCase({"1", w.source(), w.dest()},
                        "エラー: 変換先カタログファイル '" + w.dest() + "/CATALOGS' が壊れています (-C で新しく作り直せます)\n");
     }},

    // ---- Source fonts -----------------------------------------------------------------
    // A font that does not hold the glyphs its header counts is refused before
    // anything of its output is written (rather than padding glyphs with
    // zeros); a missing font is an open error, as for every source file.
    {"SourceFontShorterThanItsCount",
     [](Workspace& w) {
         w.book = plainBook(1, 2);
         w.writeTree();
         std::string path = w.source() + "/FONTDATA/GAI12X24.FNT";
         std::string font = testsupport::readFileBytes(path);
         testsupport::writeFileBytes(path, font.substr(0, font.size() / 2));
         return runCase({"1", w.source(), w.dest()}, "エラー: 変換元外字ファイル '" + path + "' が途中で切れています\n");
     }},
    {"SourceFontMissing",
     [](Workspace& w) {
         w.book = plainBook(1, 2);
         w.writeTree();
         std::string path = w.source() + "/FONTDATA/GAI15X30.FNT";
         std::filesystem::remove(path);
         return runCase({"1", w.source(), w.dest()},
                        "\nエラー: 変換元外字ファイル '" + path + "' を開けません\n" + kNoSuchFile);
     }},

    // ---- Destination, with a source tree ------------------------------------------------
    // The catalog and the work files fit, HONMON does not: the write error of
    // the book body ends the run.
    {"DestinationFullAtTheBody",
     [](Workspace& w) {
         w.book = plainBook(1, 12, 30000);
         w.writeTree();
         std::string dest = w.dir / "full";
         RunCase run = runCase({"1", w.source(), dest},
                               writeError("変換先本文ファイル", dest + "/lexoconv-staging/VODIRI01/DATA/HONMON", kNoSpace));
         run.skipReason = w.mount(dest, "size=96k").skipReason;
         return run;
     }},
    // The same with a file-size limit in place of the full file system: the
    // work files (a block or two each) fit in 64 KiB, the body of 360 KB
    // does not.
    {"FileSizeLimitAtTheBody",
     [](Workspace& w) {
         w.book = plainBook(1, 12, 30000);
         w.writeTree();
         RunCase run = runCase({"1", w.source(), w.dest()},
                               writeError("変換先本文ファイル", w.dest() + "/lexoconv-staging/VODIRI01/DATA/HONMON", kTooLarge));
         run.fileSizeLimit = 64 * 1024;
         return run;
     }},
    // The same for the compressed book (-z): a write of its work file or of
    // the .ebz that fails is the .ebz's write error.
    {"DestinationFullAtTheCompressedBody",
     [](Workspace& w) {
         w.book = noisyBook(1, 12, 30000);
         w.writeTree();
         std::string dest = w.dir / "full";
         RunCase run = runCase({"-z", "1", w.source(), dest},
                               writeError("変換先本文ファイル", dest + "/lexoconv-staging/VODIRI01/DATA/HONMON.ebz",
                                          kNoSpace));
         run.skipReason = w.mount(dest, "size=96k").skipReason;
         return run;
     }},
    {"FileSizeLimitAtTheCompressedBody",
     [](Workspace& w) {
         w.book = noisyBook(1, 12, 30000);
         w.writeTree();
         RunCase run = runCase({"-z", "1", w.source(), w.dest()},
                               writeError("変換先本文ファイル", w.dest() + "/lexoconv-staging/VODIRI01/DATA/HONMON.ebz",
                                          kTooLarge));
         run.fileSizeLimit = 64 * 1024;
         return run;
     }},
    // Paths of any length are taken whole: a source and a destination of
    // 300 bytes each convert as usual.
    {"PathsOf300Bytes",
     [](Workspace& w) {
         w.book = plainBook(1, 3);
         w.sourceDir = longDirectory(w.dir / "s", 300, true);
         w.writeTree();
         std::string dest = longDirectory(w.dir / "d", 300, true);
         return wholeBookCase(w, {"1", w.source(), dest}, dest);
     }},
    // A destination of 4080 bytes: the paths of the book's files are beyond
    // what the system takes as one path (4095 bytes), but the run reaches
    // every name below the destination from its directory's handle, so the
    // book is made. (Looked at, and removed, from inside the destination:
    // the EB library takes no such path either.)
    {"DestinationPathOf4080Bytes",
     [](Workspace& w) {
         w.book = plainBook(1, 3);
         w.writeTree();
         std::string dest = longDirectory(w.dir.path, 4080, true);
         RunCase run = wholeBookCase(w, {"1", w.source(), dest}, dest);
         run.checkWhole = [dest] {
             const std::filesystem::path back = std::filesystem::current_path();
             ASSERT_EQ(::chdir(dest.c_str()), 0);
             EXPECT_EQ(testsupport::readFileBytes("CATALOGS").substr(16 + 82, 8), bookName(1));
             EXPECT_GT(testsupport::readFileBytes(bookName(1) + "/DATA/HONMON").size(), 2048u);
             EXPECT_TRUE(testsupport::fileExists(bookName(1) + "/GAIJI/GAI48H00"));
             EXPECT_FALSE(testsupport::fileExists("lexoconv-commit"));
             std::filesystem::remove_all(bookName(1));
             std::filesystem::current_path(back);
         };
         return run;
     }},
    {"SourcePathOf5000Bytes",
     [](Workspace& w) {
         std::string source = longDirectory(w.dir.path, 5000, false);
         testsupport::makeDirectories(w.dest());
         return runCase({"1", source, w.dest()},
                        "エラー: 変換元フォルダ '" + source + "/' を開けません\n  理由: 名前が長すぎます\n");
     }},
    {"DestinationPathOf5000Bytes",
     [](Workspace& w) {
         testsupport::makeDirectories(w.source());
         std::string dest = longDirectory(w.dir.path, 5000, false);
         return runCase({"1", w.source(), dest},
                        createError(kCatalogNoun, dest + "/CATALOGS", "  理由: 名前が長すぎます\n"));
     }},
};

// Rows show as their names in test listings.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class BadInput : public testing::TestWithParam<Row> {};

TEST_P(BadInput, EndsWithItsMessageAndExitCode) {
    Workspace workspace;
    RunCase setup = GetParam().prepare(workspace);
    if (HasFatalFailure()) return;
    if (!setup.skipReason.empty()) GTEST_SKIP() << setup.skipReason;

    // A run that fails leaves the volume as it found it: no catalog entry, no
    // staged files.
    const std::string dest = setup.args.back();
    const std::string catalogBefore = testsupport::readFileBytes(dest + "/CATALOGS");
    testsupport::RunResult run = setup.fileSizeLimit >= 0
                                     ? testsupport::runLexoconvWithFileSizeLimit(setup.args, setup.fileSizeLimit)
                                     : runLexoconv(setup.args);
    ASSERT_NE(run.exitCode, testsupport::kSanitizerExitCode) << "sanitizer report\n" << run.output;
    if (run.exitCode != 0) {
        auto exists = [](const std::string& path) {
            std::error_code tooLong;
            return std::filesystem::exists(path, tooLong);
        };
        EXPECT_EQ(testsupport::readFileBytes(dest + "/CATALOGS"), catalogBefore);
        EXPECT_FALSE(exists(dest + "/lexoconv-staging"));
        EXPECT_FALSE(exists(dest + "/lexoconv-commit"));
    }
    EXPECT_EQ(run.exitCode, setup.exitCode & 0xFF) << run.output;
    std::string expected = sjis(setup.message);
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected);
    if (run.exitCode == 0) {
        ASSERT_TRUE(setup.checkWhole) << "a row that ends with 0 must say how its book is checked";
        setup.checkWhole();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });


// ---- Files of any size ------------------------------------------------------------------

// A 1 TiB file (sparse: a damaged disc or a bad copy gives one) in place of
// each kind of file the run reads (grown from the file it was, zeros after
// it): the run is bounded by the format, never by the file. It ends with
// that file's own error, or reads no more than the file's header counts; under an address-space limit (but in the
// sanitized build, whose runtime reserves far more) a reserve or a copy
// sized from the file's length would fail the row instead of the machine.
// In a set the book is left out and the others go in.
TEST(HugeFiles, EndWithTheirErrorOrAreReadAsFarAsTheyCount) {
    constexpr std::int64_t kTebibyte = std::int64_t{1} << 40;
    struct Case {
        const char* name;
        int dictionary;
        std::function<std::string(Workspace&)> file;  // the path made huge
        int exitCode;
        std::function<std::string(const std::string&)> message;  // UTF-8, in the output
    };
    auto font = [](const char* name) {
        return [name](Workspace& w) { return w.source() + "/FONTDATA/" + name; };
    };
    const Case cases[] = {
        {"the body file", 1, [](Workspace& w) { return w.tree.bodyPath; }, 1,
         [](const std::string& path) { return "内部エラー: 変換元辞書ファイルが大きすぎます\n" + fileLine(path); }},
        {"the source index", 1, [](Workspace& w) { return w.tree.indexPath; }, 1,
         [](const std::string& path) { return "内部エラー: 変換元索引ファイルが大きすぎます\n" + fileLine(path); }},
        {"a half-width font (read as far as its header counts)", 1, font("GAI08X16.FNT"), 0,
         [](const std::string&) { return "100%終了\n"; }},
        {"a character font", 24, font("CHR16X16.fnt"), 1,
         [](const std::string& path) { return "エラー: 変換元外字ファイル '" + path + "' の大きさが正しくありません\n"; }},
        {"a full-width font (copied as far as its header counts)", 36, font("GAI16X16.FNT"), 0,
         [](const std::string&) { return "100%終了\n"; }},
        {"the catalog", 1, [](Workspace& w) { return w.dest() + "/CATALOGS"; }, 1,
         [](const std::string& path) {
             return "エラー: 変換先カタログファイル '" + path + "' が壊れています (-C で新しく作り直せます)\n";
         }},
        {"the book's map in the volume", 1, [](Workspace& w) { return w.dest() + "/VODIRI01.map"; }, 0,
         [](const std::string& path) {
             return "注意: 変換先外字対応表ファイル '" + path + "' は lexoconv が書いたものではないので、そのままにします\n";
         }},
    };
    auto run = [](const std::vector<std::string>& args) {
#ifdef __SANITIZE_ADDRESS__
        return runLexoconv(args);
#else
        return testsupport::runLexoconvWithAddressSpaceLimit(args, std::int64_t{4} << 30);
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.book = plainBook(c.dictionary, 3);
        w.writeTree();
        const std::string huge = c.file(w);
        std::ofstream(huge, std::ios::app).close();
        std::filesystem::resize_file(huge, kTebibyte);
        const RunResult result = run({std::to_string(c.dictionary), w.source(), w.dest()});
        std::filesystem::remove(huge);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(sjis(c.message(huge))), std::string::npos) << result.output;
        // The header and its three glyphs, to the end of their 1024-byte unit.
        if (c.exitCode == 0 && c.dictionary == 36) {
            EXPECT_EQ(std::filesystem::file_size(w.dest() + "/VODIRI36/GAIJI/GAI16F00"), 3072u);
        }
        if (c.exitCode != 0) {
            EXPECT_FALSE(std::filesystem::exists(w.dest() + "/VODIRI01"));
        }
    }

    // A set: the book whose body is huge is left out, the other goes in.
    Workspace w;
    std::vector<sample::WrittenTree> written;
    std::string error;
    ASSERT_TRUE(sample::writeSampleDisc({plainBook(1, 3), plainBook(36, 3)}, w.source(), written, error)) << error;
    testsupport::makeDirectories(w.dest());
    std::filesystem::resize_file(written[1].bodyPath, kTebibyte);
    const RunResult set = run({"all", w.source(), w.dest()});
    std::filesystem::remove(written[1].bodyPath);
    EXPECT_EQ(set.exitCode, 1) << set.output;
    EXPECT_NE(set.output.find(sjis("内部エラー: 変換元辞書ファイルが大きすぎます\n")), std::string::npos) << set.output;
    EXPECT_EQ(testsupport::readFileBytes(w.dest() + "/CATALOGS").substr(16 + 82, 8), bookName(1));
    EXPECT_FALSE(std::filesystem::exists(w.dest() + "/VODIRI36"));
}

// Dictionary 24 gets half-width fonts only where the disc has them; a font
// that is there but cannot be opened is that font's error, never taken for
// one that is not there (the book would lose its fonts in silence).
TEST(HalfwidthFontsOfTheCharacterFontBook, AFontThatCannotBeOpenedIsItsError) {
    Workspace w;
    w.book = plainBook(24, 3);
    w.writeTree();
    const std::string font = w.source() + "/FONTDATA/GAI08X16.FNT";
    const testsupport::FaultedRun run =
        testsupport::runLexoconvWithFaults({"24", w.source(), w.dest()}, "open:GAI08X16.FNT:1:EACCES");
    ASSERT_TRUE(run.fired);
    EXPECT_EQ(run.run.exitCode, 1) << run.run.output;
    EXPECT_NE(run.run.output.find(sjis("エラー: 変換元外字ファイル '" + font +
                                       "' を開けません\n  理由: アクセスが許可されていません\n")),
              std::string::npos)
        << run.run.output;
    EXPECT_FALSE(std::filesystem::exists(w.dest() + "/VODIRI24"));
}

}  // namespace
