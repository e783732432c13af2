// The run: the stage sequence of each book's conversion, or the deletion of
// books, inside the volume's lock. The stages write into the staging
// directory, and the volume sees the books only at the commit
// (book/volume.h), one for the whole run. Each stage opens, reports and
// closes its own files; HONMON stays open from its creation to the end of
// the links.
//
// A set of books ("all" or a list) is converted book after book into the one
// staging directory. A book that fails (a reporter's book::RunFailure, caught
// at the book's boundary) is left out: its link sort is joined, its staged
// files go, the catalog in memory is what it was before it, and the run goes
// on with the next. What concerns the run rather than a book (the arguments,
// the volume's lock, its catalog, the staging directory, the commit) ends it.
// While a book converts, the next one's source index is read on a thread of
// its own (index/index_read_ahead.h); what that shows waits for its book's
// turn.
//
// Every end goes through one door: a reporter's RunFailure unwinds through
// the scopes that own what the run started (files, the body pass's threads,
// the link sort, the read-ahead, the staging directory), each undoing its
// part, and main turns it into the exit code.
#include "cli/driver.h"

#include <string>
#include <vector>

#include "body/body_pass.h"
#include "body/links.h"
#include "book/block_file.h"
#include "book/catalog.h"
#include "book/layout.h"
#include "book/reporters.h"
#include "book/volume.h"
#include "cli/command_line.h"
#include "gaiji/gaiji_stage.h"
#include "gaiji/gaiji_unicode.h"
#include "platform/platform.h"
#include "run/settings.h"
#include "source/source_image.h"
#include "index/index_conversion.h"
#include "index/index_finalization.h"
#include "index/index_read_ahead.h"

