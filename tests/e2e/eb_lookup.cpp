// eb-lookup [--plain] VOLUME [WORD...]: lists the books of a converted volume
// and, for each word, the hits of a word search in the first book with their
// heading and text, all read through the EB library (UTF-8 output). --plain
// leaves out the <narrow> markers and shows each gaiji the book's map file
// (VOLUME/<book>.map, as the EB readers read it) knows as its characters.
// Exit 3 when a word has no hit.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "book/reader_maps.h"
#include "support/eb_reader.h"

using namespace lexoconv;

namespace {

bool plain = false;
std::map<std::string, std::string> gaijiText;  // "<gaiji=hA122>" -> its characters

void loadMap(const std::string& volume, const std::string& book) {
    std::string name = book;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::ifstream in(volume + "/" + name + ".map", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const book::CharacterMapEntry& entry : book::parseEbMap(bytes)) {
        char marker[16];
        std::snprintf(marker, sizeof marker, "<gaiji=%c%04X>", entry.width == book::GaijiWidth::half ? 'h' : 'z',
                      static_cast<unsigned>(entry.code));
        gaijiText[marker] = book::utf8(entry.text);
    }
}

std::string shown(std::string text) {
    if (!plain) return text;
    for (const char* marker : {"<narrow>", "</narrow>"}) {
        std::size_t at;
        while ((at = text.find(marker)) != std::string::npos) text.erase(at, std::strlen(marker));
    }
    for (const auto& [marker, characters] : gaijiText) {
        std::size_t at;
        while ((at = text.find(marker)) != std::string::npos) text.replace(at, marker.size(), characters);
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
    if (plain && !testsupport::listEbBooks(volume).empty()) loadMap(path, testsupport::listEbBooks(volume)[0].directory);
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
