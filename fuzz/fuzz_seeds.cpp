// Writes the seed corpora of the fuzz targets, one directory per target
// below the directory given: small well-formed inputs made by the program's
// own writers, and a few damaged variants of them.
//   lexoconv-fuzz-seeds DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "book/catalog.h"
#include "fuzz_support.h"

namespace {

std::string root;

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(root + "/" + target);
    fuzz::writeFile(root + "/" + target + "/" + name, bytes);
}

void put16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// Catalogs made by registering books one after another.
void catalogSeeds() {
    std::string dest = fuzz::freshDir("seeds-catalog");
    std::string path = dest + book::kCatalogFileName;
    const int books[] = {1, 37, 24, 16};
    int registered = 0;
    for (int number : books) {
        cli::RunSettings settings = fuzz::parseSettings("", number, fuzz::workDir(), dest);
        fuzz::runGuarded([&] { book::registerBook(settings); });
        ++registered;
        seed("catalog_fuzz", "books" + std::to_string(registered), fuzz::readFile(path));
    }
    std::string four = fuzz::readFile(path);
    std::string lying = four;
    put16(lying, 0, 9);  // more books than entries
    seed("catalog_fuzz", "count-over-entries", lying);
    put16(lying, 0, 0xFFFF);  // negative
    seed("catalog_fuzz", "count-negative", lying);
    seed("catalog_fuzz", "cut-in-entry", four.substr(0, 16 + 164 + 50));
    seed("catalog_fuzz", "cut-in-header", four.substr(0, 9));
    seed("catalog_fuzz", "empty", "");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lexoconv-fuzz-seeds DIR\n");
        return 2;
    }
    root = argv[1];
    fuzz::initialize();
    catalogSeeds();
    return 0;
}
