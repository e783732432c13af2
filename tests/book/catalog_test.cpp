#include "book/catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "charset/jis.h"
#include "support/run_binary.h"

using testsupport::TempDir;

namespace {

// ---- Records in memory ------------------------------------------------------------

std::string bytesOf(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

TEST(CatalogRecords, HeaderFieldsSitAtTheirOffsetsBigEndian) {
    book::CatalogHeader header;
    header.bookCount = 0x0102;
    header.version = 0x0304;
    for (std::size_t i = 0; i < header.reserved.size(); ++i) header.reserved[i] = static_cast<std::uint8_t>(0x10 + i);
    std::uint8_t bytes[16] = {};
    book::encodeCatalogHeader(header, bytes);
    EXPECT_EQ(bytesOf(bytes, 4), std::string("\x01\x02\x03\x04"));
    EXPECT_EQ(bytes[4], 0x10);
    EXPECT_EQ(bytes[15], 0x1B);
    book::CatalogHeader back = book::decodeCatalogHeader(bytes);
    EXPECT_EQ(back.bookCount, 0x0102);
    EXPECT_EQ(back.version, 0x0304);
    EXPECT_EQ(back.reserved, header.reserved);
    // The count is signed.
    bytes[0] = 0xFF;
    bytes[1] = 0xFE;
    EXPECT_EQ(book::decodeCatalogHeader(bytes).bookCount, -2);
}

TEST(CatalogRecords, EntryFieldsSitAtTheirOffsets) {
    book::CatalogEntry entry;
    entry.bookType = 0x30;
    entry.reserved1 = 0x7F;
    entry.title.fill(0x21);
    std::memcpy(entry.directoryName.data(), "VODIRI37", 8);
    entry.reserved2 = 0x0A0B0C0D;
    entry.indexTableBlock = 0x0102;
    entry.reserved3 = {0xE1, 0xE2, 0xE3, 0xE4};
    entry.fullWidthGaijiNames.fill('F');
    entry.halfWidthGaijiNames.fill('H');
    std::uint8_t bytes[164] = {};
    book::encodeCatalogEntry(entry, bytes);
    EXPECT_EQ(bytes[0], 0x30);
    EXPECT_EQ(bytes[1], 0x7F);
    EXPECT_EQ(bytes[2], 0x21);
    EXPECT_EQ(bytes[81], 0x21);
    EXPECT_EQ(bytesOf(bytes + 82, 8), "VODIRI37");
    EXPECT_EQ(bytesOf(bytes + 90, 4), std::string("\x0A\x0B\x0C\x0D"));
    EXPECT_EQ(bytesOf(bytes + 94, 2), std::string("\x01\x02"));
    EXPECT_EQ(bytesOf(bytes + 96, 4), std::string("\xE1\xE2\xE3\xE4"));
    EXPECT_EQ(bytesOf(bytes + 100, 32), std::string(32, 'F'));
    EXPECT_EQ(bytesOf(bytes + 132, 32), std::string(32, 'H'));
    book::CatalogEntry back = book::decodeCatalogEntry(bytes);
    std::uint8_t again[164] = {};
    book::encodeCatalogEntry(back, again);
    EXPECT_EQ(bytesOf(again, 164), bytesOf(bytes, 164));
    EXPECT_EQ(back.reserved2, 0x0A0B0C0Du);
    EXPECT_EQ(back.indexTableBlock, 0x0102);
}

TEST(CatalogRecords, ReadAndWriteThroughTheFileAtTheirSlots) {
    TempDir dir;
    book::OutputFile out;
    testsupport::writeFileBytes(dir / "CATALOGS", "");
    ASSERT_TRUE(book::openForUpdate(out, "catalog", dir / "CATALOGS"));
    book::CatalogHeader header;
    header.bookCount = 2;
    header.version = 1;
    book::writeCatalogHeader(header, out);
    book::CatalogEntry entry;
    entry.indexTableBlock = 1;
    std::memcpy(entry.directoryName.data(), "VODIRI05", 8);
    book::writeCatalogEntry(entry, out, 1);
    EXPECT_EQ(book::outputTell(out), 16 + 2 * 164);

    book::CatalogHeader readHeader;
    EXPECT_EQ(book::readCatalogHeader(readHeader, out), 16u);
    EXPECT_EQ(readHeader.bookCount, 2);
    book::CatalogEntry readEntry;
    EXPECT_EQ(book::readCatalogEntry(readEntry, out, 1), 164u);
    EXPECT_EQ(readEntry.directoryName, entry.directoryName);
    // Past the end: nothing held, zeros read.
    EXPECT_EQ(book::readCatalogEntry(readEntry, out, 2), 0u);
    EXPECT_EQ(readEntry.directoryName[0], 0);
    book::closeOutput(out);
    std::string file = testsupport::readFileBytes(dir / "CATALOGS");
    ASSERT_EQ(file.size(), 16u + 2 * 164);
    EXPECT_EQ(file.substr(16 + 164 + 82, 8), "VODIRI05");
    EXPECT_EQ(file.substr(0, 4), std::string("\x00\x02\x00\x01", 4));
}

cli::RunSettings settingsFor(int number) {
    cli::RunSettings settings;
    for (const cli::DictionaryInfo& row : cli::kDictionaryTable) {
        if (row.number == number) settings.dictionary = &row;
    }
    char name[16];
    std::snprintf(name, sizeof name, "VODIRI%02d", number);
    settings.bookName = name;
    return settings;
}

TEST(CatalogEntryContents, GaijiNamesByDictionary) {
    charset::initFullWidthTable();
    book::CatalogEntry previous;
    previous.fullWidthGaijiNames.fill('x');
    previous.halfWidthGaijiNames.fill('y');
    previous.reserved3 = {1, 2, 3, 4};
    previous.reserved2 = 77;
    const std::string full4 = "GAI16F00GAI24F00GAI30F00GAI48F00";
    const std::string half4 = "GAI16H00GAI24H00GAI30H00GAI48H00";
    // A source directory holding the disc's four half-width fonts (their
    // names in either case; the contents do not matter here).
    TempDir disc;
    testsupport::makeDirectories(disc / "FONTDATA");
    for (const char* name : {"GAI08X16.FNT", "gai12x24.fnt", "GAI15X30.FNT", "GAI24X48.FNT"}) {
        testsupport::writeFileBytes(disc / (std::string("FONTDATA/") + name), "");
    }
    struct Case { int number; bool halfwidthSources; std::string full; std::string half; };
    const std::string chr2 = std::string("GAI16F00GAI24F00") + std::string(16, '\0');
    const Case cases[] = {
        {24, false, chr2, std::string(32, 'y')},
        {24, true, chr2, half4},
        {36, false, full4, half4},
        {37, false, full4, half4},
        {1, false, std::string(32, 'x'), half4},
        {16, false, std::string(32, 'x'), half4},
    };
    for (const Case& c : cases) {
        cli::RunSettings settings = settingsFor(c.number);
        if (c.halfwidthSources) settings.sourceDir = disc / "";
        book::CatalogEntry entry = book::buildCatalogEntry(settings, previous);
        EXPECT_EQ(bytesOf(entry.fullWidthGaijiNames.data(), 32), c.full) << c.number;
        EXPECT_EQ(bytesOf(entry.halfWidthGaijiNames.data(), 32), c.half) << c.number;
        EXPECT_EQ(entry.reserved3, previous.reserved3);
        EXPECT_EQ(entry.reserved2, 0u);
        EXPECT_EQ(entry.indexTableBlock, 1);
    }
}

TEST(CatalogEntryContents, EveryTitleFitsTheFieldWithItsTerminator) {
    charset::initFullWidthTable();
    for (const cli::DictionaryInfo& row : cli::kDictionaryTable) {
        std::uint8_t jis[256] = {};
        std::size_t n = charset::mixedTextToJis(jis, row.title);
        EXPECT_LE(n + 1, 80u) << row.number;
        book::CatalogEntry entry = book::buildCatalogEntry(settingsFor(row.number), book::CatalogEntry{});
        EXPECT_EQ(bytesOf(entry.title.data(), n + 1), bytesOf(jis, n + 1)) << row.number;
        EXPECT_EQ(entry.title.back(), 0);
        EXPECT_EQ(entry.bookType, row.bookType);
    }
}

// ---- Scenarios through the built binary ----------------------------------------------------

// A volume in a temporary directory; runs convert or delete books in it.
// Conversion runs are judged by the catalog they leave, which is written
// before any other stage reads the (empty) source directory.
struct Volume {
    TempDir root;
    std::string source = root / "source";
    std::string dest = root / "dest";
    Volume() {
        testsupport::makeDirectories(source);
        testsupport::makeDirectories(dest);
    }
    std::string catalogPath() const { return dest + "/CATALOGS"; }
    std::string catalog() const { return testsupport::readFileBytes(catalogPath()); }
    testsupport::RunResult run(std::vector<std::string> options, int number) const {
        options.push_back(std::to_string(number));
        options.push_back(source);
        options.push_back(dest);
        return testsupport::runLexoconv(options);
    }
    void convert(int number, std::vector<std::string> options = {}) const {
        testsupport::RunResult result = run(options, number);
        ASSERT_TRUE(testsupport::fileExists(catalogPath())) << result.output;
    }
};

int countOf(const std::string& catalog) {
    return static_cast<std::int16_t>((static_cast<std::uint8_t>(catalog[0]) << 8) | static_cast<std::uint8_t>(catalog[1]));
}

std::string slot(const std::string& catalog, int k) { return catalog.substr(16 + 164 * static_cast<size_t>(k), 164); }
std::string nameIn(const std::string& catalog, int k) { return slot(catalog, k).substr(82, 8); }
bool zerosFrom(const std::string& bytes, std::size_t from) {
    return bytes.find_first_not_of('\0', from) == std::string::npos;
}

std::string header(int count, int version) {
    std::string h(16, '\0');
    h[0] = static_cast<char>(count >> 8);
    h[1] = static_cast<char>(count);
    h[2] = static_cast<char>(version >> 8);
    h[3] = static_cast<char>(version);
    return h;
}

// A foreign entry naming directory `name`, its other bytes `fill`.
std::string foreignEntry(const std::string& name, char fill) {
    std::string e(164, fill);
    e.replace(82, 8, name);
    return e;
}

std::string padded(std::string bytes) {
    bytes.resize((bytes.size() + 2047) / 2048 * 2048, '\0');
    return bytes;
}

TEST(CatalogScenario, FirstBookCreatesTheCatalog) {
    Volume volume;
    testsupport::RunResult result = volume.run({}, 37);
    EXPECT_EQ(result.output.substr(0, 8), testsupport::sjis("書籍名: "));
    std::string catalog = volume.catalog();
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(catalog.substr(0, 16), header(1, 1));
    std::string entry = slot(catalog, 0);
    EXPECT_EQ(entry[0], '\x30');
    EXPECT_EQ(entry[1], '\0');
    // 研究社 新和英中辞典 in JIS X 0208, then zeros.
    const std::string title = "\x38\x26\x35\x66\x3C\x52\x21\x21\x3F\x37\x4F\x42\x31\x51\x43\x66\x3C\x2D\x45\x35";
    EXPECT_EQ(entry.substr(2, 80), title + std::string(60, '\0'));
    EXPECT_EQ(entry.substr(82, 8), "VODIRI37");
    EXPECT_EQ(entry.substr(90, 10), std::string("\0\0\0\0\0\x01\0\0\0\0", 10));
    EXPECT_EQ(entry.substr(100, 32), "GAI16F00GAI24F00GAI30F00GAI48F00");
    EXPECT_EQ(entry.substr(132, 32), "GAI16H00GAI24H00GAI30H00GAI48H00");
    EXPECT_TRUE(zerosFrom(catalog, 16 + 164));
}

TEST(CatalogScenario, LatinTitleIsFullWidth) {
    Volume volume;
    volume.convert(1);
    std::string entry = slot(volume.catalog(), 0);
    EXPECT_EQ(entry[0], '\x80');
    // "Grupo Anaya English-Spanish": letters 0x23xx, space 2121, hyphen 215D.
    EXPECT_EQ(entry.substr(2, 12), "\x23\x47\x23\x72\x23\x75\x23\x70\x23\x6F\x21\x21");
    EXPECT_EQ(entry.substr(2 + 2 * 18, 4), "\x23\x68\x21\x5D");
    EXPECT_EQ(entry.substr(2 + 2 * 27, 26), std::string(26, '\0'));
    EXPECT_EQ(entry.substr(100, 32), std::string(32, '\0'));
}

TEST(CatalogScenario, ReconversionReplacesTheEntryInPlace) {
    Volume volume;
    volume.convert(24);
    volume.convert(37);
    std::string before = volume.catalog();
    // Bytes 96-99 and the unused half-width names of dictionary 24 belong to
    // whoever wrote them: a replacement keeps them.
    std::string edited = before;
    edited.replace(16 + 96, 4, "\x11\x22\x33\x44");
    edited.replace(16 + 132, 8, "OTHERNAM");
    testsupport::writeFileBytes(volume.catalogPath(), edited);
    volume.convert(24);
    EXPECT_EQ(volume.catalog(), edited);
    volume.convert(37);
    EXPECT_EQ(volume.catalog(), edited);
}

TEST(CatalogScenario, SecondBookIsAppendedWithItsOwnUnsetFields) {
    Volume volume;
    volume.convert(37);
    volume.convert(24);
    std::string catalog = volume.catalog();
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(countOf(catalog), 2);
    EXPECT_EQ(nameIn(catalog, 0), "VODIRI37");
    EXPECT_EQ(nameIn(catalog, 1), "VODIRI24");
    EXPECT_EQ(slot(catalog, 1).substr(100, 32), std::string("GAI16F00GAI24F00") + std::string(16, '\0'));
    EXPECT_EQ(slot(catalog, 1).substr(132, 32), std::string(32, '\0'));
    EXPECT_TRUE(zerosFrom(catalog, 16 + 2 * 164));
}

TEST(CatalogScenario, ThirteenthBookGrowsTheCatalogToTwoBlocks) {
    Volume volume;
    const int numbers[] = {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15};
    for (int n : numbers) volume.convert(n);
    std::string catalog = volume.catalog();
    ASSERT_EQ(catalog.size(), 4096u);
    EXPECT_EQ(countOf(catalog), 13);
    EXPECT_EQ(nameIn(catalog, 12), "VODIRI15");
    EXPECT_TRUE(zerosFrom(catalog, 2148));
    // Re-converting the first book changes neither count nor length.
    volume.convert(1);
    EXPECT_EQ(volume.catalog(), catalog);
}

TEST(CatalogScenario, NewCatalogOptionDropsTheOtherBooks) {
    Volume volume;
    volume.convert(1);
    volume.convert(2);
    volume.convert(3);
    volume.convert(37, {"-C"});
    std::string catalog = volume.catalog();
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(catalog.substr(0, 16), header(1, 1));
    EXPECT_EQ(nameIn(catalog, 0), "VODIRI37");
    EXPECT_TRUE(zerosFrom(catalog, 16 + 164));
}

// Leaves the files a converted book has, so deletion can be seen.
void plantBookFiles(const Volume& volume, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "VODIRI%02d", number);
    std::string book = volume.dest + "/" + name;
    testsupport::makeDirectories(book + "/DATA");
    testsupport::makeDirectories(book + "/GAIJI");
    testsupport::writeFileBytes(book + "/DATA/HONMON", std::string(4096, 'h'));
    for (const char* font : {"GAI16H00", "GAI24H00", "GAI30H00", "GAI48H00", "GAI16F00", "GAI24F00", "GAI30F00",
                             "GAI48F00"}) {
        testsupport::writeFileBytes(book + "/GAIJI/" + font, "font");
    }
}

TEST(CatalogScenario, DeletingTheMiddleBookMovesTheLastOneUp) {
    Volume volume;
    volume.convert(1);
    volume.convert(2);
    volume.convert(3);
    for (int n : {1, 2, 3}) plantBookFiles(volume, n);
    testsupport::writeFileBytes(volume.source + "/marker", "untouched");
    std::string before = volume.catalog();

    testsupport::RunResult result = volume.run({"-d"}, 2);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string catalog = volume.catalog();
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(countOf(catalog), 2);
    EXPECT_EQ(catalog.substr(2, 14), before.substr(2, 14));
    EXPECT_EQ(slot(catalog, 0), slot(before, 0));
    EXPECT_EQ(slot(catalog, 1), slot(before, 2));
    EXPECT_TRUE(zerosFrom(catalog, 344));
    EXPECT_FALSE(testsupport::fileExists(volume.dest + "/VODIRI02"));
    EXPECT_TRUE(testsupport::fileExists(volume.dest + "/VODIRI01/DATA/HONMON"));
    EXPECT_TRUE(testsupport::fileExists(volume.dest + "/VODIRI03/GAIJI/GAI16H00"));
    EXPECT_EQ(testsupport::readFileBytes(volume.source + "/marker"), "untouched");
}

TEST(CatalogScenario, DeletingTheOnlyBookDeletesTheCatalog) {
    Volume volume;
    volume.convert(36);
    plantBookFiles(volume, 36);
    testsupport::RunResult result = volume.run({"-d"}, 36);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_FALSE(testsupport::fileExists(volume.catalogPath()));
    EXPECT_FALSE(testsupport::fileExists(volume.dest + "/VODIRI36"));
    EXPECT_TRUE(testsupport::fileExists(volume.dest));
}

TEST(CatalogScenario, DeletingAnUnlistedBookLeavesTheCatalog) {
    Volume volume;
    volume.convert(1);
    volume.convert(3);
    plantBookFiles(volume, 2);
    std::string before = volume.catalog();
    testsupport::RunResult result = volume.run({"-d"}, 2);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(volume.catalog(), before);
    EXPECT_FALSE(testsupport::fileExists(volume.dest + "/VODIRI02"));
}

TEST(CatalogScenario, DeleteModeWithoutCatalogOrSourceDirectory) {
    Volume volume;
    plantBookFiles(volume, 5);
    // A file the book directory does not own keeps it in place.
    testsupport::writeFileBytes(volume.dest + "/VODIRI05/GAIJI/README", "mine");
    testsupport::RunResult result = testsupport::runLexoconv({"-d", "5", volume.root / "no-such-source", volume.dest});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::string expected = testsupport::sjis("書籍名: ") + "Nicola Zanichelli En-Ge-Fr-It-Sp\n";
    EXPECT_EQ(result.output, expected);
    EXPECT_FALSE(testsupport::fileExists(volume.catalogPath()));
    EXPECT_FALSE(testsupport::fileExists(volume.dest + "/VODIRI05/DATA"));
    EXPECT_FALSE(testsupport::fileExists(volume.dest + "/VODIRI05/GAIJI/GAI16H00"));
    EXPECT_TRUE(testsupport::fileExists(volume.dest + "/VODIRI05/GAIJI/README"));
    EXPECT_FALSE(testsupport::fileExists(volume.root / "no-such-source"));
}

TEST(CatalogScenario, EmptyCatalogIsDeletedInDeleteMode) {
    Volume volume;
    testsupport::writeFileBytes(volume.catalogPath(), padded(header(0, 1)));
    EXPECT_EQ(volume.run({"-d"}, 7).exitCode, 0);
    EXPECT_FALSE(testsupport::fileExists(volume.catalogPath()));
}

TEST(CatalogScenario, DirectoryNamesMatchByteForByte) {
    Volume volume;
    std::string lower = padded(header(1, 1) + foreignEntry("vodiri01", '\x01'));
    testsupport::writeFileBytes(volume.catalogPath(), lower);
    EXPECT_EQ(volume.run({"-d"}, 1).exitCode, 0);
    EXPECT_EQ(volume.catalog(), lower);
    volume.convert(1);
    std::string catalog = volume.catalog();
    EXPECT_EQ(countOf(catalog), 2);
    EXPECT_EQ(slot(catalog, 0), slot(lower, 0));
    EXPECT_EQ(nameIn(catalog, 1), "VODIRI01");
}

TEST(CatalogScenario, MissingDestinationIsACreateError) {
    Volume volume;
    std::string missing = volume.root / "no-such-dest";
    testsupport::RunResult result = testsupport::runLexoconv({"37", volume.source, missing});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(testsupport::sjis("エラー: 変換先カタログファイル '") + missing + "/CATALOGS" +
                                 testsupport::sjis("' を作成できません\n")),
              std::string::npos)
        << result.output;
}

