// Fuzzes the catalog over an arbitrary existing CATALOGS file: the file is
// loaded (or refused), the book added and the result saved; the saved
// catalog is loaded again and the book removed. The book is the one the
// input's first entry names when that is a dictionary of the table, so both
// the replace and the append paths are reached.
//
// Checked: a refused file is left as it was. A saved catalog loads again,
// its count covers whole entries and one of them names the book; without
// the book it has one entry less.
#include <cstdio>
#include <cstring>

#include "book/block_file.h"
#include "book/catalog.h"
#include "gaiji/gaiji_stage.h"
#include "fuzz_support.h"

using namespace lexoconv;

namespace {

int dictionaryNamedBy(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t nameAt = 16 + 82;
    if (size >= nameAt + 8 && std::memcmp(data + nameAt, "VODIRI", 6) == 0) {
        int number = (data[nameAt + 6] - '0') * 10 + (data[nameAt + 7] - '0');
        if (run::findDictionary(number) != nullptr) return number;
    }
    return size % 2 == 0 ? 1 : 37;
}

// The count of the catalog at path, checked against its length.
std::int64_t checkedCount(const std::string& path, const char* after) {
    std::string bytes = fuzz::readFile(path);
    if (bytes.size() < 16) fuzz::finding(std::string("catalog shorter than its header after ") + after);
    auto count = static_cast<std::int16_t>(book::readBE16(bytes.data()));
    auto whole = static_cast<std::int64_t>((bytes.size() - 16) / 164);
    if (count < 0 || count > whole) {
        fuzz::finding(std::string("catalog count ") + std::to_string(count) + " over " + std::to_string(whole) +
                      " whole entries after " + after);
    }
    return count;
}

bool namesBook(const std::string& path, std::int64_t count, const std::string& bookName) {
    std::string bytes = fuzz::readFile(path);
    for (std::int64_t k = 0; k < count; ++k) {
        if (bytes.compare(static_cast<std::size_t>(16 + k * 164 + 82), 8, bookName) == 0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int dictionary = dictionaryNamedBy(data, size);
    std::string dest = fuzz::freshDir("catalog");
    const std::string input = dest + book::kCatalogFileName;
    const std::string saved = dest + "saved";
    fuzz::writeFile(input, data, size);
    run::RunSettings settings = fuzz::parseSettings("", dictionary, fuzz::workDir(), dest);

    fuzz::Outcome outcome = fuzz::runGuarded([&] {
        book::Catalog catalog = book::loadCatalog(input);
        if (book::addBook(catalog, settings, gaiji::bookGaijiFonts(settings))) book::saveCatalog(catalog, saved);
    });
    if (outcome.exited) {
        if (fuzz::readFile(input) != std::string(reinterpret_cast<const char*>(data), size)) {
            fuzz::finding("a refused catalog was changed");
        }
        return 0;
    }
    if (!fuzz::fileExists(saved)) return 0;  // the count was full
    std::int64_t count = checkedCount(saved, "register");
    if (count < 1 || !namesBook(saved, count, settings.bookName)) {
        fuzz::finding("the registered book is not in the catalog's count");
    }
    std::string bytes = fuzz::readFile(saved);
    book::Catalog again;
    if (!book::decodeCatalog(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), again)) {
        fuzz::finding("a saved catalog does not load again");
    }
    if (!book::removeBookEntry(again, settings.bookName)) fuzz::finding("the saved catalog lost the book");
    if (static_cast<std::int64_t>(book::encodeCatalog(again).size()) < book::catalogEntryOffset(count - 1) ||
        static_cast<std::int64_t>(again.entries.size()) != count - 1) {
        fuzz::finding("removing the book did not leave one entry less");
    }
    return 0;
}
