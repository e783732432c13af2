/*
 * Checks the catalog at two levels: single header and entry records against fixed byte offsets,
 * and whole images that are decoded, changed and encoded again. The image is a 16-byte header
 * followed by 164-byte entries, with zeros up to a multiple of 2048. Helpers put foreign images
 * together byte by byte without the catalog's own encoder, so the decoder also meets input that
 * the encoder did not produce. Books enter a catalog through settings and font counts built from a
 * dictionary number, and the results are mostly compared as encoded bytes, which also covers the
 * reserved fields.
 */
#include "book/catalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "book/byte_order.h"
#include "charset/jis.h"
#include "gaiji/gaiji_stage.h"
#include "support/run_binary.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

// ---- Records in memory ------------------------------------------------------------

std::string bytesOf(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Each field gets a value whose bytes all differ, so a swapped byte order or a shifted offset
// shows up. The count takes bytes 0-1, the version 2-3 and the reserved bytes 4-15, whose last
// value is 0x10 + 11 = 0x1B.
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
    // 0xFFFE as a signed 16-bit number is -2; read unsigned it would be 65534, and a negative
    // count could not be told from a large one.
    bytes[1] = 0xFE;
    EXPECT_EQ(book::decodeCatalogHeader(bytes).bookCount, -2);
}

// The offsets add up to the record's 164 bytes: type 0, reserved 1, title 2-81, directory name
// 82-89, reserved 90-93, index block 94-95, reserved 96-99, then two font name fields of 32 bytes
// at 100 and 132.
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
    // The round trip is judged on the encoded bytes, so a field lost in decoding shows up without
    // comparing the members one by one.
    book::CatalogEntry back = book::decodeCatalogEntry(bytes);
    std::uint8_t again[164] = {};
    book::encodeCatalogEntry(back, again);
    EXPECT_EQ(bytesOf(again, 164), bytesOf(bytes, 164));
    EXPECT_EQ(back.reserved2, 0x0A0B0C0Du);
    EXPECT_EQ(back.indexTableBlock, 0x0102);
}

// Fills in just the dictionary row and the book name. A number of one or two digits gives eight
// characters, as 1 gives VODIRI01, which is exactly the width of the directory name field.
run::RunSettings settingsFor(int number) {
    run::RunSettings settings;
    settings.dictionary = run::findDictionary(number);
    char name[16];
    std::snprintf(name, sizeof name, "VODIRI%02d", number);
    settings.bookName = name;
    return settings;
}

// The fonts the gaiji stage gives a book (dictionary 24's half-width ones
// only when the disc has them; these tests' discs have none).
run::GaijiFonts fontsFor(int number) { return gaiji::bookGaijiFonts(settingsFor(number)); }

// A font count of zero leaves that side's names as the previous entry had them, while a nonzero
// count rewrites the whole 32-byte field. The previous entry is filled with 'x' and 'y' so that
// kept names can be recognised.
TEST(CatalogEntryContents, GaijiNamesByDictionary) {
    book::CatalogEntry previous;
    previous.fullWidthGaijiNames.fill('x');
    previous.halfWidthGaijiNames.fill('y');
    previous.reserved3 = {1, 2, 3, 4};
    previous.reserved2 = 77;
    const std::string full4 = "GAI16F00GAI24F00GAI30F00GAI48F00";
    const std::string half4 = "GAI16H00GAI24H00GAI30H00GAI48H00";
    struct Case { int number; run::GaijiFonts fonts; std::string full; std::string half; };
    // Two fonts fill 2 * 8 = 16 bytes; the other 16 must be zeros and not the previous entry's
    // 'x'. The length is given to the string because a literal would end at its first zero.
    const std::string chr2 = std::string("GAI16F00GAI24F00") + std::string(16, '\0');
    const Case cases[] = {
        {24, {2, 0}, chr2, std::string(32, 'y')},
        {24, {2, 4}, chr2, half4},
        {37, {4, 4}, full4, half4},
        {1, {0, 4}, std::string(32, 'x'), half4},
    };
    for (const Case& c : cases) {
        book::CatalogEntry entry = book::buildCatalogEntry(settingsFor(c.number), c.fonts, previous);
        EXPECT_EQ(bytesOf(entry.fullWidthGaijiNames.data(), 32), c.full) << c.number;
        EXPECT_EQ(bytesOf(entry.halfWidthGaijiNames.data(), 32), c.half) << c.number;
        // The two reserved fields behave differently: reserved3 is carried over from the previous
        // entry, while reserved2 is reset to zero even though it held 77. The index block is 1
        // whatever the previous entry said.
        EXPECT_EQ(entry.reserved3, previous.reserved3);
        EXPECT_EQ(entry.reserved2, 0u);
        EXPECT_EQ(entry.indexTableBlock, 1);
    }
}

