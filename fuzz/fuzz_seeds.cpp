// Writes the seed corpora of the fuzz targets, one directory per target
// below the directory given: small well-formed inputs made by the program's
// own writers, and a few damaged variants of them.
//   lexoconv-fuzz-seeds DIR
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "book/byte_order.h"
#include "book/catalog.h"
#include "gaiji/gaiji_stage.h"
#include "fuzz_support.h"
#include "sample/sample_builder.h"
#include "sample/sample_images.h"

using namespace lexoconv;

namespace {

// Builds small inputs with the program's own writers and the sample builders and stores them as
// starting corpora. main sets root first, because seed() puts its files below it, then runs the
// groups in turn. The books from sampleBooks() are built once and shared by the entry, body, index
// and link groups; the hand-marked one must stay last, as bodySeeds and linkSeeds fetch it with
// back(). Most damaged variants are copies of a good input with a few bytes overwritten or the
// tail cut off.
std::string root;

// A file of the same name is overwritten, so names must differ within a target; the loops number
// theirs with a counter. A directory that exists already is no error here.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(root + "/" + target);
    fuzz::writeFile(root + "/" + target + "/" + name, bytes);
}

// Catalogs made by registering books one after another.
void catalogSeeds() {
    std::string dest = fuzz::freshDir("seeds-catalog");
    std::string path = dest + book::kCatalogFileName;
    const int books[] = {1, 37, 24, 16};
    int registered = 0;
    // The catalog outlives the loop, so it grows by a book each round; path is rewritten each time
    // and ends up holding the fullest one.
    book::Catalog catalog;
    for (int number : books) {
        run::RunSettings settings = fuzz::parseSettings("", number, fuzz::workDir(), dest);
        fuzz::runGuarded([&] {
            book::addBook(catalog, settings, gaiji::bookGaijiFonts(settings));
            book::saveCatalog(catalog, path);
        });
        ++registered;
        seed("catalog_fuzz", "books" + std::to_string(registered), fuzz::readFile(path));
    }
    std::string four = fuzz::readFile(path);
    std::string lying = four;
    // The count is the big-endian word at the very start: 9 against four entries. The next
    // overwrite hits the same two bytes, where 0xFFFF reads as -1 in a signed 16-bit number.
    book::putBE16(lying.data(), 9);  // more books than entries
    seed("catalog_fuzz", "count-over-entries", lying);
    book::putBE16(lying.data(), 0xFFFF);  // negative
    seed("catalog_fuzz", "count-negative", lying);
    // The 16-byte header, one whole entry of 164 bytes and 50 bytes of the second, 230 in all,
    // while the count still speaks of all the books.
    seed("catalog_fuzz", "cut-in-entry", four.substr(0, 16 + 164 + 50));
    seed("catalog_fuzz", "cut-in-header", four.substr(0, 9));
    seed("catalog_fuzz", "empty", "");
}

// Sample books: generated entries of several dictionaries and a hand-made
// one with every kind of markup the description format knows.
std::vector<sample::SampleBook> sampleBooks() {
    std::vector<sample::SampleBook> books;
    const int numbers[] = {37, 16, 36, 1, 34};
    std::uint32_t seedValue = 11;
    for (int number : numbers) {
        sample::SampleBook book;
        book.dictionary = number;
        // The generator seed rises from 11 to 15 over the five books, so no two of them share one.
        sample::generateEntries(book, number == 37 ? 40 : 12, seedValue++);
        books.push_back(book);
    }
    sample::SampleBook marked;
    std::string error;
    // C++ halves the doubled backslashes, so the parser receives single ones. A mistake in this
    // text is reported through error and stops the tool below.
    sample::parseDescription(
        "dictionary 37\n"
        "entry cat | \\x20n. | 猫 \\bねこ\\e; ⇒ kitten, feline. \\x10\\xC7(/2)\\xC8 \\xFB hidden \\xFC | CAT, ねこ\n"
        "entry kitten | | 子猫 \\xE9t\\xD2 ⇒ cat (see). <SC>sc</SC> <R>r</R> | KITTEN\n"
        "entry feline | \\x20a. | ネコ科の. \\xDEitalic\\xDF \\xDA Deutsch \\xD9 -a- \\|a\\| | FELINE, &FELINE, %FEL\n",
        marked, error);
    if (!error.empty()) {
        std::fprintf(stderr, "lexoconv-fuzz-seeds: %s\n", error.c_str());
        std::exit(1);
    }
    books.push_back(marked);
    return books;
}

