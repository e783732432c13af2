// eb-lookup [--plain] VOLUME [WORD...]: lists the books of a converted volume
// and, for each word, the hits of a word search in the first book with their
// heading and text, all read through the EB library (UTF-8 output). --plain
// leaves out the <narrow> markers. Exit 3 when a word has no hit.
#include <cstdio>
#include <cstring>
#include <string>

#include "support/eb_reader.h"

namespace {

bool plain = false;

std::string shown(std::string text) {
    if (!plain) return text;
    for (const char* marker : {"<narrow>", "</narrow>"}) {
        std::size_t at;
        while ((at = text.find(marker)) != std::string::npos) text.erase(at, std::strlen(marker));
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
        plain = true;
        ++first;
    }
    if (argc <= first) {
        std::fprintf(stderr, "usage: eb-lookup [--plain] VOLUME [WORD...]\n");
        return 2;
    }
    const char* path = argv[first];
    testsupport::EbVolume volume;
    if (!testsupport::openEbVolume(volume, path)) {
        std::fprintf(stderr, "eb-lookup: %s: %s\n", path, volume.error.c_str());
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
    for (int i = first + 1; i < argc; ++i) {
        std::vector<testsupport::EbHit> hits = testsupport::searchWord(volume, argv[i]);
        std::printf("search %s: %zu hit(s)\n", argv[i], hits.size());
        if (hits.empty()) ++missing;
        int n = 0;
        for (const testsupport::EbHit& hit : hits) {
            std::printf(" %d. %d:%d  %s\n", ++n, hit.text.block, hit.text.offset,
                        shown(testsupport::readHeading(volume, hit.heading)).c_str());
            std::printf("%s\n", shown(testsupport::readText(volume, hit.text)).c_str());
        }
    }
    return missing == 0 ? 0 : 3;
}
