// The catalog CATALOGS: its records, the whole catalog in memory and its
// file; see catalog.h.
//
// A catalog whose count lies is mended rather than trusted: a count that is
// negative or larger than the whole entries the file holds is replaced by
// the number of entries really there (see countEntriesPresent). What cannot
// be a catalog at all (a damaged or a wrong file) is refused: mended, it
// would become a list of junk books that no reader could open.
#include "book/catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "book/byte_order.h"
#include "book/reporters.h"
#include "charset/jis.h"
#include "platform/platform.h"

namespace lexoconv::book {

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

CatalogEntry buildCatalogEntry(const run::RunSettings& settings, const run::GaijiFonts& fonts,
                               const CatalogEntry& previous) {
    const run::DictionaryInfo& dictionary = *settings.dictionary;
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

    if (fonts.fullWidth > 0) putGaijiNames(entry.fullWidthGaijiNames, 'F', static_cast<std::size_t>(fonts.fullWidth));
    if (fonts.halfWidth > 0) putGaijiNames(entry.halfWidthGaijiNames, 'H', static_cast<std::size_t>(fonts.halfWidth));
    return entry;
}

// ---- The catalog in memory ----------------------------------------------------------------

namespace {

bool isPrintableAscii(std::uint8_t byte) { return byte >= 0x21 && byte <= 0x7E; }
bool isPadding(std::uint8_t byte) { return byte == 0x00 || byte == 0x20; }

// At least one printable ASCII byte, then only NULs or spaces.
bool isAsciiName(const std::uint8_t* name, std::size_t size) {
    std::size_t n = 0;
    while (n < size && isPrintableAscii(name[n])) ++n;
    if (n == 0) return false;
    for (; n < size; ++n) {
        if (!isPadding(name[n])) return false;
    }
    return true;
}

// JIS X 0208 pairs up to a 0 byte or the end of the field (empty is fine).
bool isJisTitle(const std::array<std::uint8_t, 80>& title) {
    for (std::size_t i = 0; i < title.size() && title[i] != 0; i += 2) {
        if (!charset::isJisCode(static_cast<std::uint16_t>(title[i] << 8 | title[i + 1]))) return false;
    }
    return true;
}

// Four 8-byte font names; a slot whose first byte is 0 or 0x80 and above is
// no name, as readers take it.
template <std::size_t N>
bool areFontNames(const std::array<std::uint8_t, N>& names) {
    for (std::size_t at = 0; at < N; at += 8) {
        if (names[at] != 0 && names[at] < 0x80 && !isAsciiName(names.data() + at, 8)) return false;
    }
    return true;
}

// An entry as readers need it, or a slot of zeros (a catalog mended by an
// earlier run may hold one within its count).
bool isPlausibleEntry(const CatalogEntry& entry, const std::uint8_t* bytes) {
    if (std::all_of(bytes, bytes + kCatalogEntrySize, [](std::uint8_t b) { return b == 0; })) return true;
    return isAsciiName(entry.directoryName.data(), entry.directoryName.size()) && isJisTitle(entry.title) &&
           areFontNames(entry.fullWidthGaijiNames) && areFontNames(entry.halfWidthGaijiNames);
}

// The number of entries to trust: an honest count (0 up to the whole
// entries the file holds) as it is. A negative count, which no reader takes,
// becomes the number of slots up to the last whole one whose directory name
// is not empty, so no real entry is lost and no zero padding counts as a
// book. A count above the entries the file holds is a file cut short: -1,
// no catalog (the books it no longer holds would drop out of it unseen).
std::int64_t countEntriesPresent(const std::uint8_t* bytes, std::size_t size, std::int16_t declared) {
    const auto wholeSlots = static_cast<std::int64_t>((size - kCatalogHeaderSize) / kCatalogEntrySize);
    if (declared > wholeSlots) return -1;
    if (declared >= 0) return declared;
    std::int64_t present = 0;
    for (std::int64_t k = 0; k < wholeSlots; ++k) {
        if (bytes[catalogEntryOffset(k) + kEntryDirectoryOffset] != 0) present = k + 1;
    }
    return present;
}

}  // namespace

bool decodeCatalog(const std::uint8_t* bytes, std::size_t size, Catalog& catalog) {
    catalog.entries.clear();
    catalog.mended = false;
    if (size < static_cast<std::size_t>(kCatalogHeaderSize) || size > kMaxCatalogSize) return false;
    catalog.header = decodeCatalogHeader(bytes);
    const std::int64_t count = countEntriesPresent(bytes, size, catalog.header.bookCount);
    if (count < 0) return false;
    catalog.mended = count != catalog.header.bookCount;
    for (std::int64_t k = 0; k < count; ++k) {
        const std::uint8_t* at = bytes + catalogEntryOffset(k);
        CatalogEntry entry = decodeCatalogEntry(at);
        if (!isPlausibleEntry(entry, at)) return false;
        catalog.entries.push_back(entry);
    }
    return true;
}

std::vector<std::uint8_t> encodeCatalog(const Catalog& catalog) {
    const auto count = static_cast<std::int64_t>(catalog.entries.size());
    const std::int64_t end = catalogEntryOffset(count);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>((end / kBlockSize + 1) * kBlockSize), 0);
    CatalogHeader header = catalog.header;
    header.bookCount = static_cast<std::int16_t>(count);
    encodeCatalogHeader(header, bytes.data());
    for (std::int64_t k = 0; k < count; ++k) {
        encodeCatalogEntry(catalog.entries[static_cast<std::size_t>(k)], bytes.data() + catalogEntryOffset(k));
    }
    return bytes;
}