void entrySeeds(const std::vector<sample::SampleBook>& books) {
    // Bit k selects letter k of conversionLetters: 0 is no option, 0x3FFFF all 18, and the rest
    // try one letter or a pair, such as 0x00C00 for h and e.
    const std::uint32_t masks[] = {0, 0x3FFFF, 0x00001, 0x00004, 0x00008, 0x00010, 0x000C0, 0x00300, 0x00C00,
                                   0x04000, 0x10000};
    int made = 0;
    for (const sample::SampleBook& book : books) {
        for (const sample::BodyPiece& piece : book.body) {
            if (piece.isRaw) continue;
            const sample::SampleEntry& entry = piece.entry;
            // made runs on across the books, so the 11 masks are dealt out in turn: entry 11 gets
            // mask 0 again.
            std::uint32_t mask = masks[static_cast<std::size_t>(made) % std::size(masks)];
            // The control header that entry_fuzz reads: the mask with its low byte first, a
            // dictionary index, then two lengths with the high byte first. The body needs no
            // length, being what remains after the two headings.
            std::string control(8, '\0');
            control[0] = static_cast<char>(mask);
            control[1] = static_cast<char>(mask >> 8);
            control[2] = static_cast<char>(mask >> 16);
            // These are positions in the harness's own list: 0 is dictionary 16, 1 is 37, and 4 is
            // dictionary 1, under which the entries of the other books run.
            control[3] = static_cast<char>(book.dictionary == 16 ? 0 : book.dictionary == 37 ? 1 : 4);
            book::putBE16(control.data() + 4, static_cast<std::uint16_t>(entry.headword.size()));
            book::putBE16(control.data() + 6, static_cast<std::uint16_t>(entry.headingRest.size()));
            seed("entry_fuzz", "entry" + std::to_string(made++),
                 control + entry.headword + entry.headingRest + entry.body);
            // The limit of 60 counts over all books together, so this leaves both loops.
            if (made >= 60) return;
        }
    }
}

void bodySeeds(const std::vector<sample::SampleBook>& books) {
    int made = 0;
    for (const sample::SampleBook& book : books) {
        std::string body = sample::bodyFileBytes(book);
        seed("body_pass_fuzz", "body" + std::to_string(made++), body);
    }
    std::string body = sample::bodyFileBytes(books.back());
    // Keeps 43 bytes of a body longer than 40, or 3 of a shorter one.
    seed("body_pass_fuzz", "cut-in-header", body.substr(0, body.size() > 40 ? 40 + 3 : 3));
    seed("body_pass_fuzz", "cut-in-text", body.substr(0, body.size() - 5));
    std::string negative = body;
    // Bytes 2 and 3 of the first record become 0xFFF0, which is -16 as a signed 16-bit number.
    book::putBE16(negative.data() + 2, 0xFFF0);
    seed("body_pass_fuzz", "negative-length", negative);
    seed("body_pass_fuzz", "empty-records", std::string(18, '\0'));
}