// Goes through the whole dictionary table, so a row added there with too long a title fails here.
// The title is converted into 256 bytes, more than the field's 80, so n shows its full length; the
// terminator leaves room for 79 bytes of JIS, or 39 two-byte characters.
TEST(CatalogEntryContents, EveryTitleFitsTheFieldWithItsTerminator) {
    for (const run::DictionaryInfo& row : run::kDictionaryTable) {
        std::uint8_t jis[256] = {};
        std::size_t n = charset::mixedTextToJis(jis, row.title);
        EXPECT_LE(n + 1, 80u) << row.number;
        book::CatalogEntry entry = book::buildCatalogEntry(settingsFor(row.number), run::GaijiFonts{0, 4}, book::CatalogEntry{});
        EXPECT_EQ(bytesOf(entry.title.data(), n + 1), bytesOf(jis, n + 1)) << row.number;
        EXPECT_EQ(entry.title.back(), 0);
        EXPECT_EQ(entry.bookType, row.bookType);
    }
}

// ---- The catalog in memory: what can be a catalog ------------------------------------------

std::string header(int count, int version) {
    // The count is cut to 16 bits, so a caller passes 0xFFFF to get the bytes FF FF, which read
    // back as -1. The twelve bytes after the version stay zero.
    std::string h(16, '\0');
    book::putBE16(h.data(), static_cast<std::uint16_t>(count));
    book::putBE16(h.data() + 2, static_cast<std::uint16_t>(version));
    return h;
}

// An entry another tool wrote, naming directory `name`: a JIS title, font
// names, and `fill` in every byte that no reader checks.
std::string foreignEntry(const std::string& name, char fill) {
    // The fill comes first and the checked fields are then laid over it, so it remains in bytes
    // 0-1 and 90-99. The name must be exactly eight characters: replace() would otherwise change
    // the entry's length and shift the font names behind it.
    std::string e(164, fill);
    e.replace(2, 80, std::string(80, '\0'));
    e.replace(2, 6, "\x23\x41\x23\x42\x21\x21");  // "ＡＢ　"
    e.replace(82, 8, name);
    e.replace(100, 64, std::string(64, '\0'));
    e.replace(132, 8, "GAIJI16N");
    return e;
}

// Rounds up to whole 2048-byte blocks: a header and two entries, 16 + 2 * 164 = 344 bytes, become
// 2048, while an empty string or an exact multiple keeps its length.
std::string padded(std::string bytes) {
    bytes.resize((bytes.size() + 2047) / 2048 * 2048, '\0');
    return bytes;
}

bool decodes(const std::string& file, book::Catalog& catalog) {
    return book::decodeCatalog(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), catalog);
}

std::string encoded(const book::Catalog& catalog) {
    std::vector<std::uint8_t> bytes = book::encodeCatalog(catalog);
    return std::string(bytes.begin(), bytes.end());
}

int countOf(const std::string& catalog) {
    // The cast restores the sign that the 16-bit read drops, so FF FF gives -1 and not 65535.
    return static_cast<std::int16_t>(book::readBE16(catalog.data()));
}

// Slots count from 0: slot 2 starts at 16 + 2 * 164 = 344. The result is a copy, so it stays valid
// when the catalog is encoded again.
std::string slot(const std::string& catalog, int k) { return catalog.substr(16 + 164 * static_cast<size_t>(k), 164); }
std::string nameIn(const std::string& catalog, int k) { return slot(catalog, k).substr(82, 8); }
bool zerosFrom(const std::string& bytes, std::size_t from) {
    // Looks at the bytes from that position to the end. A position at or past the end finds
    // nothing and counts as zeros.
    return bytes.find_first_not_of('\0', from) == std::string::npos;
}

