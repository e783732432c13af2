// The catalog CATALOGS: records, registration and removal of a book; see
// catalog.h. Reads and writes "%sCATALOGS" of destDir; in delete mode also
// deletes the book's HONMON and gaiji files and removes its directories.
// Dictionary 24's entry looks for the disc's half-width fonts in FONTDATA.
//
// A catalog whose header lies is mended rather than trusted: a file shorter
// than its header holds no entries and gets a fresh header; a count that is
// negative or larger than the whole entries the file holds is replaced by
// the number of entries really there (see countEntriesPresent), and the
// corrected count and a clean tail are written back.
#include "book/catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "charset/jis.h"
#include "gaiji/source_gaiji.h"
#include "platform/platform.h"

namespace book {

std::string catalogNoun() { return sjis("変換先カタログファイル"); }

// ---- Records ----------------------------------------------------------------------

namespace {

// Offsets of the header's and the entry's fields, each from the one before.
constexpr std::size_t kHeaderCountOffset = 0;
constexpr std::size_t kHeaderVersionOffset = kHeaderCountOffset + 2;
constexpr std::size_t kHeaderReservedOffset = kHeaderVersionOffset + 2;
static_assert(kHeaderReservedOffset + sizeof(CatalogHeader::reserved) == kCatalogHeaderSize);

constexpr std::size_t kEntryTypeOffset = 0;
constexpr std::size_t kEntryReserved1Offset = kEntryTypeOffset + 1;
constexpr std::size_t kEntryTitleOffset = kEntryReserved1Offset + 1;
constexpr std::size_t kEntryDirectoryOffset = kEntryTitleOffset + sizeof(CatalogEntry::title);
constexpr std::size_t kEntryReserved2Offset = kEntryDirectoryOffset + sizeof(CatalogEntry::directoryName);
constexpr std::size_t kEntryIndexBlockOffset = kEntryReserved2Offset + 4;
constexpr std::size_t kEntryReserved3Offset = kEntryIndexBlockOffset + 2;
constexpr std::size_t kEntryFullGaijiOffset = kEntryReserved3Offset + sizeof(CatalogEntry::reserved3);
constexpr std::size_t kEntryHalfGaijiOffset = kEntryFullGaijiOffset + sizeof(CatalogEntry::fullWidthGaijiNames);
static_assert(kEntryDirectoryOffset == 82 && kEntryIndexBlockOffset == 94 && kEntryFullGaijiOffset == 100);
static_assert(kEntryHalfGaijiOffset + sizeof(CatalogEntry::halfWidthGaijiNames) == kCatalogEntrySize);

template <std::size_t N>
void putBytes(std::uint8_t* at, const std::array<std::uint8_t, N>& field) {
    std::memcpy(at, field.data(), N);
}

template <std::size_t N>
void getBytes(std::array<std::uint8_t, N>& field, const std::uint8_t* at) {
    std::memcpy(field.data(), at, N);
}

void putBE16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

void putBE32(std::uint8_t* at, std::uint32_t value) {
    putBE16(at, static_cast<std::uint16_t>(value >> 16));
    putBE16(at + 2, static_cast<std::uint16_t>(value));
}

}  // namespace

void encodeCatalogHeader(const CatalogHeader& header, std::uint8_t* bytes) {
    putBE16(bytes + kHeaderCountOffset, static_cast<std::uint16_t>(header.bookCount));
    putBE16(bytes + kHeaderVersionOffset, header.version);
    putBytes(bytes + kHeaderReservedOffset, header.reserved);
}

CatalogHeader decodeCatalogHeader(const std::uint8_t* bytes) {
    CatalogHeader header;
    header.bookCount = static_cast<std::int16_t>(readBE16(bytes + kHeaderCountOffset));
    header.version = readBE16(bytes + kHeaderVersionOffset);
    getBytes(header.reserved, bytes + kHeaderReservedOffset);
    return header;
}

void encodeCatalogEntry(const CatalogEntry& entry, std::uint8_t* bytes) {
    bytes[kEntryTypeOffset] = entry.bookType;
    bytes[kEntryReserved1Offset] = entry.reserved1;
    putBytes(bytes + kEntryTitleOffset, entry.title);
    putBytes(bytes + kEntryDirectoryOffset, entry.directoryName);
    putBE32(bytes + kEntryReserved2Offset, entry.reserved2);
    putBE16(bytes + kEntryIndexBlockOffset, entry.indexTableBlock);
    putBytes(bytes + kEntryReserved3Offset, entry.reserved3);
    putBytes(bytes + kEntryFullGaijiOffset, entry.fullWidthGaijiNames);
    putBytes(bytes + kEntryHalfGaijiOffset, entry.halfWidthGaijiNames);
}

CatalogEntry decodeCatalogEntry(const std::uint8_t* bytes) {
    CatalogEntry entry;
    entry.bookType = bytes[kEntryTypeOffset];
    entry.reserved1 = bytes[kEntryReserved1Offset];
    getBytes(entry.title, bytes + kEntryTitleOffset);
    getBytes(entry.directoryName, bytes + kEntryDirectoryOffset);
    entry.reserved2 = readBE32(bytes + kEntryReserved2Offset);
    entry.indexTableBlock = readBE16(bytes + kEntryIndexBlockOffset);
    getBytes(entry.reserved3, bytes + kEntryReserved3Offset);
    getBytes(entry.fullWidthGaijiNames, bytes + kEntryFullGaijiOffset);
    getBytes(entry.halfWidthGaijiNames, bytes + kEntryHalfGaijiOffset);
    return entry;
}

std::size_t readCatalogHeader(CatalogHeader& header, OutputFile& catalog) {
    std::uint8_t bytes[kCatalogHeaderSize] = {};
    std::size_t got = readAt(catalog, 0, bytes, sizeof bytes);
    header = decodeCatalogHeader(bytes);
    return got;
}

void writeCatalogHeader(const CatalogHeader& header, OutputFile& catalog) {
    std::uint8_t bytes[kCatalogHeaderSize] = {};
    encodeCatalogHeader(header, bytes);
    outputSeek(catalog, 0);
    writeBytes(catalog, bytes, sizeof bytes);
}

std::size_t readCatalogEntry(CatalogEntry& entry, OutputFile& catalog, std::int64_t k) {
    std::uint8_t bytes[kCatalogEntrySize] = {};
    std::size_t got = readAt(catalog, catalogEntryOffset(k), bytes, sizeof bytes);
    entry = decodeCatalogEntry(bytes);
    return got;
}

void writeCatalogEntry(const CatalogEntry& entry, OutputFile& catalog, std::int64_t k) {
    std::uint8_t bytes[kCatalogEntrySize] = {};
    encodeCatalogEntry(entry, bytes);
    outputSeek(catalog, catalogEntryOffset(k));
    writeBytes(catalog, bytes, sizeof bytes);
}

// ---- The book's entry ------------------------------------------------------------------

namespace {

template <std::size_t N>
void putText(std::array<std::uint8_t, N>& field, std::size_t offset, const char* text) {
    std::size_t n = std::min(std::strlen(text), N - offset);
    std::memcpy(field.data() + offset, text, n);
}

// "GAI16F00GAI24F00..." for the first `count` font heights; the rest zero.
template <std::size_t N>
void putGaijiNames(std::array<std::uint8_t, N>& field, char kind, std::size_t count) {
    field.fill(0);
    for (std::size_t s = 0; s < count; ++s) {
        char name[16];
        std::snprintf(name, sizeof name, "GAI%02d%c00", kGaijiFontHeights[s], kind);
        putText(field, 8 * s, name);
    }
}

std::array<std::uint8_t, 8> directoryNameOf(const std::string& bookName) {
    std::array<std::uint8_t, 8> name{};
    std::memcpy(name.data(), bookName.data(), std::min(bookName.size(), name.size()));
    return name;
}

}  // namespace

CatalogEntry buildCatalogEntry(const cli::RunSettings& settings, const CatalogEntry& previous) {
    const cli::DictionaryInfo& dictionary = *settings.dictionary;
    CatalogEntry entry = previous;
    entry.bookType = dictionary.bookType;
    entry.reserved1 = 0;

    // Two bytes per character, then a zero; a title too long for the field
    // (ours have at most 35 characters) is cut at a character boundary.
    std::string jis(2 * std::strlen(dictionary.title) + 1, '\0');
    auto* text = reinterpret_cast<std::uint8_t*>(jis.data());
    std::size_t n = charset::mixedTextToJis(text, dictionary.title);
    n = std::min(n, entry.title.size() - 2);
    entry.title.fill(0);
    std::memcpy(entry.title.data(), text, n);

    entry.directoryName = directoryNameOf(settings.bookName);
    entry.reserved2 = 0;
    entry.indexTableBlock = kIndexTableBlock;

    const int number = dictionary.number;
    if (number == 24) {
        putGaijiNames(entry.fullWidthGaijiNames, 'F', 2);
        if (gaiji::hasHalfwidthSourceFonts(settings)) putGaijiNames(entry.halfWidthGaijiNames, 'H', 4);
    } else if (number == 36 || number == 37) {
        putGaijiNames(entry.fullWidthGaijiNames, 'F', 4);
        putGaijiNames(entry.halfWidthGaijiNames, 'H', 4);
    } else {
        putGaijiNames(entry.halfWidthGaijiNames, 'H', 4);
    }
    return entry;
}

// ---- Opening and search ------------------------------------------------------------------

namespace {

struct Catalog {
    OutputFile file;
    bool isOpen = false;
    CatalogHeader header;
    std::int64_t count = 0;       // entries really in the file
    bool headerLied = false;      // the header's count disagrees with count
    std::int64_t slot = 0;        // slot of the book's entry; count when absent
    CatalogEntry found;           // that entry, when slot < count
};

CatalogHeader freshHeader() {
    CatalogHeader header;
    header.version = kCatalogVersion;
    return header;
}

// The number of entries to trust. An honest count (0 up to the whole entries
// the file holds) is taken as it is; a lying one becomes the number of slots
// up to the last whole one, within the count, whose directory name is not
// empty, so no real entry is lost and no zero padding counts as a book.
std::int64_t countEntriesPresent(Catalog& catalog) {
    const std::int64_t wholeSlots = (fileLength(catalog.file) - kCatalogHeaderSize) / kCatalogEntrySize;
    const std::int64_t declared = catalog.header.bookCount;
    if (declared >= 0 && declared <= wholeSlots) return declared;
    catalog.headerLied = true;
    const std::int64_t limit = declared < 0 ? wholeSlots : std::min(declared, wholeSlots);
    std::int64_t present = 0;
    for (std::int64_t k = 0; k < limit; ++k) {
        CatalogEntry entry;
        readCatalogEntry(entry, catalog.file, k);
        if (entry.directoryName[0] != 0) present = k + 1;
    }
    return present;
}

// Opens the catalog (creating it unless deleting), trusts what it holds as
// far as countEntriesPresent allows, and finds the book's slot.
void openCatalog(Catalog& catalog, const cli::RunSettings& settings) {
    const std::string path = settings.destDir + kCatalogFileName;
    if (!settings.newCatalog && openForUpdate(catalog.file, catalogNoun(), path)) {
        catalog.isOpen = true;
        if (readCatalogHeader(catalog.header, catalog.file) < kCatalogHeaderSize) {
            catalog.header = freshHeader();
            catalog.headerLied = true;
        } else {
            catalog.count = countEntriesPresent(catalog);
        }
    } else if (!settings.deleteBook) {
        createOutput(catalog.file, catalogNoun(), path);
        catalog.isOpen = true;
        catalog.header = freshHeader();
    }

    const std::array<std::uint8_t, 8> name = directoryNameOf(settings.bookName);
    catalog.slot = catalog.count;
    for (std::int64_t k = 0; k < catalog.count; ++k) {
        CatalogEntry entry;
        readCatalogEntry(entry, catalog.file, k);
        if (entry.directoryName == name) {
            catalog.slot = k;
            catalog.found = entry;
            break;
        }
    }
}

// Ends the catalog after `count` entries: zeros to the block boundary, the
// file cut there, and the header with that count.
void writeCatalogEnd(Catalog& catalog, std::int64_t count) {
    outputSeek(catalog.file, catalogEntryOffset(count));
    padToBlock(catalog.file);
    setLength(catalog.file, outputTell(catalog.file));
    catalog.header.bookCount = static_cast<std::int16_t>(count);
    writeCatalogHeader(catalog.header, catalog.file);
}

}  // namespace

// ---- Registering and removing -------------------------------------------------------------

void registerBook(const cli::RunSettings& settings) {
    Catalog catalog;
    openCatalog(catalog, settings);

    const bool isNew = catalog.slot == catalog.count;
    if (isNew && catalog.count >= INT16_MAX) reportWriteError(catalogNoun(), catalog.file.path);
    const CatalogEntry entry = buildCatalogEntry(settings, isNew ? CatalogEntry{} : catalog.found);
    writeCatalogEntry(entry, catalog.file, catalog.slot);
    if (isNew) {
        // The block after the new entry is zeroed; a mended catalog is also
        // cut there, so nothing it held beyond its entries stays behind.
        padToBlock(catalog.file);
        if (catalog.headerLied) setLength(catalog.file, outputTell(catalog.file));
        catalog.header.bookCount = static_cast<std::int16_t>(catalog.count + 1);
        writeCatalogHeader(catalog.header, catalog.file);
    } else if (catalog.headerLied) {
        writeCatalogEnd(catalog, catalog.count);
    }
    closeOutput(catalog.file);
}

void removeBook(const cli::RunSettings& settings) {
    Catalog catalog;
    openCatalog(catalog, settings);

    if (catalog.isOpen) {
        std::int64_t count = catalog.count;
        if (catalog.slot < count) {
            for (std::int64_t k = catalog.slot + 1; k < count; ++k) {
                CatalogEntry moved;
                readCatalogEntry(moved, catalog.file, k);
                writeCatalogEntry(moved, catalog.file, k - 1);
            }
            writeCatalogEnd(catalog, --count);
        } else if (catalog.headerLied) {
            writeCatalogEnd(catalog, count);
        }
        const std::string path = catalog.file.path;
        closeOutput(catalog.file);
        if (count == 0) platform::deleteFile(path);
    }

    const char sep = platform::kSeparator;
    platform::deleteFile(settings.dataDir + sep + "HONMON");
    platform::removeDirectory(settings.dataDir);
    for (int height : kGaijiFontHeights) {
        char name[16];
        std::snprintf(name, sizeof name, "GAI%02dH00", height);
        platform::deleteFile(settings.gaijiDir + sep + name);
        std::snprintf(name, sizeof name, "GAI%02dF00", height);
        platform::deleteFile(settings.gaijiDir + sep + name);
    }
    platform::removeDirectory(settings.gaijiDir);
    platform::removeDirectory(settings.bookDir);
}

}  // namespace book
