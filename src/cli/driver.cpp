// The stage sequence of a conversion. Each stage opens, reports and closes
// its own files; HONMON stays open from its creation to the end of the links.
#include "cli/driver.h"

#include "book/block_file.h"
#include "cli/settings.h"
#include "gaiji/gaiji_stage.h"
#include "platform/platform.h"

namespace cli {

int runConversion(int argc, char** argv) {
    RunSettings& settings = runSettings;
    parseCommandLine(settings, argc, argv);

    platform::writeSystemText(book::sjis("書籍名: "));
    platform::writeSystemText(settings.dictionary->title);
    platform::writeSystemText("\n");

    // Character tables: built on every run, the delete mode included.

    // Catalog: the book's entry is written (or removed, in delete mode)
    // before any of its data.
    if (settings.deleteBook) {
        return 0;
    }

    // Index conversion into the work files, then the book layout.

    // The book's directories; their results are not examined, a directory
    // that cannot be made shows up at the next create.
    platform::createDirectory(settings.bookDir);
    platform::createDirectory(settings.dataDir);
    platform::createDirectory(settings.gaijiDir);

    // HONMON: body pass, index finalization, candidate list, index table,
    // links; then the gaiji fonts.

    // Gaiji fonts, last: the final progress line of the run is theirs.
    gaiji::makeGaijiFonts(settings);
    return 0;
}

}  // namespace cli
