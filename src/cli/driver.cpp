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
// its own (IndexReadAhead); what that shows waits for its book's turn.
#include "cli/driver.h"

#include <string>
#include <system_error>
#include <thread>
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
    // links; then the gaiji fonts.
    book::OutputFile honmon;
    book::createOutput(honmon, book::FileRole::bookBody, files.dataDir + platform::kSeparator + "HONMON");
    book::InputFile sourceBody;
    const std::string sourcePath = run::sourceDataPath(settings);
    book::openInput(sourceBody, book::FileRole::sourceBody, sourcePath);
    body::runBodyPass(sourceBody, honmon, settings, layout, positionMap, linkTable);
    // A book without text (an empty or a wrong file) is no book.
    if (positionMap.mappedCount == 0) book::reportEmptySource(book::FileRole::sourceBody, sourcePath);
    if (settings.makeLinks) body::startSortingLinkTargets(linkTable);
    index::finalizeIndex(honmon, layout, positionMap, files);
    index::copyCandidateList(honmon, layout, files);
    book::writeIndexTable(honmon, settings.dictionary->bookType, layout);
    // The command line keeps -l for dictionary 37 only.
    if (settings.makeLinks) body::resolveLinks(honmon, linkTable);
    book::closeOutput(honmon);

    // Gaiji fonts, last: the final progress line of the book is theirs.
    gaiji::makeGaijiFonts(settings, fonts, files.gaijiDir);

    // The readers' map of the book's gaiji goes with it.
    const auto map = gaiji::characterMap(settings.dictionary->number, settings.boldGaiji);
    book::stageReaderMap(volume, settings.bookName, map);
}

// The source index of the next book, read on a thread of its own while the
// book before it converts (the reading is about a fifth of a book's time,
// and its thread has a processor to itself beside the body pass's). The
// thread is joined when its book's turn comes, or however the run ends. The
// books take the two reads in turn, each keeping its room for the book two
// places on: held entries freed and allocated anew by two threads for every
// book left the process several megabytes more resident.
struct IndexReadAhead {
    std::thread thread;
    index::ReadIndex reads[2];
    ~IndexReadAhead() {
        if (thread.joinable()) thread.join();
    }
};

// Begins reading a book's source index into read; without a thread for it,
// the book reads it in its own turn.
void readIndexAhead(IndexReadAhead& ahead, index::ReadIndex& read, const run::RunSettings& settings) {
    try {
        ahead.thread = std::thread([&read, &settings] { index::readIndex(read, settings); });
    } catch (const std::system_error&) {
    }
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

// Converts the books into the volume, one commit for all; returns the exit
// code, the most severe of the failed books' (0 when none failed).
int convertBooks(const CommandLine& line) {
    const run::RunSettings& typed = line.typed;
    const source::SourceName source = source::openSourceTree(typed.sourceDir);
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
    book::beginStaging(volume);

    std::vector<run::RunSettings> bookRuns;
    for (const run::DictionaryInfo* dictionary : books) bookRuns.push_back(bookSettings(typed, *dictionary));
    int exitCode = 0;
    std::vector<const run::DictionaryInfo*> failed;
    IndexReadAhead ahead;
    for (std::size_t k = 0; k < books.size(); ++k) {
        const run::DictionaryInfo* dictionary = books[k];
        if (k > 0) printTitle(*dictionary);
        const run::RunSettings& settings = bookRuns[k];
        index::ReadIndex& read = ahead.reads[k % 2];
        if (ahead.thread.joinable()) {
            ahead.thread.join();
        } else {
            index::readIndex(read, settings);
        }
        read.keepRoom = k + 2 < books.size();
        if (k + 1 < books.size()) readIndexAhead(ahead, ahead.reads[(k + 1) % 2], bookRuns[k + 1]);
        const book::Catalog before = catalog;
        const int code = book::exitCodeOf([&] {
            convertBook(volume, catalog, settings, read);
            return 0;
        });
        if (code == 0) continue;
        // What the book's exit would have done, for the book alone; its
        // files were closed and the body pass's threads joined on the way.
        body::stopSortingLinkTargets();
        book::dropStagedBook(volume, settings.bookName);
        catalog = before;
        failed.push_back(dictionary);
        exitCode = book::severerExitCode(exitCode, code);
    }
    // Without a book there is nothing to commit: the failed run's exit
    // takes the staging directory away. A commit that fails ends the run
    // with its line, no summary.
    if (failed.size() < books.size()) {
        const int commitCode = book::exitCodeOf([&] {
            book::commitBooks(volume, catalog);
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
    return line.typed.deleteBook ? removeBooks(line) : convertBooks(line);
}

}  // namespace lexoconv::cli
