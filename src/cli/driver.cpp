// The stage sequence of a conversion, or the deletion of a book, inside the
// volume's lock: the stages write into the staging directory, and the
// volume sees the book only at the commit (book/volume.h). Each stage opens,
// reports and closes its own files; HONMON stays open from its creation to
// the end of the links.
#include "cli/driver.h"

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
#include "index/index_conversion.h"
#include "index/index_finalization.h"

namespace lexoconv::cli {

namespace {

// The run's tables, filled by one stage each and handed to the stages that
// read them. In static storage: their zero pages cost nothing until a stage
// touches them (the link table's 3 MB only under -l).
run::RunSettings settings;
book::BookLayout layout;
body::PositionMap positionMap;
body::LinkTable linkTable;

}  // namespace

int runConversion(int argc, char** argv) {
    parseCommandLine(settings, argc, argv);

    platform::writeSystemText(book::sjis("書籍名: "));
    platform::writeSystemText(settings.dictionary->title);
    platform::writeSystemText("\n");

    // The volume, locked for the run, and its catalog: the book's entry is
    // added (or, in delete mode, removed) in memory; the volume sees the
    // new catalog only with the finished book.
    book::Volume volume;
    if (!book::openVolume(volume, settings.destDir, settings.deleteBook)) return 0;
    book::Catalog catalog;
    if (!settings.newCatalog) catalog = book::loadCatalog(book::catalogPath(volume));
    if (settings.deleteBook) {
        book::deleteBook(volume, catalog, settings.bookName);
        return 0;
    }
    const run::GaijiFonts fonts = gaiji::bookGaijiFonts(settings);
    if (!book::addBook(catalog, settings, fonts)) {
        book::reportWriteError(book::FileRole::catalog, book::catalogPath(volume));
    }
    const run::BookFiles files = book::stageBook(volume, settings.bookName);

    // Index conversion into the work files, then the book layout.
    index::IndexCounts indexCounts = index::convertIndex(settings, files);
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

    // Gaiji fonts, last: the final progress line of the run is theirs.
    gaiji::makeGaijiFonts(settings, fonts, files.gaijiDir);

    // The readers' map of the book's gaiji goes with it.
    const auto map = gaiji::characterMap(settings.dictionary->number, settings.boldGaiji);
    book::stageReaderMap(volume, settings.bookName, map);
    book::commitBook(volume, catalog);
    return 0;
}

}  // namespace lexoconv::cli