// ---- Catalogs that lie ---------------------------------------------------------------------

TEST(CatalogScenario, CountBeyondTheFileIsMendedWithoutLosingEntries) {
    struct Case {
        const char* name;
        std::string file;          // catalog before the run
        std::vector<std::string> kept;  // entries really there, in order
    };
    const std::string a = foreignEntry("BOOKAAAA", '\x0A');
    const std::string b = foreignEntry("BOOKBBBB", '\x0B');
    const Case cases[] = {
        // Count 5, two whole entries and a piece of a third.
        {"cut-off file", header(5, 1) + a + b + std::string(50, '\x0C'), {a, b}},
        // A count the file can hold is trusted, even over empty slots.
        {"count within the file", padded(header(5, 1) + a + b), {a, b, std::string(164, '\0'),
                                                                 std::string(164, '\0'), std::string(164, '\0')}},
        // A count beyond the file's whole block: the empty slots after the
        // last named entry are padding, not books.
        {"zeros beyond the count", padded(header(20, 1) + a + std::string(164, '\0') + b), {a, std::string(164, '\0'), b}},
        // A negative count.
        {"negative count", padded(header(0xFFFF, 1) + a + b), {a, b}},
        // Shorter than its header: no entries, a fresh header.
        {"short header", std::string("\x00\x09\x00", 3), {}},
        {"empty file", std::string(), {}},
    };
    for (const Case& c : cases) {
        for (bool replace : {false, true}) {
            Volume volume;
            testsupport::writeFileBytes(volume.catalogPath(), c.file);
            volume.convert(37);
            if (replace) volume.convert(37);  // the replacement path keeps it right
            std::string catalog = volume.catalog();
            SCOPED_TRACE(std::string(c.name) + (replace ? ", converted twice" : ""));
            ASSERT_EQ(catalog.size(), 2048u);
            const int count = static_cast<int>(c.kept.size());
            EXPECT_EQ(countOf(catalog), count + 1);
            EXPECT_EQ(catalog.substr(2, 2), std::string("\x00\x01", 2));
            for (int k = 0; k < count; ++k) EXPECT_EQ(slot(catalog, k), c.kept[static_cast<size_t>(k)]);
            EXPECT_EQ(nameIn(catalog, count), "VODIRI37");
            EXPECT_TRUE(zerosFrom(catalog, 16 + 164 * static_cast<size_t>(count + 1)));
        }
    }
}