TEST(CatalogImage, ItsOwnBytesComeBackUnchanged) {
    book::Catalog catalog;
    // Four books need 16 + 4 * 164 = 672 bytes, hence one block. They are appended in the order of
    // registration, which is why slot 3 holds the last one.
    for (int number : {1, 24, 36, 37}) ASSERT_TRUE(book::addBook(catalog, settingsFor(number), fontsFor(number)));
    const std::string bytes = encoded(catalog);
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(0, 16), header(4, 1));
    EXPECT_EQ(nameIn(bytes, 3), "VODIRI37");
    EXPECT_TRUE(zerosFrom(bytes, 16 + 4 * 164));
    book::Catalog back;
    ASSERT_TRUE(decodes(bytes, back));
    // Bytes the encoder wrote itself must decode without a mend; the flag would otherwise report a
    // repair on a sound catalog.
    EXPECT_FALSE(back.mended);
    EXPECT_EQ(encoded(back), bytes);
    // The thirteenth entry ends at byte 2148: two blocks.
    for (int number : {2, 3, 4, 5, 6, 7, 10, 11, 12}) ASSERT_TRUE(book::addBook(back, settingsFor(number), fontsFor(number)));
    EXPECT_EQ(encoded(back).size(), 4096u);
}

// Every way a run starts a catalog writes the header of a new one: count,
// version 1, twelve zeros.
TEST(CatalogImage, EveryNewCatalogHasVersionOne) {
    // The directory is new and empty, so loading from it takes the path for an absent file, which
    // must give a catalog that can be used and not a failure.
    TempDir dir;
    const std::pair<const char*, book::Catalog> starts[] = {
        {"first run: no file", book::loadCatalog(dir / "CATALOGS")},
        {"-C", book::Catalog{}},
    };
    for (const auto& [name, start] : starts) {
        // The table's catalogs are const and addBook changes the one it is given, so each start is
        // copied first.
        book::Catalog catalog = start;
        ASSERT_TRUE(book::addBook(catalog, settingsFor(37), fontsFor(37)));
        EXPECT_EQ(encoded(catalog).substr(0, 16), header(1, 1)) << name;
    }
}

