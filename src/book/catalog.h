// The volume's list of books, CATALOGS in the destination directory: its
// header and entry records with their readers and writers, the registration
// of the run's book and, in delete mode, its removal together with the
// book's files and directories. Reads the FullWidthTable (for the title);
// fills no process-wide table.
//
// The file is a CatalogHeader at byte 0 and CatalogEntry k at byte
// 16 + k * 164. After every change the program makes, its length is a
// multiple of 2048 and the bytes after the last entry are zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "book/block_file.h"
#include "cli/settings.h"

namespace book {

inline constexpr const char* kCatalogFileName = "CATALOGS";
// The noun of the catalog in messages: "変換先カタログファイル".
std::string catalogNoun();

// ---- CatalogHeader ----------------------------------------------------------------
// | offset | size | field        | meaning                                          |
// |      0 |    2 | bookCount    | number of entries, signed                        |
// |      2 |    2 | version      | 1 in a catalog the program creates, else kept    |
// |      4 |   12 | reserved     | zero in a catalog the program creates, else kept |
// bookCount and version are big-endian on disk, host order in memory.
struct CatalogHeader {
    std::int16_t bookCount = 0;
    std::uint16_t version = 0;
    std::array<std::uint8_t, 12> reserved{};
};

inline constexpr std::int64_t kCatalogHeaderSize = 16;
inline constexpr std::uint16_t kCatalogVersion = 1;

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

// Readers take the catalog opened for update and return the number of bytes
// the file really held (zeros stand for the rest). Writers write at byte 0 /
// at slot k and leave the file positioned just after the record.
std::size_t readCatalogHeader(CatalogHeader& header, OutputFile& catalog);
void writeCatalogHeader(const CatalogHeader& header, OutputFile& catalog);
std::size_t readCatalogEntry(CatalogEntry& entry, OutputFile& catalog, std::int64_t k);
void writeCatalogEntry(const CatalogEntry& entry, OutputFile& catalog, std::int64_t k);

// The font heights of the book's gaiji files, in the order of the name slots.
inline constexpr std::array<int, 4> kGaijiFontHeights = {16, 24, 30, 48};

// The entry for settings' book: it starts as `previous` (the entry found in
// the catalog, or zeros) and gets type, title, directory name, index-table
// block and the gaiji font names of its dictionary (dictionary 24 names
// half-width fonts only when the disc's half-width fonts are in FONTDATA);
// reserved3 and a gaiji name field the dictionary does not use keep what
// `previous` held.
CatalogEntry buildCatalogEntry(const cli::RunSettings& settings, const CatalogEntry& previous);

// Opens or creates the catalog (new under -C) and adds the book's entry, or
// replaces the entry that names the same directory. reportCreateError when
// it can be neither opened nor created; write errors end the run.
void registerBook(const cli::RunSettings& settings);

// Removes the book's entry from the catalog (if there is one), deletes the
// catalog when no book is left, then deletes the book's HONMON and gaiji
// files and removes its directories, ignoring every result.
void removeBook(const cli::RunSettings& settings);

}  // namespace book