TEST(CatalogScenario, LyingCountIsMendedWhenReplacingOrDeleting) {
    const std::string a = foreignEntry("BOOKAAAA", '\x0A');
    const std::string b = foreignEntry("VODIRI37", '\x0B');
    const std::string c = foreignEntry("BOOKCCCC", '\x0C');
    const std::string lying = header(9, 1) + a + b + c + std::string(100, '\x0D');

    Volume replaced;
    testsupport::writeFileBytes(replaced.catalogPath(), lying);
    replaced.convert(37);
    std::string catalog = replaced.catalog();
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(countOf(catalog), 3);
    EXPECT_EQ(slot(catalog, 0), a);
    EXPECT_EQ(nameIn(catalog, 1), "VODIRI37");
    EXPECT_EQ(slot(catalog, 2), c);
    EXPECT_TRUE(zerosFrom(catalog, 16 + 3 * 164));

    Volume deleted;
    testsupport::writeFileBytes(deleted.catalogPath(), lying);
    EXPECT_EQ(deleted.run({"-d"}, 37).exitCode, 0);
    catalog = deleted.catalog();
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(countOf(catalog), 2);
    EXPECT_EQ(slot(catalog, 0), a);
    EXPECT_EQ(slot(catalog, 1), c);
    EXPECT_TRUE(zerosFrom(catalog, 16 + 2 * 164));

    Volume unlisted;
    testsupport::writeFileBytes(unlisted.catalogPath(), lying);
    EXPECT_EQ(unlisted.run({"-d"}, 1).exitCode, 0);
    catalog = unlisted.catalog();
    ASSERT_EQ(catalog.size(), 2048u);
    EXPECT_EQ(countOf(catalog), 3);
    EXPECT_EQ(catalog.substr(16, 3 * 164), a + b + c);
    EXPECT_TRUE(zerosFrom(catalog, 16 + 3 * 164));

    // A file that holds no whole entry at all is an empty catalog: deleted.
    Volume empty;
    testsupport::writeFileBytes(empty.catalogPath(), header(4, 1) + std::string(100, '\x0E'));
    EXPECT_EQ(empty.run({"-d"}, 37).exitCode, 0);
    EXPECT_FALSE(testsupport::fileExists(empty.catalogPath()));
}

}  // namespace