void indexSeeds(const std::vector<sample::SampleBook>& books) {
    int made = 0;
    // Taken by value, because the second variant changes the block layout and the padding; the
    // shared book keeps its own for the seeds made later.
    for (sample::SampleBook book : books) {
        for (int variant = 0; variant < 2; ++variant) {
            if (variant == 1) {
                book.directoryBlock = 3;
                book.streamBlock = 5;
                book.streamOffset = 0x123;
                book.padIndex = false;
            }
            std::string index = sample::indexFileBytes(book);
            // The harness's options and dictionary replace the first two bytes of the index
            // instead of going in front of it. made rises by two per book, so the books get the
            // values 0 and 1, then 2 and 3, in turn.
            index[0] = static_cast<char>(made % 4);  // -c, -R
            index[1] = static_cast<char>(fuzz::dictionaryIndex(book.dictionary));
            seed("index_fuzz", "index" + std::to_string(made++), index);
        }
    }
    std::string index = sample::indexFileBytes(books.front());
    index[1] = static_cast<char>(fuzz::dictionaryIndex(books.front().dictionary));
    // Two blocks of 2048 bytes and 30 bytes of the third, 4126 in all.
    seed("index_fuzz", "cut-in-entry", index.substr(0, 2048 * 2 + 30));
    std::string past = index;
    past[12] = 0x7F;  // the directory block far past the end
    seed("index_fuzz", "directory-past-end", past);
}

// Source fonts for each slot, and damaged ones: a count over the glyphs
// held, a header cut off, a start code of another cell.
void gaijiSeeds() {
    struct Size { int height, drawnWidth; };
    const Size sizes[] = {{16, 8}, {24, 12}, {30, 15}, {48, 24}};
    for (int slot = 0; slot < 4; ++slot) {
        std::string font = sample::gaijiFontBytes(sizes[slot].height, sizes[slot].drawnWidth, 145);
        // The slot and the options sit in bytes 1 and 2 of the font. They are set before the
        // damaged copies are taken, so those carry them too.
        font[1] = static_cast<char>(slot);
        font[2] = static_cast<char>(slot & 1);  // -g on odd slots
        seed("gaiji_fuzz", "half" + std::to_string(slot), font);
        if (slot == 0) {
            std::string over = font;
            // Claims 400 glyphs in a font built with 145.
            book::putBE16(over.data() + 12, 400);
            seed("gaiji_fuzz", "count-over-glyphs", over);
            seed("gaiji_fuzz", "cut-in-header", font.substr(0, 1000));
            std::string cell = font;
            book::putBE16(cell.data() + 10, 0xA130);
            seed("gaiji_fuzz", "start-cell-30", cell);
        }
    }
    std::string chr = sample::chrFontBytes(16, 40);
    chr[1] = 0;
    chr[2] = 2;  // the input is the whole CHR font
    seed("gaiji_fuzz", "chr16", chr);
    // Drops the first 1418 * 72 = 102,096 bytes. substr throws if the font is shorter than that
    // and gives an empty string if it is exactly that long, so the size is tested before bytes 1
    // and 2 are written.
    std::string glyphs = sample::chrFontBytes(24, 30).substr(1418 * 72);
    if (glyphs.size() > 2) {
        glyphs[1] = 1;
        glyphs[2] = 0;
    }
    seed("gaiji_fuzz", "chr24-glyphs", glyphs);
}

// Dictionary 37 bodies whose entries reference one another, and one whose
// references are all left open or name nothing.
void linkSeeds(const std::vector<sample::SampleBook>& books) {
    const std::uint32_t seeds[] = {3, 17};
    const int counts[] = {12, 40};
    // The two arrays are paired by position: 12 entries from seed 3, 40 from seed 17.
    for (std::size_t k = 0; k < std::size(seeds); ++k) {
        sample::SampleBook book;
        book.dictionary = 37;
        sample::generateLinkedEntries(book, counts[k], seeds[k]);
        seed("link_fuzz", "linked" + std::to_string(k), sample::bodyFileBytes(book));
    }
    seed("link_fuzz", "marked", sample::bodyFileBytes(books.back()));
}