namespace lexoconv::cli {

namespace {

// The book's tables, filled by one stage each and handed to the stages that
// read them. In static storage: their zero pages cost nothing until a stage
// touches them (the link table's 3 MB only under -l).
book::BookLayout layout;
body::PositionMap positionMap;
body::LinkTable linkTable;

void printTitle(const run::DictionaryInfo& dictionary) {
    platform::writeSystemText(book::sjis("書籍名: "));
    platform::writeSystemText(dictionary.title);
    platform::writeSystemText("\n");
}

// One book's conversion into the staging directory: its entry added to the
// catalog in memory, its directory, HONMON, gaiji fonts and map staged. Ends
// through a reporter when the book cannot be made.
void convertBook(const book::Volume& volume, book::Catalog& catalog, const run::RunSettings& settings,
                 index::ReadIndex& readIndex) {
    layout = {};
    body::clearLinkTable(linkTable);
    const run::GaijiFonts fonts = gaiji::bookGaijiFonts(settings);
    if (!book::addBook(catalog, settings, fonts)) {
        book::reportWriteError(book::FileRole::catalog, book::catalogPath(volume));
    }
    const run::BookFiles files = book::stageBook(volume, settings.bookName);

    // Index conversion into the work files, then the book layout.
    index::IndexCounts indexCounts = index::convertIndex(files, readIndex);
    book::computeBookLayout(layout, indexCounts.leafPageCount, indexCounts.listBlockCount);

    // The book's directories; their results are not examined, a directory
    // that cannot be made shows up at the next create.
    platform::createDirectory(files.bookDir);
    platform::createDirectory(files.dataDir);
    platform::createDirectory(files.gaijiDir);

    // HONMON: body pass, index finalization, candidate list, index table,
    // links; then the gaiji fonts. The link sort reads the link table while
    // the index is finished; it is joined however the book ends.
    body::LinkSortAhead linkSort;
    book::OutputFile honmon;
    book::createBookOutput(honmon, book::FileRole::bookBody, files.dataDir + platform::kSeparator + "HONMON", settings);
    book::InputFile sourceBody;
    const std::string sourcePath = run::sourceDataPath(settings);
    book::openInput(sourceBody, book::FileRole::sourceBody, sourcePath);
    body::runBodyPass(sourceBody, honmon, settings, layout, positionMap, linkTable);
    // A book without text (an empty or a wrong file) is no book.
    if (positionMap.mappedCount == 0) book::reportEmptySource(book::FileRole::sourceBody, sourcePath);
    if (settings.makeLinks) body::startSortingLinkTargets(linkSort, linkTable);
    index::finalizeIndex(honmon, layout, positionMap, files);
    index::copyCandidateList(honmon, layout, files);
    book::writeIndexTable(honmon, settings.dictionary->bookType, layout);
    // The command line keeps -l for dictionary 37 only.
    if (settings.makeLinks) body::resolveLinks(honmon, linkTable, &linkSort);
    book::closeOutput(honmon);

    // Gaiji fonts, last: the final progress line of the book is theirs.
    gaiji::makeGaijiFonts(settings, fonts, files.gaijiDir);

    // The readers' map of the book's gaiji goes with it.
    const auto map = gaiji::characterMap(settings.dictionary->number, settings.boldGaiji);
    book::stageReaderMap(volume, settings.bookName, map);
}

// "<number> <title>" of each book, joined by "、".
std::string bookList(const std::vector<const run::DictionaryInfo*>& books) {
    std::string list;
    for (const run::DictionaryInfo* book : books) {
        if (!list.empty()) list += book::sjis("、");
        list += std::to_string(book->number) + " " + book->title;
    }
    return list;
}

// The last line of a set's conversion.
void printConversionSummary(std::size_t total, const std::vector<const run::DictionaryInfo*>& failed) {
    const std::string converted = std::to_string(total - failed.size());
    if (failed.empty()) {
        platform::writeSystemText(converted + book::sjis(" 冊の辞書を変換しました\n"));
        return;
    }
    platform::writeSystemText(std::to_string(total) + book::sjis(" 冊中 ") + converted +
                              book::sjis(" 冊の辞書を変換しました (変換できなかった辞書: ") + bookList(failed) +
                              ")\n");
}

// The source directory must be one, and hold a dictionary; when it holds
// none but the folder above it or one below does, the user named the wrong
// folder of the disc, and the message says which to name. (A source that
// holds some files of a dictionary but not its body file is left to the
// stages, whose open errors name the file.)
void checkSourceDir(const CommandLine& line) {
    const std::string& sourceDir = line.typed.sourceDir;
    if (!platform::isDirectory(sourceDir)) book::reportOpenError(book::FileRole::sourceDir, sourceDir);
    if (!run::dictionariesOnDisc(sourceDir).empty()) return;
    const run::DiscNearby nearby = run::discNear(sourceDir);
    if (nearby.path.empty() && line.selection != Selection::all) return;
    book::Advice advice;
    if (!nearby.path.empty()) {
        advice = {nearby.above ? book::Hint::discTopFolder : book::Hint::dictionariesBelow, nearby.path};
    }
    book::reportNoDictionaries(book::FileRole::sourceDir, sourceDir, advice);
}

// Converts the books into the volume, one commit for all; returns the exit
// code, the most severe of the failed books' (0 when none failed).
int convertBooks(const CommandLine& line) {
    const run::RunSettings& typed = line.typed;
    const source::SourceName source = source::openSourceTree(typed.sourceDir);
    if (source.role == book::FileRole::sourceDir) checkSourceDir(line);
    const std::vector<const run::DictionaryInfo*> books =
        line.selection == Selection::all ? run::dictionariesOnDisc(typed.sourceDir) : line.dictionaries;
    if (books.empty()) book::reportNoDictionaries(source.role, source.path);

    // The first title stands before anything the volume says (its wait for
    // another run), as a single book's always has.
    printTitle(*books.front());
    book::Volume volume;
    (void)book::openVolume(volume, typed.destDir, false);
    book::Catalog catalog;
    if (!typed.newCatalog) catalog = book::loadCatalog(book::catalogPath(volume));
    book::Staging staging;
    book::beginStaging(staging, volume);

    std::vector<run::RunSettings> bookRuns;
    for (const run::DictionaryInfo* dictionary : books) bookRuns.push_back(bookSettings(typed, *dictionary));
    int exitCode = 0;
    std::vector<const run::DictionaryInfo*> failed;
    index::IndexReadAhead ahead(bookRuns);
    for (std::size_t k = 0; k < books.size(); ++k) {
        const run::DictionaryInfo* dictionary = books[k];
        if (k > 0) printTitle(*dictionary);
        const run::RunSettings& settings = bookRuns[k];
        index::ReadIndex& read = index::takeReadIndex(ahead, k);
        const book::Catalog before = catalog;
        const int code = book::exitCodeOf([&] {
            convertBook(volume, catalog, settings, read);
            return 0;
        });
        if (code == 0) continue;
        // The book's scopes closed its files and joined its threads on the
        // way out; what it staged goes, the others' stays.
        book::dropStagedBook(volume, settings.bookName);
        catalog = before;
        failed.push_back(dictionary);
        exitCode = book::severerExitCode(exitCode, code);
    }
    // Without a book there is nothing to commit: the staging goes as the
    // run ends. A commit that fails ends the run with its line, no summary.
    if (failed.size() < books.size()) {
        const int commitCode = book::exitCodeOf([&] {
            book::commitBooks(staging, volume, catalog);
            return 0;
        });
        if (commitCode != 0) return book::severerExitCode(exitCode, commitCode);
    }
    if (line.selection != Selection::one) printConversionSummary(books.size(), failed);
    return exitCode;
}

// Delete mode: one book as named, or of a set those the volume holds (for
// "all" every book of the table it holds), in one commit.
int removeBooks(const CommandLine& line) {
    const bool set = line.selection != Selection::one;
    if (!set) printTitle(*line.dictionaries.front());
    std::vector<std::string> names;
    book::Volume volume;
    if (book::openVolume(volume, line.typed.destDir, true)) {
        const book::Catalog catalog = book::loadCatalog(book::catalogPath(volume));
        std::vector<const run::DictionaryInfo*> named = line.dictionaries;
        if (line.selection == Selection::all) {
            for (const run::DictionaryInfo& dictionary : run::kDictionaryTable) named.push_back(&dictionary);
        }
        for (const run::DictionaryInfo* dictionary : named) {
            const std::string name = bookSettings(line.typed, *dictionary).bookName;
            if (set && !book::holdsBook(volume, catalog, name)) continue;
            if (set) printTitle(*dictionary);
            names.push_back(name);
        }
        book::deleteBooks(volume, catalog, names);
    }
    if (set) platform::writeSystemText(std::to_string(names.size()) + book::sjis(" 冊の辞書を削除しました\n"));
    return 0;
}

}  // namespace

int runConversion(int argc, char** argv) {
    CommandLine line;
    parseCommandLine(line, argc, argv);
    switch (line.request) {
        case Request::usage: printUsage(); return 0;
        case Request::version: printVersion(); return 0;
        case Request::list: printDictionaryList(); return 0;
        case Request::books: break;
    }
    return line.typed.deleteBook ? removeBooks(line) : convertBooks(line);
}

}  // namespace lexoconv::cli