namespace {

TEST(CatalogScenario, WriteErrorsEndTheRun) {
    if (!testsupport::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Volume volume;
    std::filesystem::create_symlink("/dev/full", volume.catalogPath());
    testsupport::RunResult result = volume.run({}, 37);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(testsupport::sjis("' に書き込めません\n")), std::string::npos) << result.output;
}

TEST(CatalogScenario, FullCountCannotGrow) {
    // 32767 entries, the largest count the signed field holds: the book is
    // refused instead of wrapping the count to a negative number.
    Volume volume;
    const int count = 32767;
    std::string file = header(count, 1);
    file.reserve(16 + 164 * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) file += foreignEntry("BOOKNNNN", '\x01');
    testsupport::writeFileBytes(volume.catalogPath(), file);
    testsupport::RunResult result = volume.run({}, 37);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find(testsupport::sjis("' に書き込めません\n")), std::string::npos) << result.output;
    EXPECT_EQ(volume.catalog(), file);
}

}  // namespace

namespace {

// Corrupted catalogs, registered into and deleted from in this process (under
// the sanitizers in a sanitizer build): whatever the header claims, the
// result names the book once, within a count the file really holds.
TEST(CatalogFuzz, RandomCatalogsStayConsistent) {
    charset::initFullWidthTable();
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        TempDir dir;
        cli::RunSettings settings = settingsFor(37);
        settings.destDir = dir.path + "/";
        settings.bookDir = settings.destDir + settings.bookName;
        settings.dataDir = settings.bookDir + "/DATA";
        settings.gaijiDir = settings.bookDir + "/GAIJI";
        const std::string path = dir / "CATALOGS";

        // Whole entries, some naming the book, then a random tail.
        std::string file = header(static_cast<int>(next() % 8 == 0 ? next() & 0xFFFF : next() % 8), 1);
        const int entries = static_cast<int>(next() % 5);
        for (int k = 0; k < entries; ++k) {
            file += foreignEntry(next() % 3 == 0 ? "VODIRI37" : "BOOKXXXX", static_cast<char>(next()));
        }
        file += std::string(next() % 200, static_cast<char>(next() % 2 ? 0 : next()));
        if (next() % 10 == 0) file.resize(next() % 16);
        testsupport::writeFileBytes(path, file);
        SCOPED_TRACE("round " + std::to_string(round));

        book::registerBook(settings);
        std::string catalog = testsupport::readFileBytes(path);
        const int count = countOf(catalog);
        ASSERT_GE(count, 1);
        ASSERT_LE(16 + 164 * static_cast<size_t>(count), catalog.size());
        int named = 0;
        for (int k = 0; k < count; ++k) named += nameIn(catalog, k) == "VODIRI37";
        EXPECT_GE(named, 1);

        settings.deleteBook = true;
        book::removeBook(settings);
        if (testsupport::fileExists(path)) {
            catalog = testsupport::readFileBytes(path);
            const int left = countOf(catalog);
            EXPECT_GE(left, 1);
            EXPECT_EQ(left, count - 1);
            ASSERT_LE(16 + 164 * static_cast<size_t>(left), catalog.size());
            EXPECT_EQ(catalog.size() % 2048, 0u);
            EXPECT_TRUE(zerosFrom(catalog, 16 + 164 * static_cast<size_t>(left)));
        } else {
            EXPECT_EQ(count, 1);
        }
    }
}

}  // namespace
