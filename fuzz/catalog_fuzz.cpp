// Fuzzes the catalog over an arbitrary existing CATALOGS file: registering
// the book (no -C) and, on a second copy, removing it (-d). The book is the
// one the input's first entry names when that is a dictionary of the table,
// so both the replace and the append paths are reached.
//
// Checked after a register that returned: the header's count covers whole
// entries of the file and one of them names the book. After a remove: the
// catalog is gone or its count covers whole entries.
#include <cstdio>
#include <cstring>

#include "book/block_file.h"
#include "book/catalog.h"
#include "fuzz_support.h"

namespace {

int dictionaryNamedBy(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t nameAt = 16 + 82;
    if (size >= nameAt + 8 && std::memcmp(data + nameAt, "VODIRI", 6) == 0) {
        int number = (data[nameAt + 6] - '0') * 10 + (data[nameAt + 7] - '0');
        for (const run::DictionaryInfo& row : run::kDictionaryTable) {
            if (row.number == number) return number;
        }
    }
    return size % 2 == 0 ? 1 : 37;
}

// The count of the catalog at path, checked against its length.
std::int64_t checkedCount(const std::string& path, const char* after) {
    std::string bytes = fuzz::readFile(path);
    if (bytes.size() < 16) fuzz::finding(std::string("catalog shorter than its header after ") + after);
    auto count = static_cast<std::int16_t>(book::readBE16(reinterpret_cast<const std::uint8_t*>(bytes.data())));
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

    // Register.
    std::string dest = fuzz::freshDir("register");
    std::string catalog = dest + book::kCatalogFileName;
    fuzz::writeFile(catalog, data, size);
    run::RunSettings settings = fuzz::parseSettings("", dictionary, fuzz::workDir(), dest);
    fuzz::Outcome outcome = fuzz::runGuarded([&] { book::registerBook(settings); });
    if (!outcome.exited) {
        std::int64_t count = checkedCount(catalog, "register");
        if (count < 1 || !namesBook(catalog, count, settings.bookName)) {
            fuzz::finding("the registered book is not in the catalog's count");
        }
    }

    // Remove.
    dest = fuzz::freshDir("remove");
    catalog = dest + book::kCatalogFileName;
    fuzz::writeFile(catalog, data, size);
    settings = fuzz::parseSettings("d", dictionary, fuzz::workDir(), dest);
    outcome = fuzz::runGuarded([&] { book::removeBook(settings); });
    if (!outcome.exited && fuzz::fileExists(catalog)) {
        std::int64_t count = checkedCount(catalog, "remove");
        if (count == 0) fuzz::finding("an empty catalog was left behind");
    }
    return 0;
}