// Images of a small sample tree: .iso with each kind of names, raw and
// cooked sectors behind a cue sheet, a Nero image, and two damaged ones;
// the padding after the volume's last file left out.
void imageSeeds() {
    const std::string tree = fuzz::freshDir("seeds-image-tree");
    std::vector<sample::SampleBook> books(2);
    books[0].dictionary = 36;
    books[1].dictionary = 1;
    sample::generateEntries(books[0], 6, 5);
    sample::generateEntries(books[1], 4, 6);
    books[0].writeFonts = false;
    std::vector<sample::WrittenTree> written;
    std::string error;
    if (!sample::writeSampleDisc(books, tree, written, error)) {
        std::fprintf(stderr, "lexoconv-fuzz-seeds: %s\n", error.c_str());
        std::exit(1);
    }
    const std::pair<sample::IsoNames, const char*> kinds[] = {
        {sample::IsoNames::plain, "plain"}, {sample::IsoNames::joliet, "joliet"}, {sample::IsoNames::rockRidge, "rock"}};
    std::string plain;
    for (const auto& [names, name] : kinds) {
        // The three kinds use the same path; each image is read back before the next one
        // overwrites it.
        const std::string path = fuzz::workDir() + "seed.iso";
        if (!sample::writeIsoImage(tree, path, names, error)) {
            std::fprintf(stderr, "lexoconv-fuzz-seeds: %s\n", error.c_str());
            std::exit(1);
        }
        std::string image = fuzz::readFile(path);
        // Cuts all-zero 2048-byte sectors off the end until one holds another byte. It stops at 18
        // sectors (36,864 bytes), the 16 of the ISO 9660 system area and two for volume
        // descriptors.
        while (image.size() > 18 * 2048 && image.find_first_not_of('\0', image.size() - 2048) == std::string::npos) {
            image.resize(image.size() - 2048);
        }
        // Only the first round finds this empty, so the list of kinds must begin with the plain
        // names: the other containers and the damaged images are built from this one.
        if (plain.empty()) plain = image;
        // The leading byte picks the container in disc_image_fuzz. It is made with a count of one
        // because a literal of a single NUL would append nothing.
        seed("disc_image_fuzz", name, std::string(1, '\0') + image);
    }
    seed("disc_image_fuzz", "raw-bin", std::string(1, '\1') + sample::rawSectors(plain));
    seed("disc_image_fuzz", "cooked-bin", std::string(1, '\2') + plain);
    seed("disc_image_fuzz", "nero", std::string(1, '\3') + sample::neroImage(plain, sample::NeroLayout::trackAtOnce));
    std::string outside = plain;
    // The record is looked up in plain but patched in the copy, which works while both hold the
    // same bytes. Block 5000 of 2048 bytes begins at byte 10,240,000.
    sample::setIsoExtent(outside, sample::isoRecordOffset(plain, "/", "KENDATA"), 5000, 2048);
    seed("disc_image_fuzz", "directory-outside", std::string(1, '\0') + outside);
    std::string overlap = plain;
    const std::size_t body = sample::isoRecordOffset(plain, "/KENDATA/", "VODIRI36.DAT;1");
    // Gives the index file the start of the body file, so two files claim the same sectors. File
    // names carry the ISO 9660 version suffix ;1, directory names do not.
    sample::setIsoExtent(overlap, sample::isoRecordOffset(plain, "/INDEXALL/", "SAN00X01.IDX;1"),
                         sample::isoExtentOf(plain, body), 3000);
    seed("disc_image_fuzz", "overlap", std::string(1, '\0') + overlap);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lexoconv-fuzz-seeds DIR\n");
        return 2;
    }
    root = argv[1];
    // From here on stdout may lead nowhere, so the tool's own errors go to stderr.
    fuzz::initialize();
    catalogSeeds();
    std::vector<sample::SampleBook> books = sampleBooks();
    entrySeeds(books);
    bodySeeds(books);
    indexSeeds(books);
    gaijiSeeds();
    linkSeeds(books);
    imageSeeds();
    return 0;
}
