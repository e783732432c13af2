// The tests' sample source tree: writes what a dictionary CD-ROM installs for
// one dictionary — the body file vodiriNN.dat, the headword index
// sanNNxNN.idx (in the dictionary's directory, or under indexall/ for a
// shared index) and the bitmap fonts of FONTDATA — from a SampleBook, which
// is built in code, parsed from a readable description or generated.
//
// Description format (UTF-8 text, one directive per line; blank lines and
// lines starting with '#' are ignored):
//
//   dictionary N            the dictionary number (default 1); names the files
//   entry HEADWORD | HEADING REST | BODY | KEYS | DISPLAY TEXT
//                           one body record; trailing fields may be left out.
//                           KEYS: comma-separated index keys; empty: one key
//                           made from the headword (upper case, without
//                           blanks and marks); "-": no index entry. A key may
//                           end in "#K" for the index kind K (default 0).
//                           Keys are stored as given; the converter folds
//                           them as a reader folds a query (upper case, no
//                           blanks or marks, no "&" or "%" opening a
//                           compound key).
//                           DISPLAY TEXT: the hit-list text (default: the
//                           headword).
//   foreign N KEY | TEXT    an index entry of dictionary N (skipped by the
//                           converter), pointing at offset 0
//   raw HEX...              bytes appended to the body file as they are
//                           (broken records: negative lengths, cut-off text)
//   generate COUNT SEED [REFERENCES]
//                           COUNT synthetic entries (see generateEntries),
//                           REFERENCES percent of them with a cross-reference
//   indexlayout D S O       directory block D, entry stream at block S,
//                           byte offset O (default 1 2 0)
//   indexpadding on|off     zero fill of the index to a 2048-byte boundary (on)
//   fonts on|off            write FONTDATA (on)
//   halfwidthfonts on|off   the disc's half-width fonts in FONTDATA (on)
//   halfwidthglyphs N       glyphs per half-width font (145)
//   fullwidthglyphs N       glyphs per full-width font (10)
//   chrglyphs N             glyphs of the CHR fonts after their first 1418 (32)
//   uppercasenames on|off   file and directory names in upper case (off)
//
// Text fields (headword, heading rest, body, display text) are readable
// markup turned into the source's bytes:
//   printable ASCII         itself (write "\|", "\,", "\\" for | , \)
//   \n \t                   newline 0x0A, tab 0x09
//   \b \i \e \d             bold 0xDC, italic 0xDE, end decoration 0xDF, end bold 0xD8
//   \xHH                    the byte HH, as it is
//   é ü ä ö ñ ß £ « » ...   the source's single byte for that letter
//   any other character     Shift_JIS, inside 0xFE ... 0xFF 0xFF (the run
//                           is left open at the end of a field; the mode
//                           carries on into the next field of the record)
// Keys are raw: printable ASCII and Shift_JIS without mode switches.
//
// The index entries are written in the order of their JIS keys (the key the
// converter writes: ASCII as full-width JIS, Shift_JIS as JIS), since readers
// search the leaf layer in key order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/source_record.h"

