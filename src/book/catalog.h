// The volume's list of books, CATALOGS in the destination directory: its
// header and entry records with their readers and writers, the whole
// catalog in memory (read and checked, the run's book added or removed) and
// its file. Reads the FullWidthTable (for the title); fills no process-wide
// table. When the volume sees a new catalog is book/volume.h's affair.
//
// The file is a CatalogHeader at byte 0 and CatalogEntry k at byte
// 16 + k * 164. After every change the program makes, its length is a
// multiple of 2048 and the bytes after the last entry are zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "book/block_file.h"
#include "run/settings.h"

namespace lexoconv::book {

inline constexpr const char* kCatalogFileName = "CATALOGS";

// ---- CatalogHeader ----------------------------------------------------------------
// | offset | size | field        | meaning                                          |
// |      0 |    2 | bookCount    | number of entries, signed                        |
// |      2 |    2 | version      | 1 in a catalog the program creates, else kept    |
// |      4 |   12 | reserved     | zero in a catalog the program creates, else kept |
// bookCount and version are big-endian on disk, host order in memory.
// A default header is the one of a catalog the program creates (version 1,
// the rest zero): every path that starts a catalog (a first run, -C) starts
// from it, so none can write another.
inline constexpr std::uint16_t kCatalogVersion = 1;
struct CatalogHeader {
    std::int16_t bookCount = 0;
    std::uint16_t version = kCatalogVersion;
    std::array<std::uint8_t, 12> reserved{};
};

inline constexpr std::int64_t kCatalogHeaderSize = 16;

// ---- CatalogEntry -------------------------------------------------------------------
// | offset | size | field                | meaning                                  |
// |      0 |    1 | bookType             | bookType of the dictionary               |
// |      1 |    1 | reserved1            | 0                                        |
// |      2 |   80 | title                | JIS X 0208, then 0, rest 0               |
// |     82 |    8 | directoryName        | "VODIRInn", no terminator                |
// |     90 |    4 | reserved2            | 32-bit, written as 0                     |
// |     94 |    2 | indexTableBlock      | 16-bit: HONMON block of the index table  |
// |     96 |    4 | reserved3            | kept as found                            |
// |    100 |   32 | fullWidthGaijiNames  | four 8-byte font file names, 0 if absent |
// |    132 |   32 | halfWidthGaijiNames  | the same for the half-width fonts        |
// reserved2 and indexTableBlock are big-endian on disk, host order in memory.
struct CatalogEntry {
    std::uint8_t bookType = 0;
    std::uint8_t reserved1 = 0;
    std::array<std::uint8_t, 80> title{};
    std::array<std::uint8_t, 8> directoryName{};
    std::uint32_t reserved2 = 0;
    std::uint16_t indexTableBlock = 0;
    std::array<std::uint8_t, 4> reserved3{};
    std::array<std::uint8_t, 32> fullWidthGaijiNames{};
    std::array<std::uint8_t, 32> halfWidthGaijiNames{};
};

inline constexpr std::int64_t kCatalogEntrySize = 164;
inline constexpr std::uint16_t kIndexTableBlock = 1;

// Byte offset of entry slot k.
inline constexpr std::int64_t catalogEntryOffset(std::int64_t k) {
    return kCatalogHeaderSize + k * kCatalogEntrySize;
}

// The records in their on-disk form (byte order converted field by field).
void encodeCatalogHeader(const CatalogHeader& header, std::uint8_t* bytes);
CatalogHeader decodeCatalogHeader(const std::uint8_t* bytes);
void encodeCatalogEntry(const CatalogEntry& entry, std::uint8_t* bytes);
CatalogEntry decodeCatalogEntry(const std::uint8_t* bytes);

// The font heights of the book's gaiji files, in the order of the name slots.
inline constexpr std::array<int, 4> kGaijiFontHeights = {16, 24, 30, 48};

// The entry for settings' book: it starts as `previous` (the entry found in
// the catalog, or zeros) and gets type, title, directory name, index-table
// block and the names of the gaiji fonts the book has (fonts; a kind the
// book has none of keeps what `previous` held, as reserved3 does).
CatalogEntry buildCatalogEntry(const run::RunSettings& settings, const run::GaijiFonts& fonts,
                               const CatalogEntry& previous);

// ---- The catalog in memory -----------------------------------------------------------

// The header as found, or a new catalog's (its bookCount is set from
// entries when encoded), and the entries the file holds. A default Catalog
// is a new catalog of no books.
struct Catalog {
    CatalogHeader header;
    std::vector<CatalogEntry> entries;
    bool mended = false;  // the file's count lied; its bytes need writing back
};

// The largest catalog a 16-bit count can describe, to its block boundary.
inline constexpr std::int64_t kMaxCatalogSize =
    (catalogEntryOffset(INT16_MAX) + kBlockSize - 1) / kBlockSize * kBlockSize;

// Reads a catalog file's bytes. A negative count is mended (the entries
// really there are kept); false for what cannot be a catalog: shorter than
// its header (an empty file too), fewer whole entries than its count
// (a file cut short), longer than kMaxCatalogSize, or an entry (other than
// one of zeros) whose directory name is not printable ASCII, whose title is
// not JIS X 0208 (or empty) or whose font names are not ASCII (or empty).
bool decodeCatalog(const std::uint8_t* bytes, std::size_t size, Catalog& catalog);
// The file's bytes: the header with the entries' count, the entries, zeros
// to the next block boundary (a whole block after an exact boundary, as
// padToBlock makes it).
std::vector<std::uint8_t> encodeCatalog(const Catalog& catalog);

// The slot of the entry whose directory name is bookName byte for byte, or -1.
std::int64_t findBook(const Catalog& catalog, const std::string& bookName);
// Replaces the book's entry (buildCatalogEntry over the one found) or
// appends a new one; false when the count is full (INT16_MAX entries).
bool addBook(Catalog& catalog, const run::RunSettings& settings, const run::GaijiFonts& fonts);
// Removes the book's entry; false when the catalog has none.
bool removeBookEntry(Catalog& catalog, const std::string& bookName);

// The catalog of the file at path: a new one of no books when there is no
// file. reportOpenError when the file is there but cannot be read,
// reportDamagedCatalog (exit 1, the file untouched) when it cannot be a
// catalog.
Catalog loadCatalog(const std::string& path);
// Writes the catalog's bytes into a new file at path, through to the disk.
// reportCreateError / reportWriteError on failure.
void saveCatalog(const Catalog& catalog, const std::string& path);

}  // namespace lexoconv::book