std::int64_t findBook(const Catalog& catalog, const std::string& bookName) {
    const std::array<std::uint8_t, 8> name = directoryNameOf(bookName);
    for (std::size_t k = 0; k < catalog.entries.size(); ++k) {
        if (catalog.entries[k].directoryName == name) return static_cast<std::int64_t>(k);
    }
    return -1;
}

bool addBook(Catalog& catalog, const run::RunSettings& settings, const run::GaijiFonts& fonts) {
    const std::int64_t slot = findBook(catalog, settings.bookName);
    if (slot >= 0) {
        CatalogEntry& entry = catalog.entries[static_cast<std::size_t>(slot)];
        entry = buildCatalogEntry(settings, fonts, entry);
        return true;
    }
    if (catalog.entries.size() >= static_cast<std::size_t>(INT16_MAX)) return false;
    catalog.entries.push_back(buildCatalogEntry(settings, fonts, CatalogEntry{}));
    return true;
}

bool removeBookEntry(Catalog& catalog, const std::string& bookName) {
    const std::int64_t slot = findBook(catalog, bookName);
    if (slot < 0) return false;
    catalog.entries.erase(catalog.entries.begin() + slot);
    return true;
}

// ---- The catalog file ----------------------------------------------------------------------

Catalog loadCatalog(const std::string& path) {
    Catalog catalog;
    InputFile in;
    if (!tryOpenInput(in, FileRole::catalog, path, platform::OpenMode::readOwn)) {
        if (platform::pathExists(path)) reportOpenError(FileRole::catalog, path);
        return catalog;
    }
    // Sized before anything is read: a file no count can describe is refused
    // without being loaded.
    const std::int64_t size = fileLength(in);
    std::vector<std::uint8_t> bytes;
    if (size <= kMaxCatalogSize) {
        bytes.resize(static_cast<std::size_t>(size));
        bytes.resize(readBytes(in, bytes.data(), bytes.size()));
    }
    closeInput(in);
    if (size > kMaxCatalogSize || !decodeCatalog(bytes.data(), bytes.size(), catalog)) {
        reportDamagedCatalog(FileRole::catalog, path);
    }
    return catalog;
}

void saveCatalog(const Catalog& catalog, const std::string& path) {
    if (catalog.entries.size() > static_cast<std::size_t>(INT16_MAX)) reportWriteError(FileRole::catalog, path);
    const std::vector<std::uint8_t> bytes = encodeCatalog(catalog);
    OutputFile out;
    createOutput(out, FileRole::catalog, path);
    writeBytes(out, bytes.data(), bytes.size());
    flushBuffer(out);
    if (!platform::syncFile(out.handle)) reportWriteError(FileRole::catalog, path);
    closeOutput(out);
}

}  // namespace lexoconv::book