namespace lexoconv::sample {

struct SampleKey {
    std::string key;  // source bytes: printable ASCII and Shift_JIS
    std::int16_t kind = 0;
    std::string displayText{};  // source bytes; empty: the entry's
};

struct SampleEntry {
    std::string headword;     // source bytes of the three record segments
    std::string headingRest;
    std::string body;
    std::vector<SampleKey> keys;  // index entries pointing at this record
    std::string displayText;      // source bytes; empty: the headword
};

struct ForeignIndexEntry {
    std::int32_t dictionary = 0;
    std::string key;
    std::string text;
    std::uint32_t dataOffset = 0;
};

// One piece of the body file in file order: an entry's record, or raw bytes.
struct BodyPiece {
    bool isRaw = false;
    SampleEntry entry;
    std::string raw;
};

struct SampleBook {
    std::int32_t dictionary = 1;
    std::vector<BodyPiece> body;
    std::vector<ForeignIndexEntry> foreign;
    std::uint32_t directoryBlock = 1;
    std::uint32_t streamBlock = 2;
    std::uint16_t streamOffset = 0;
    bool padIndex = true;
    bool writeFonts = true;
    bool writeHalfwidthFonts = true;  // GAI08X16.FNT ... when writeFonts
    int halfWidthGlyphs = 145;
    int fullWidthGlyphs = 10;
    int chrGlyphs = 32;
    bool upperCaseNames = false;
};

// Adds an entry record (keys already set in entry).
void addEntry(SampleBook& book, SampleEntry entry);

// Readable markup (above) to source bytes. mode carries the double-byte state
// from one field to the next (false: single-byte). False with error set when
// a character has no source form.
bool markupToSource(std::string_view markup, std::string& out, bool& doubleByte, std::string& error);
// A key as the index holds it, from readable text: ASCII as is, other
// characters as Shift_JIS. False when a character has no Shift_JIS form.
bool keyToSource(std::string_view text, std::string& out, std::string& error);
// The default key of a headword (source bytes): ASCII letters upper case,
// digits and Shift_JIS kept, accented letters as their base letter, the rest
// (blanks, marks, markup bytes) dropped.
std::string defaultKey(std::string_view headwordSource);

// Parses a whole description into book (added to what it holds). False with
// error naming the line when a line cannot be read.
bool parseDescription(std::string_view text, SampleBook& book, std::string& error);

// What generateEntries makes besides its defaults.
struct GenerateOptions {
    int minSenses = 1;  // senses per entry, chosen evenly in [minSenses, maxSenses]
    int maxSenses = 3;
    // Percent of the entries that end with a cross-reference to an earlier
    // entry: a line "⇒" (in a double-byte run) and that entry's headword
    // text, ended by ".". When it is above 0 every headword opens with the
    // bold byte 0xDC, as the disc's do, so that the headwords the references
    // name can be found. The references come from their own sequence: the
    // entries' other bytes are those of the same seed without references.
    int referencePercent = 0;
};

// Appends count synthetic entries made from seed: Latin, Shift_JIS and gaiji
// letters, bold and italic runs, line breaks, Japanese glosses. The same
// seed gives the same entries on every platform.
void generateEntries(SampleBook& book, int count, std::uint32_t seed, const GenerateOptions& options = {});

// A "⇒" reference written by generateLinkedEntries: the entry (its index in
// book.body) whose body holds it and the entry its text names (-1: none).
struct SampleReference {
    std::size_t entry = 0;
    std::int64_t target = -1;
};

// Appends count entries shaped like those of dictionary 37, whose bodies
// cross-reference one another. Every headword begins with the bold byte
// 0xDC: Latin words, homonyms numbered in a raised run (0xC7 "(1)" 0xC8),
// Japanese in a double-byte run (many with な or a kanji ending in 0xC8) and
// pairs sharing a gaiji-mode pair 88 C8; none is the beginning of another.
// Each entry has the index key "L" and five digits of its number (display
// text: the same in lower case). The bodies hold references in the forms the
// source uses, ended by each byte that ends one, some naming no entry and a
// few left open at the end of the text (those are not returned). Returns the
// closed references in body order.
std::vector<SampleReference> generateLinkedEntries(SampleBook& book, int count, std::uint32_t seed);

// The JIS key the converter writes for a source key.
std::string jisKey(std::string_view sourceKey);

// Where the files of a written tree lie, and where each entry's record went.
struct WrittenTree {
    std::string bodyPath;
    std::string indexPath;
    std::vector<std::uint32_t> recordOffsets;  // per entry piece, in body order
    std::int32_t indexEntryCount = 0;          // entries of the book's own dictionary
};

// The files' contents, in memory.
std::string bodyFileBytes(const SampleBook& book, std::vector<std::uint32_t>* recordOffsets = nullptr);
std::string indexFileBytes(const SampleBook& book, std::int32_t* ownEntryCount = nullptr);

// A record of a body file as the body pass cuts it out of the bytes.
struct SampleRecord {
    source::RecordLengths lengths;
    std::string text;  // source::textLengthOf(lengths) bytes
};
// The whole records of a body file's bytes, in file order, cut by
// source::cutRecord up to the first that is not one.
std::vector<SampleRecord> cutRecords(const std::string& bodyFile);

// Writes the tree below sourceDir (created as needed). False with error when
// a file cannot be written.
bool writeSampleTree(const SampleBook& book, const std::string& sourceDir, WrittenTree& written,
                     std::string& error);
// Writes the books of a whole disc below sourceDir, as writeSampleTree does
// each (written[b] for books[b]): an index file that several of them share
// (indexall/san00x01.idx of 3, 12, 33 and 36) holds the entries of all of
// them, laid out as the first of them says; FONTDATA is the first book's.
bool writeSampleDisc(const std::vector<SampleBook>& books, const std::string& sourceDir,
                     std::vector<WrittenTree>& written, std::string& error);

// ---- Fonts -------------------------------------------------------------------
// Glyph k of every sample font is recognisable: its first row holds k's low
// byte, its second row k's high byte, its last row is full and every other row
// has its leftmost and rightmost drawn pixel set.
// Writes bytes to path; false with a message in error when it cannot.
bool writeSampleFile(const std::string& path, const std::string& bytes, std::string& error);

std::string sampleGlyph(int k, int height, int rowBytes, int drawnWidth);
// A font file with a 2048-byte header (width, height, start code 0xA121,
// count) and glyphs placed so that none crosses a 1024-byte boundary.
std::string gaijiFontBytes(int height, int drawnWidth, int glyphCount);
// A headerless CHR font of 1418 + glyphCount square glyphs.
std::string chrFontBytes(int height, int glyphCount);
// Writes FONTDATA below sourceDir: GAI08X16.FNT .. GAI24X48.FNT,
// GAI16X16.FNT .. GAI48X48.FNT, CHR16X16.fnt and CHR24X24.fnt.
bool writeFonts(const SampleBook& book, const std::string& sourceDir, std::string& error);

}  // namespace lexoconv::sample