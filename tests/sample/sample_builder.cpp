// The sample book model: readable markup to source bytes, the description
// parser, the converter's JIS key, and the body and index files.
#include "sample/sample_builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "book/byte_order.h"
#include "run/settings.h"
#include "platform/platform.h"

using namespace lexoconv;

namespace lexoconv::sample {

namespace {

// The table is read both ways: findLatin goes from letter to byte for markup, findLatinByte from
// byte to letter for default keys. Both return the first match, so a second row with the same
// letter or byte would be shadowed in that direction.
struct LatinLetter {
    char32_t letter;
    std::uint8_t sourceByte;
    char base;  // for default keys; 0: dropped
};

// The source's single bytes for letters outside ASCII (code page 437 layout
// and the source's own codes).
constexpr LatinLetter kLatinLetters[] = {
    {U'ç', 0x87, 'C'}, {U'ü', 0x81, 'U'}, {U'é', 0x82, 'E'}, {U'â', 0x83, 'A'}, {U'ä', 0x84, 'A'},
    {U'à', 0x85, 'A'}, {U'ê', 0x88, 'E'}, {U'ë', 0x89, 'E'}, {U'è', 0x8A, 'E'}, {U'ï', 0x8B, 'I'},
    {U'î', 0x8C, 'I'}, {U'ì', 0x8D, 'I'}, {U'Ä', 0x8E, 'A'}, {U'Å', 0x8F, 'A'}, {U'É', 0x90, 'E'},
    {U'æ', 0x91, 'A'}, {U'Æ', 0x92, 'A'}, {U'ô', 0x93, 'O'}, {U'ö', 0x94, 'O'}, {U'ò', 0x95, 'O'},
    {U'û', 0x96, 'U'}, {U'ù', 0x97, 'U'}, {U'Ö', 0x99, 'O'}, {U'Ü', 0x9A, 'U'}, {U'£', 0x9C, 0},
    {U'á', 0xA0, 'A'}, {U'í', 0xA1, 'I'}, {U'ó', 0xA2, 'O'}, {U'ú', 0xA3, 'U'}, {U'ñ', 0xA4, 'N'},
    {U'Ñ', 0xA5, 'N'}, {U'ª', 0xA6, 0},   {U'¿', 0xA8, 0},   {U'¡', 0xAD, 0},   {U'«', 0xAE, 0},
    {U'»', 0xAF, 0},   {U'ß', 0xE1, 'S'}, {U'å', 0x0D, 'A'}, {U'ø', 0x0C, 'O'}, {U'Ø', 0x1C, 'O'},
    {U'°', 0xF8, 0},   {U'÷', 0xF6, 0},   {U'ɔ', 0xB0, 0},   {U'ə', 0xB1, 0},   {U'ð', 0xB2, 0},
    {U'ʃ', 0xB3, 0},   {U'ʒ', 0xB4, 0},   {U'ŋ', 0xB5, 0},   {U'ɑ', 0xB6, 0},   {U'ʌ', 0xBE, 0},
    {U'ɛ', 0xEE, 0},   {U'œ', 0xBC, 'O'}, {U'ō', 0xD2, 'O'}, {U'ā', 0xD3, 'A'}, {U'ī', 0xD4, 'I'},
    {U'ū', 0xD5, 'U'}, {U'ē', 0xD6, 'E'},
};

// Null tells markupToSource that the character has no single byte and must go out as a Shift_JIS
// pair.
const LatinLetter* findLatin(char32_t c) {
    for (const LatinLetter& l : kLatinLetters) {
        if (l.letter == c) return &l;
    }
    return nullptr;
}

// Layout codes such as 0x0A or 0xDC have no row, so defaultKey gets null for them and leaves them
// out of the key.
const LatinLetter* findLatinByte(std::uint8_t b) {
    for (const LatinLetter& l : kLatinLetters) {
        if (l.sourceByte == b) return &l;
    }
    return nullptr;
}

// The gap from 0xA0 to 0xDF holds the half-width katakana, which are single bytes in Shift_JIS and
// must not swallow the byte after them.
bool isLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Decodes one UTF-8 character at text[i]; returns its length (1 for a stray byte).
int decodeUtf8(std::string_view text, std::size_t i, char32_t& c) {
    auto b = static_cast<std::uint8_t>(text[i]);
    // The length comes from the first byte alone, and the following bytes are not checked. For é,
    // bytes C3 A9, the length is 2 and the code (0x03 << 6) | 0x29 = 0xE9.
    int length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // A sequence cut off by the end of the text is taken as one byte, so neither the loop below
    // nor the caller's substr passes the end.
    if (i + static_cast<std::size_t>(length) > text.size()) length = 1;
    c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    return length;
}

// One character as a Shift_JIS double-byte pair; false when it has none.
bool sjisPair(std::string_view utf8, std::string& out) {
    // A result of another length is refused, for instance the single byte Shift_JIS has for a
    // half-width katakana. On refusal out is left as it was.
    std::string converted = platform::utf8ToSjis(utf8);
    if (converted.size() != 2 || !isLead(static_cast<std::uint8_t>(converted[0]))) return false;
    out += converted;
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits at unescaped separators; the escapes stay for markupToSource.
std::vector<std::string> splitFields(std::string_view text, char separator) {
    // Starting with one field means that empty text gives one empty field and "a|" gives "a" and
    // "". Callers can therefore read the first field without a size check.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The backslash and its character are copied together, so \| does not split, while in \\|
        // the escape is already complete and the separator counts.
        if (text[i] == '\\' && i + 1 < text.size()) {
            fields.back() += text[i];
            fields.back() += text[++i];
        } else if (text[i] == separator) {
            fields.emplace_back();
        } else {
            fields.back() += text[i];
        }
    }
    return fields;
}

// The carriage return is in the set so that descriptions with CRLF line ends parse alike. A blank
// at the edge of a markup field survives only in escaped form, for example \x20.
std::string trim(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r");
    return std::string(text.substr(start, end - start + 1));
}

// Any other word, "ON" included, returns false and leaves value unchanged.
bool parseOnOff(const std::string& word, bool& value) {
    if (word == "on") value = true;
    else if (word == "off") value = false;
    else return false;
    return true;
}

// The cast to unsigned char is required: toupper is undefined for negative values, which a plain
// char can hold.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// A failed open already puts the stream in its fail state and makes the write a no-op, so the one
// test after the write covers both. The directory must exist; placeBook creates it for the sample
// trees.
bool writeSampleFile(const std::string& path, const std::string& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The order of book.body is the order of the records in the body file, and appendIndexItems
// matches entries to offsets by that order.
void addEntry(SampleBook& book, SampleEntry entry) {
    BodyPiece piece;
    piece.entry = std::move(entry);
    book.body.push_back(std::move(piece));
}

// Double-byte text is opened by FE and closed by FF FF, so "aあb" becomes 61 FE 82 A0 FF FF 62.
// doubleByte carries the mode in and out: it is not closed at the end of the markup, which lets
// the next segment go on in the same mode. On failure out keeps what was written before the bad
// character.
bool markupToSource(std::string_view markup, std::string& out, bool& doubleByte, std::string& error) {
    // Closing the mode belongs here because a single byte placed inside double-byte text would be
    // read as part of a pair.
    auto single = [&](std::uint8_t b) {
        if (doubleByte) {
            out += "\xFF\xFF";
            doubleByte = false;
        }
        out += static_cast<char>(b);
    };
    for (std::size_t i = 0; i < markup.size();) {
        char c = markup[i];
        // A lone backslash at the very end fails this test and is written as an ordinary
        // character.
        if (c == '\\' && i + 1 < markup.size()) {
            char e = markup[i + 1];
            i += 2;
            switch (e) {
                case 'n': single(0x0A); break;
                case 't': single(0x09); break;
                case 'b': single(0xDC); break;
                case 'i': single(0xDE); break;
                case 'e': single(0xDF); break;
                case 'd': single(0xD8); break;
                case 'x': {
                    // Each digit is bounds-checked on its own, so a cut-off "\x4" yields -1 and
                    // ends in the error instead of reading past the markup.
                    int high = i < markup.size() ? hexDigit(markup[i]) : -1;
                    int low = i + 1 < markup.size() ? hexDigit(markup[i + 1]) : -1;
                    if (high < 0 || low < 0) {
                        error = "\\x needs two hexadecimal digits";
                        return false;
                    }
                    out += static_cast<char>(high * 16 + low);  // raw: no mode bookkeeping
                    i += 2;
                    break;
                }
                default: single(static_cast<std::uint8_t>(e)); break;
            }
            continue;
        }
        char32_t code = 0;
        int length = decodeUtf8(markup, i, code);
        std::string_view character = markup.substr(i, static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
        // The order of the tests decides the form. Letters such as £, ° and ÷ also have Shift_JIS
        // pairs, but the table is asked first, so they come out as single bytes.
        if (code < 0x80) {
            single(static_cast<std::uint8_t>(code));
        } else if (const LatinLetter* latin = findLatin(code)) {
            single(latin->sourceByte);
        } else {
            // FE is written only at the start of a run; further pairs follow without it until
            // single() closes the run.
            if (!doubleByte) {
                out += '\xFE';
                doubleByte = true;
            }
            if (!sjisPair(character, out)) {
                error = "no Shift_JIS form for '" + std::string(character) + "'";
                return false;
            }
        }
    }
    return true;
}

// Keys hold no mode bytes: printable ASCII and Shift_JIS pairs stand side by side, as jisKey
// expects to read them. The Latin table is not consulted, so an accented letter does not become
// its single source byte here. Control characters are refused.
bool keyToSource(std::string_view text, std::string& out, std::string& error) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        int length = decodeUtf8(text, i, code);
        std::string_view character = text.substr(i, static_cast<std::size_t>(length));
        i += static_cast<std::size_t>(length);
        if (code >= 0x20 && code < 0x7F) {
            out += static_cast<char>(code);
        } else if (!sjisPair(character, out)) {
            error = "no Shift_JIS form for key character '" + std::string(character) + "'";
            return false;
        }
    }
    return true;
}

// Works on source bytes, not markup: letters and digits are upper-cased, accented letters fall
// back to their base letter, pairs stay whole, and punctuation, blanks and mode bytes drop out.
// The source of "aé-b", 61 82 2D 62, gives "AEB". The text must start in single-byte mode, as a
// headword does.
std::string defaultKey(std::string_view source) {
    std::string key;
    bool doubleByte = false;
    for (std::size_t i = 0; i < source.size();) {
        auto b = static_cast<std::uint8_t>(source[i]);
        if (doubleByte) {
            // The closing mark is two bytes, FF FF, so both are skipped. Should only one be left,
            // i passes the size and the loop ends.
            if (b == 0xFF) {
                doubleByte = false;
                i += 2;
            } else if (isLead(b) && i + 1 < source.size()) {
                key += source.substr(i, 2);
                i += 2;
            } else {
                // A byte that cannot begin a pair is passed over alone, so that the next byte gets
                // its chance as a lead.
                i += 1;
            }
            continue;
        }
        ++i;
        if (b == 0xFE) {
            // The limit to 0x80 keeps a locale's idea of letters out: above it the table alone
            // decides, and a base of 0 drops the character.
            doubleByte = true;
        } else if (std::isalnum(b) && b < 0x80) {
            key += static_cast<char>(std::toupper(b));
        } else if (const LatinLetter* latin = findLatinByte(b); latin != nullptr && latin->base != 0) {
            key += latin->base;
        }
    }
    return key;
}

std::string jisKey(std::string_view sourceKey) {
    // Full-width JIS forms of ASCII 0x20..0x7E, two bytes each.
    static const std::uint16_t kFullWidth[95] = {
        0x2121, 0x212A, 0x2149, 0x2174, 0x2170, 0x2173, 0x2175, 0x2147, 0x214A, 0x214B, 0x2176, 0x215C,
        0x2124, 0x215D, 0x2125, 0x213F, 0x2330, 0x2331, 0x2332, 0x2333, 0x2334, 0x2335, 0x2336, 0x2337,
        0x2338, 0x2339, 0x2127, 0x2128, 0x2163, 0x2161, 0x2164, 0x2129, 0x2177, 0x2341, 0x2342, 0x2343,
        0x2344, 0x2345, 0x2346, 0x2347, 0x2348, 0x2349, 0x234A, 0x234B, 0x234C, 0x234D, 0x234E, 0x234F,
        0x2350, 0x2351, 0x2352, 0x2353, 0x2354, 0x2355, 0x2356, 0x2357, 0x2358, 0x2359, 0x235A, 0x214E,
        0x216F, 0x214F, 0x2130, 0x2132, 0x2146, 0x2361, 0x2362, 0x2363, 0x2364, 0x2365, 0x2366, 0x2367,
        0x2368, 0x2369, 0x236A, 0x236B, 0x236C, 0x236D, 0x236E, 0x236F, 0x2370, 0x2371, 0x2372, 0x2373,
        0x2374, 0x2375, 0x2376, 0x2377, 0x2378, 0x2379, 0x237A, 0x2150, 0x2143, 0x2151, 0x2141,
    };
    // Every character yields exactly two bytes, high byte first, so comparing the strings bytewise
    // compares the JIS codes. "A" gives 23 41, and あ, 82 A0 in Shift_JIS, gives 24 22.
    std::string jis;
    for (std::size_t i = 0; i < sourceKey.size();) {
        auto lead = static_cast<std::uint8_t>(sourceKey[i]);
        if (isLead(lead) && i + 1 < sourceKey.size()) {
            auto trail = static_cast<std::uint8_t>(sourceKey[i + 1]);
            // One lead byte covers two JIS rows, and a trail from 0x9F up selects the second. The
            // two constants differ by 0x80 to close the gap between leads 0x9F and 0xE0, so the
            // rows run on from 0x5E to 0x5F. For 82 A0: 0x104 - 0xE1 + 1 = 0x24.
            int row = 2 * lead - (lead <= 0x9F ? 0xE1 : 0x161) + (trail >= 0x9F ? 1 : 0);
            // Trail 0x7F is not used in Shift_JIS, hence the shift by one after it: 0x7E gives
            // 0x5F and 0x80 gives 0x60. The second row starts again, with 0x9F giving 0x21.
            int cell = trail < 0x7F ? trail - 0x1F : trail < 0x9F ? trail - 0x20 : trail - 0x7E;
            jis += static_cast<char>(row);
            jis += static_cast<char>(cell);
            i += 2;
        } else {
            // A byte outside printable ASCII that starts no complete pair gets this one substitute
            // code, so the result keeps two bytes per character and such keys sort together at
            // that place.
            std::uint16_t code = lead >= 0x20 && lead < 0x7F ? kFullWidth[lead - 0x20] : 0x222E;
            jis += static_cast<char>(code >> 8);
            jis += static_cast<char>(code & 0xFF);
            i += 1;
        }
    }
    return jis;
}

// Each line is one directive, applied to book as soon as it is read. Body pieces are appended in
// line order, and settings overwrite earlier ones. Parsing stops at the first bad line; book then
// keeps what the earlier lines put in, so a caller should not use it after false. Book is not
// reset at the start either.
bool parseDescription(std::string_view text, SampleBook& book, std::string& error) {
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    // The line number counts blank and comment lines too, so it matches what an editor shows.
    // Returning false lets the directives report and leave in one statement.
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        std::size_t space = trimmed.find_first_of(" \t");
        std::string word = trimmed.substr(0, space);
        // A directive without arguments has no blank, so the position is npos and must not reach
        // substr as a start.
        std::string rest = space == std::string::npos ? "" : trim(std::string_view(trimmed).substr(space));
        std::istringstream args(rest);

        if (word == "entry") {
            std::vector<std::string> fields = splitFields(rest, '|');
            // The fields are headword, rest of the heading, body, keys and display text. Resizing
            // supplies empty strings for those left off and drops extra ones, so the indexing
            // below stays in range.
            fields.resize(5);
            SampleEntry entry;
            // One flag serves headword, heading rest and body, because bodyFileBytes puts them one
            // after the other and a double-byte run may cross from one to the next. The display
            // text is stored apart, in the index, and so begins with a flag of its own.
            bool doubleByte = false;
            std::string why;
            if (!markupToSource(trim(fields[0]), entry.headword, doubleByte, why) ||
                !markupToSource(trim(fields[1]), entry.headingRest, doubleByte, why) ||
                !markupToSource(trim(fields[2]), entry.body, doubleByte, why)) {
                return fail(why);
            }
            bool displayDouble = false;
            if (!markupToSource(trim(fields[4]), entry.displayText, displayDouble, why)) return fail(why);
            std::string keys = trim(fields[3]);
            // An empty key field asks for the key derived from the headword; "-" asks for no index
            // entry at all.
            if (keys.empty()) {
                entry.keys.push_back({defaultKey(entry.headword), 0});
            } else if (keys != "-") {
                for (const std::string& field : splitFields(keys, ',')) {
                    std::string readable = trim(field);
                    SampleKey key;
                    // The last # splits off the kind: "A#B#3" gives the key "A#B" with kind 3. A #
                    // at the very end has nothing after it and stays part of the key.
                    std::size_t hash = readable.rfind('#');
                    if (hash != std::string::npos && hash + 1 < readable.size()) {
                        key.kind = static_cast<std::int16_t>(std::stoi(readable.substr(hash + 1)));
                        readable.resize(hash);
                    }
                    std::string unescaped;
                    // The backslashes are removed only now, after splitting at commas, so "\,"
                    // reaches the key as a comma. Unlike in markup, the escaped character stands
                    // for itself: "\n" is the letter n.
                    for (std::size_t i = 0; i < readable.size(); ++i) {
                        if (readable[i] == '\\' && i + 1 < readable.size()) ++i;
                        unescaped += readable[i];
                    }
                    if (!keyToSource(unescaped, key.key, why)) return fail(why);
                    entry.keys.push_back(key);
                }
            }
            addEntry(book, std::move(entry));
        } else if (word == "dictionary") {
            // Checking against the table here gives the error a line number; placeBook repeats the
            // check for books built without a description.
            if (!(args >> book.dictionary) || run::findDictionary(book.dictionary) == nullptr) {
                return fail("unknown dictionary");
            }
        } else if (word == "foreign") {
            ForeignIndexEntry entry;
            std::string remainder;
            // The line is a dictionary number, then key and text with | between them. It has no
            // place for a data offset, so entry.dataOffset keeps its initial value.
            if (!(args >> entry.dictionary)) return fail("foreign needs a dictionary number");
            std::getline(args, remainder);
            std::vector<std::string> fields = splitFields(remainder, '|');
            fields.resize(2);
            std::string why;
            bool doubleByte = false;
            if (!keyToSource(trim(fields[0]), entry.key, why) ||
                !markupToSource(trim(fields[1]), entry.text, doubleByte, why)) {
                return fail(why);
            }
            book.foreign.push_back(entry);
        } else if (word == "raw") {
            // Raw bytes go into the body file at this point without a record header. They get no
            // offset and no index entry, but they shift the offsets of the records after them.
            BodyPiece piece;
            piece.isRaw = true;
            std::string hex;
            while (args >> hex) {
                if (hex.size() != 2 || hexDigit(hex[0]) < 0 || hexDigit(hex[1]) < 0) return fail("bad hex byte");
                piece.raw += static_cast<char>(hexDigit(hex[0]) * 16 + hexDigit(hex[1]));
            }
            book.body.push_back(piece);
        } else if (word == "generate") {
            int count = 0;
            std::uint32_t seed = 0;
            if (!(args >> count >> seed) || count < 0) return fail("generate needs a count and a seed");
            GenerateOptions options;
            // The percentage is optional. Reading at the end of the line would leave the option's
            // initial value in place, so 0 is set explicitly.
            if (!(args >> options.referencePercent)) options.referencePercent = 0;
            generateEntries(book, count, seed, options);
        } else if (word == "indexlayout") {
            unsigned offset = 0;
            // The first two numbers count blocks of 2048 bytes, the third bytes within the stream
            // block. The offset is read into a wider type and checked because the file stores it
            // in 16 bits.
            if (!(args >> book.directoryBlock >> book.streamBlock >> offset) || offset > 0xFFFF) {
                return fail("indexlayout needs three numbers");
            }
            book.streamOffset = static_cast<std::uint16_t>(offset);
        } else if (word == "indexpadding" || word == "fonts" || word == "halfwidthfonts" || word == "uppercasenames") {
            // The last arm stands for "uppercasenames", so a new switch needs both a word in the
            // condition above and an arm of its own here.
            bool& flag = word == "fonts"            ? book.writeFonts
                         : word == "halfwidthfonts" ? book.writeHalfwidthFonts
                         : word == "indexpadding"   ? book.padIndex
                                                    : book.upperCaseNames;
            if (!parseOnOff(rest, flag)) return fail(word + " takes on or off");
        } else if (word == "halfwidthglyphs" || word == "fullwidthglyphs" || word == "chrglyphs") {
            // As with the switches, the final arm takes the remaining word, "chrglyphs". The count
            // is stored in the book before its range is checked.
            int& count = word == "halfwidthglyphs" ? book.halfWidthGlyphs
                         : word == "fullwidthglyphs" ? book.fullWidthGlyphs
                                                     : book.chrGlyphs;
            if (!(args >> count) || count < 0 || count > 30000) return fail(word + " needs a count");
        } else {
            return fail("unknown directive '" + word + "'");
        }
    }
    return true;
}

// ---- Files -------------------------------------------------------------------

std::string bodyFileBytes(const SampleBook& book, std::vector<std::uint32_t>* recordOffsets) {
    std::string bytes;
    for (const BodyPiece& piece : book.body) {
        if (piece.isRaw) {
            bytes += piece.raw;
            continue;
        }
        // Taken before the header is added, so the offset points at the header. Offsets are
        // appended, not replaced; the caller must pass an empty list, which is why placeBook
        // clears it.
        if (recordOffsets != nullptr) recordOffsets->push_back(static_cast<std::uint32_t>(bytes.size()));
        const SampleEntry& e = piece.entry;
        // A record is three big-endian 16-bit lengths followed by the three segments. Lengths of
        // 3, 0 and 4 make 6 + 7 = 13 bytes, so a next record would start 13 bytes further on.
        // placeBook refuses segments too long for these fields before the tree is written.
        std::string header(6, '\0');
        book::putBE16(header.data(), static_cast<std::uint16_t>(e.headword.size()));
        book::putBE16(header.data() + 2, static_cast<std::uint16_t>(e.headingRest.size()));
        book::putBE16(header.data() + 4, static_cast<std::uint16_t>(e.body.size()));
        bytes += header;
        bytes += e.headword;
        bytes += e.headingRest;
        bytes += e.body;
    }
    return bytes;
}

std::vector<SampleRecord> cutRecords(const std::string& bodyFile) {
    std::vector<SampleRecord> records;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(bodyFile.data());
    // Reads records back with the converter's own cutRecord, advancing by header plus text. The
    // loop ends at the first result other than a record, whether the bytes are used up or do not
    // form one, so the records before that point are still returned.
    std::size_t at = 0;
    for (SampleRecord record;
         source::cutRecord(bytes + at, bodyFile.size() - at, record.lengths) == source::RecordRead::record;) {
        const auto n = static_cast<std::size_t>(source::textLengthOf(record.lengths));
        record.text = bodyFile.substr(at + source::kRecordHeaderSize, n);
        at += source::kRecordHeaderSize + n;
        records.push_back(record);
    }
    return records;
}

namespace {

// An entry of an index file, with the JIS key it is ordered by.
struct IndexItem {
    // Only for sorting; the file gets the source bytes in key.
    std::string jis;
    std::int32_t dictionary;
    std::uint32_t dataOffset;
    std::int16_t kind;
    std::string key;
    std::string text;
};

// The index entries of the book's records and its foreign entries.
void appendIndexItems(const SampleBook& book, std::vector<IndexItem>& items) {
    // The body is built here just for its offsets. They exist for entries only, so entryNumber
    // below must advance only past pieces that are not raw, or the entries after a raw piece would
    // point at the wrong records.
    std::vector<std::uint32_t> offsets;
    bodyFileBytes(book, &offsets);
    std::size_t entryNumber = 0;
    // Finnish-English and Swedish-English keys are ordered by the codes the
    // converter puts in place of ］ ＾ ＿ (Α α ο).
    auto ownOrderKey = [&](const std::string& key) {
        std::string jis = jisKey(key);
        if (book.dictionary != 32 && book.dictionary != 34) return jis;
        // The replacement goes by whole two-byte units, since a byte pattern could otherwise match
        // across two characters. A "]" becomes 0x214F and then 0x2621, which moves it from before
        // the digits at 0x2330 to after the letters, which end at 0x237A.
        for (std::size_t i = 0; i + 1 < jis.size(); i += 2) {
            std::uint16_t unit = static_cast<std::uint16_t>((static_cast<std::uint8_t>(jis[i]) << 8) |
                                                            static_cast<std::uint8_t>(jis[i + 1]));
            std::uint16_t to = unit == 0x214F ? 0x2621 : unit == 0x2130 ? 0x2641 : unit == 0x2132 ? 0x264F : unit;
            jis[i] = static_cast<char>(to >> 8);
            jis[i + 1] = static_cast<char>(to & 0xFF);
        }
        return jis;
    };
    for (const BodyPiece& piece : book.body) {
        if (piece.isRaw) continue;
        const SampleEntry& e = piece.entry;
        std::uint32_t offset = offsets[entryNumber++];
        // The text shown falls back in steps: the key's own display text, then the entry's, then
        // the headword.
        const std::string& text = e.displayText.empty() ? e.headword : e.displayText;
        for (const SampleKey& key : e.keys) {
            items.push_back({ownOrderKey(key.key), book.dictionary, offset, key.kind, key.key,
                             key.displayText.empty() ? text : key.displayText});
        }
    }
    // Foreign entries carry their own dictionary number and offset, and their order key is the
    // plain one, without the replacement above.
    for (const ForeignIndexEntry& f : book.foreign) {
        items.push_back({jisKey(f.key), f.dictionary, f.dataOffset, 0, f.key, f.text});
    }
}

// The index file of the books' entries, laid out as the first book says.
std::string indexBytesOf(const std::vector<const SampleBook*>& books) {
    std::vector<IndexItem> items;
    for (const SampleBook* book : books) appendIndexItems(*book, items);
    // Stable, so entries with equal keys keep the order of the books and, within a book, of its
    // records.
    std::stable_sort(items.begin(), items.end(), [](const IndexItem& a, const IndexItem& b) { return a.jis < b.jis; });

    const SampleBook& layout = *books.front();
    // With directory block 1, stream block 2 and offset 10, the directory starts at 2048, its
    // pointer to the stream lies at 2060, and the entries begin at 4096 + 10 = 4106.
    std::size_t directoryAt = static_cast<std::size_t>(layout.directoryBlock) * 2048;
    std::size_t streamAt = static_cast<std::size_t>(layout.streamBlock) * 2048 + layout.streamOffset;
    // The buffer must cover every field written below: bytes 12 to 15 of the file and 12 to 17 of
    // the directory.
    std::string bytes(std::max({std::size_t{16}, directoryAt + 18, streamAt}), '\0');
    book::putBE32(bytes.data() + 12, layout.directoryBlock);
    book::putBE32(bytes.data() + directoryAt + 12, layout.streamBlock);
    book::putBE16(bytes.data() + directoryAt + 16, layout.streamOffset);
    // Cutting back to streamAt makes the entries start exactly where the directory points. The
    // layout therefore has to place the stream behind the directory's fields, or they would be cut
    // off as well.
    bytes.resize(streamAt);

    for (const IndexItem& item : items) {
        // An entry is 23 fixed bytes, then key and text. Bytes not set here stay zero. A 3-byte
        // key with a 5-byte text takes 31 bytes.
        std::string fixed(23, '\0');
        fixed[5] = static_cast<char>(item.dictionary);
        book::putBE32(fixed.data() + 9, item.dataOffset);
        book::putBE16(fixed.data() + 13, static_cast<std::uint16_t>(item.kind));
        // Each length is stored in one byte, hence the cut at 255. placeBook refuses longer keys
        // of a book's entries, whereas long texts and foreign keys are shortened here.
        std::string key = item.key.substr(0, 255);
        std::string text = item.text.substr(0, 255);
        fixed[21] = static_cast<char>(key.size());
        fixed[22] = static_cast<char>(text.size());
        bytes += fixed + key + text;
    }
    // Rounds up to a whole block: 5000 bytes become 6144, and a size that is already a multiple of
    // 2048 stays.
    if (layout.padIndex) bytes.resize((bytes.size() + 2047) / 2048 * 2048, '\0');
    return bytes;
}

// The entries of the book's own dictionary in its index.
std::int32_t ownIndexEntries(const SampleBook& book) {
    // Counts by dictionary number, so a foreign entry that names the book's own dictionary is
    // included.
    std::vector<IndexItem> items;
    appendIndexItems(book, items);
    return static_cast<std::int32_t>(std::count_if(
        items.begin(), items.end(), [&](const IndexItem& item) { return item.dictionary == book.dictionary; }));
}

// The paths of the book's body and index files below sourceDir, or false
// with error for a dictionary the table does not have or a record the
// format cannot hold.
bool placeBook(const SampleBook& book, const std::string& sourceDir, WrittenTree& written, std::string& error) {
    const run::DictionaryInfo* info = run::findDictionary(book.dictionary);
    if (info == nullptr) {
        error = "unknown dictionary " + std::to_string(book.dictionary);
        return false;
    }
    // The sizes are checked before any directory is made, because later steps narrow them to 16
    // and 8 bits without a test.
    for (const BodyPiece& piece : book.body) {
        const SampleEntry& e = piece.entry;
        if (e.headword.size() > 32767 || e.headingRest.size() > 32767 || e.body.size() > 32767) {
            error = "a record segment is longer than 32767 bytes";
            return false;
        }
        for (const SampleKey& key : e.keys) {
            if (key.key.size() > 255) {
                error = "an index key is longer than 255 bytes";
                return false;
            }
        }
    }
    auto name = [&](std::string text) { return book.upperCaseNames ? upper(text) : text; };
    // The name must match what run::sourceDataPath asks for: dictionary 1 gives "vodiri01.dat",
    // with the number padded to two digits.
    char bodyName[32];
    std::snprintf(bodyName, sizeof bodyName, "vodiri%02d.dat", static_cast<int>(info->number));
    // Only the first two characters of the index code count: "00x01" puts the index into the
    // shared indexall folder, "07x01" beside the book's data.
    bool shared = std::strncmp(info->indexCode, "00", 2) == 0;
    std::filesystem::path root(sourceDir);
    std::filesystem::path dataDir = root / name(info->sourceSubdir);
    std::filesystem::path indexDir = shared ? root / name("indexall") : dataDir;
    // A failure to create a directory is not reported here; it shows when writeSampleFile cannot
    // open a file in it.
    std::error_code ignored;
    std::filesystem::create_directories(dataDir, ignored);
    std::filesystem::create_directories(indexDir, ignored);
    written.bodyPath = (dataDir / name(bodyName)).string();
    written.indexPath = (indexDir / name(std::string("san") + info->indexCode + ".idx")).string();
    written.recordOffsets.clear();
    written.indexEntryCount = ownIndexEntries(book);
    return true;
}

}  // namespace

// Gives the index of this book alone. On a disc where several books share an index file, that file
// holds the entries of them all.
std::string indexFileBytes(const SampleBook& book, std::int32_t* ownEntryCount) {
    if (ownEntryCount != nullptr) *ownEntryCount = ownIndexEntries(book);
    return indexBytesOf({&book});
}

// A disc of one book. written is assigned only on success, so a failed call leaves the caller's
// value as it was.
bool writeSampleTree(const SampleBook& book, const std::string& sourceDir, WrittenTree& written,
                     std::string& error) {
    std::vector<WrittenTree> trees;
    if (!writeSampleDisc({book}, sourceDir, trees, error)) return false;
    written = trees.front();
    return true;
}

// Places all books first, so an unknown dictionary or an oversized record fails before any file is
// written. Body files follow, then each index file once. Books in one call need different
// dictionaries, since the body path depends only on the dictionary and the case setting. A later
// write error leaves the files already written in place.
bool writeSampleDisc(const std::vector<SampleBook>& books, const std::string& sourceDir,
                     std::vector<WrittenTree>& written, std::string& error) {
    written.assign(books.size(), {});
    // The books of each index file, in the order given.
    std::map<std::string, std::vector<const SampleBook*>> byIndex;
    for (std::size_t b = 0; b < books.size(); ++b) {
        if (!placeBook(books[b], sourceDir, written[b], error)) return false;
        // Grouping is by full path, so books whose upperCaseNames differ get separate index files
        // even when both use the shared folder. The pointers refer into books, which outlives the
        // map.
        byIndex[written[b].indexPath].push_back(&books[b]);
    }
    for (std::size_t b = 0; b < books.size(); ++b) {
        if (!writeSampleFile(written[b].bodyPath, bodyFileBytes(books[b], &written[b].recordOffsets), error)) {
            return false;
        }
    }
    // One write per path: writing per book would replace the entries of the previous one. The
    // first book in each group decides the layout.
    for (const auto& [path, sharing] : byIndex) {
        if (!writeSampleFile(path, indexBytesOf(sharing), error)) return false;
    }
    // The fonts are written once for the tree, as the first book asks; an empty list counts as
    // success.
    return books.empty() || !books.front().writeFonts || writeFonts(books.front(), sourceDir, error);
}

}  // namespace lexoconv::sample
