// eb-lookup VOLUME [WORD...]: lists the books of a converted volume and, for
// each word, the hits of a word search in the first book with their heading
// and text, all read through the EB library (UTF-8 output).
#include <cstdio>
#include <string>

#include "support/eb_reader.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: eb-lookup VOLUME [WORD...]\n");
        return 2;
    }
    testsupport::EbVolume volume;
    if (!testsupport::openEbVolume(volume, argv[1])) {
        std::fprintf(stderr, "eb-lookup: %s: %s\n", argv[1], volume.error.c_str());
        return 1;
    }
    for (const testsupport::EbBookInfo& book : testsupport::listEbBooks(volume)) {
        std::printf("book %s: %s\n", book.directory.c_str(), book.title.c_str());
    }
    if (!testsupport::selectEbBook(volume, 0)) {
        std::fprintf(stderr, "eb-lookup: %s\n", volume.error.c_str());
        return 1;
    }
    int missing = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<testsupport::EbHit> hits = testsupport::searchWord(volume, argv[i]);
        std::printf("search %s: %zu hit(s)\n", argv[i], hits.size());
        if (hits.empty()) ++missing;
        int n = 0;
        for (const testsupport::EbHit& hit : hits) {
            std::printf(" %d. %d:%d  %s\n", ++n, hit.text.block, hit.text.offset,
                        testsupport::readHeading(volume, hit.heading).c_str());
            std::printf("%s\n", testsupport::readText(volume, hit.text).c_str());
        }
    }
    return missing == 0 ? 0 : 3;
}