// A negative count is mended; what cannot be a catalog is refused, a file
// cut short before the entries its count says among it.
TEST(CatalogImage, NegativeCountsAreMendedAndWhatIsCutOrJunkIsRefused) {
    // The two fills differ, so the comparison tells the entries apart and also shows that bytes no
    // reader checks come through unchanged.
    const std::string a = foreignEntry("BOOKAAAA", '\x0A');
    const std::string b = foreignEntry("BOOKBBBB", '\x0B');
    const std::string empty(164, '\0');
    // Overwrites as many bytes as it is given, so the entry stays 164 long. It takes the entry by
    // value, which leaves a and b whole for the other cases.
    auto with = [](std::string entry, std::size_t at, const std::string& bytes) {
        return entry.replace(at, bytes.size(), bytes);
    };
    struct Case {
        const char* name;
        std::string file;
        bool valid;
        std::vector<std::string> kept;  // the entries a valid one holds
    };
    // A positive count has to fit the file: 20 entries need 16 + 20 * 164 = 3296 bytes where one
    // block has 2048, while 3 entries need 508 and fit, the zero slot being kept as an entry. For
    // the count -1 the entries are found from the slots themselves, which gives the two that are
    // filled.
    const Case cases[] = {
        {"honest count", padded(header(2, 1) + a + b), true, {a, b}},
        {"count within the file over empty slots", padded(header(3, 1) + a + b), true, {a, b, empty}},
        {"negative count", padded(header(0xFFFF, 1) + a + b), true, {a, b}},
        {"empty file", "", false, {}},
        {"cut inside its third entry", header(5, 1) + a + b + std::string(50, '\x0C'), false, {}},
        {"a count beyond its block", padded(header(20, 1) + a + empty + b), false, {}},
        {"cut after its header", header(6, 1), false, {}},
        {"a font slot readers skip", padded(header(1, 1) + with(a, 100, "\x80zzzzzzz")), true,
         {with(a, 100, "\x80zzzzzzz")}},
        {"a name padded with spaces", padded(header(1, 1) + with(a, 82, "BOOK    ")), true, {with(a, 82, "BOOK    ")}},
        {"shorter than its header", std::string("\x00\x09\x00", 3), false, {}},
        {"garbage", std::string(4096, '\xA7'), false, {}},
        {"a text file", padded(std::string(30, ' ') + [] {
             // The spaces in front fill the header, so the count reads 0x2020 = 8224 entries, far
             // more than the single block can hold.
             std::string text;
             for (int line = 0; line < 20; ++line) text += "volume notes, line " + std::to_string(line) + "\n";
             return text;
         }()), false, {}},
        {"a directory name with a control byte", padded(header(1, 1) + with(a, 84, "\x01")), false, {}},
        {"an empty directory name", padded(header(1, 1) + with(a, 82, std::string(8, '\0'))), false, {}},
        {"a title that is no JIS", padded(header(1, 1) + with(a, 4, "\x81\x40")), false, {}},
        {"a title with half a character", padded(header(1, 1) + with(a, 2, std::string("\x23\x41\x23\0\0\0", 6))), false, {}},
        {"a font name that is no ASCII", padded(header(1, 1) + with(a, 132, "GA\x01")), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book::Catalog catalog;
        ASSERT_EQ(decodes(c.file, catalog), c.valid);
        // After a refusal nothing is asked of the catalog's contents; the return value alone is
        // the answer.
        if (!c.valid) continue;
        ASSERT_EQ(catalog.entries.size(), c.kept.size());
        for (std::size_t k = 0; k < c.kept.size(); ++k) {
            std::uint8_t bytes[164];
            book::encodeCatalogEntry(catalog.entries[k], bytes);
            EXPECT_EQ(bytesOf(bytes, 164), c.kept[k]);
        }
    }
    // Larger than any count describes: refused before its entries are read.
    std::vector<std::uint8_t> huge(static_cast<std::size_t>(book::kMaxCatalogSize) + 1, 0);
    book::Catalog catalog;
    // The length is one byte over the limit, so this pins the limit itself.
    EXPECT_FALSE(book::decodeCatalog(huge.data(), huge.size(), catalog));
}

TEST(CatalogImage, BooksAreReplacedInTheirSlotAppendedOrRemoved) {
    const std::string lower = foreignEntry("vodiri01", '\x01');
    book::Catalog catalog;
    ASSERT_TRUE(decodes(padded(header(1, 1) + lower), catalog));
    // Directory names match byte for byte: vodiri01 is another book.
    EXPECT_EQ(book::findBook(catalog, "VODIRI01"), -1);
    // The lower-case entry does not match, so this registration appends. The catalog then holds
    // vodiri01, VODIRI01 and VODIRI37 in slots 0 to 2.
    ASSERT_TRUE(book::addBook(catalog, settingsFor(1), fontsFor(1)));
    ASSERT_TRUE(book::addBook(catalog, settingsFor(37), fontsFor(37)));
    std::string before = encoded(catalog);
    EXPECT_EQ(countOf(before), 3);
    EXPECT_EQ(slot(before, 0), lower);

    // A replacement keeps its slot, bytes 96-99 and the names it does not set.
    catalog.entries[1].reserved3 = {0x11, 0x22, 0x33, 0x44};
    // Book 1 has no full-width fonts, so its registration must not touch this field and the
    // foreign name has to survive.
    std::memcpy(catalog.entries[1].fullWidthGaijiNames.data(), "OTHERNAM", 8);
    const std::string edited = encoded(catalog);
    ASSERT_TRUE(book::addBook(catalog, settingsFor(1), fontsFor(1)));
    ASSERT_TRUE(book::addBook(catalog, settingsFor(37), fontsFor(37)));
    // Registering both books again must change no byte at all: same slots, same count, and the
    // edits above still there.
    EXPECT_EQ(encoded(catalog), edited);

    // Removing the middle book moves the last one up and clears its slot.
    EXPECT_TRUE(book::removeBookEntry(catalog, "VODIRI01"));
    // The second removal finds no such entry and says so by returning false, leaving the catalog
    // as it was.
    EXPECT_FALSE(book::removeBookEntry(catalog, "VODIRI01"));
    const std::string after = encoded(catalog);
    EXPECT_EQ(countOf(after), 2);
    // Only the count in bytes 0-1 may change; the version and the reserved bytes stay.
    EXPECT_EQ(after.substr(2, 14), edited.substr(2, 14));
    EXPECT_EQ(slot(after, 1), slot(edited, 2));
    EXPECT_TRUE(zerosFrom(after, 16 + 2 * 164));
}

TEST(CatalogImage, AFullCountCannotGrow) {
    book::Catalog catalog;
    // 32767 is the largest value of the signed 16-bit count; one more entry would be written as a
    // negative number. The default entries do not name the book, so adding it could only append,
    // and the refusal must leave the size alone.
    catalog.entries.resize(INT16_MAX);
    EXPECT_FALSE(book::addBook(catalog, settingsFor(37), fontsFor(37)));
    EXPECT_EQ(catalog.entries.size(), static_cast<std::size_t>(INT16_MAX));
}

// Random catalogs, registered into and deleted from in this process (under
// the sanitizers in a sanitizer build): a catalog that decodes names the
// book once after the registration, and has one entry less after removal.
TEST(CatalogImage, RandomCatalogsStayConsistent) {
    // A fixed seed repeats the same rounds on each run of a build, so a failing round can be found
    // again by its number. The shift drops the generator's lowest bits, which repeat after very
    // few steps.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int decoded = 0;
    for (int round = 0; round < 400; ++round) {
        // Seven times in eight the count is 0 to 7, near the 0 to 4 entries that follow, so that
        // many files decode; otherwise it may be any 16-bit value, negative ones included.
        std::string file = header(static_cast<int>(next() % 8 == 0 ? next() & 0xFFFF : next() % 8), 1);
        const int entries = static_cast<int>(next() % 5);
        for (int k = 0; k < entries; ++k) {
            std::string entry = foreignEntry(next() % 3 == 0 ? "VODIRI37" : "BOOKXXXX", static_cast<char>(next()));
            // One entry in four gets a random byte anywhere, which may hit a checked field or one
            // that is merely carried along.
            if (next() % 4 == 0) entry[next() % 164] = static_cast<char>(next());
            file += entry;
        }
        file += std::string(next() % 200, static_cast<char>(next() % 2 ? 0 : next()));
        // The file has at least its 16 header bytes here, so this cuts it to less than a header.
        if (next() % 10 == 0) file.resize(next() % 16);
        SCOPED_TRACE("round " + std::to_string(round));

        book::Catalog catalog;
        if (!decodes(file, catalog)) continue;
        ++decoded;
        // The random file is at most 16 + 4 * 164 + 199 = 871 bytes long, room for five entries,
        // so the limit on the count is never near and the registration has to succeed.
        ASSERT_TRUE(book::addBook(catalog, settingsFor(37), fontsFor(37)));
        std::string bytes = encoded(catalog);
        const int count = countOf(bytes);
        ASSERT_GE(count, 1);
        // The count written must describe entries that lie inside the image, whatever the count of
        // the random file was.
        ASSERT_LE(16 + 164 * static_cast<size_t>(count), bytes.size());
        EXPECT_EQ(bytes.size() % 2048, 0u);
        book::Catalog again;
        ASSERT_TRUE(decodes(bytes, again));
        EXPECT_GE(book::findBook(again, "VODIRI37"), 0);

        // The removal works on the catalog decoded from the new bytes, so it also tests that what
        // was encoded can be changed further.
        ASSERT_TRUE(book::removeBookEntry(again, "VODIRI37"));
        bytes = encoded(again);
        EXPECT_EQ(countOf(bytes), count - 1);
        EXPECT_TRUE(zerosFrom(bytes, 16 + 164 * static_cast<size_t>(count - 1)));
    }
    // Refused files skip the checks above, so this makes sure that more than a quarter of the 400
    // rounds got through them.
    EXPECT_GT(decoded, 100);
}

}  // namespace
