// The readers' map files of a book, which lie in the volume root (the
// directory holding CATALOGS) and tell a reader the characters its gaiji
// stand for: each format's formatter, made from the book's character map
// (gaiji/gaiji_unicode.h makes it), the EB readers' format read back, and
// the recogniser that tells the files lexoconv wrote from any other. Byte
// strings in, byte strings out; no file is touched.
//
// GoldenDict: "afonts_<n>", n the book's position in CATALOGS from 0. UTF-8,
// one code a line: "n" and the code in lower-case hex for a half-width code,
// "w" and the code for a full-width one, one space, the replacement, LF.
//
//     na147 ɔ́
//     wb277 〔名〕
//
// GoldenDict splits each line at spaces and keeps only a line of exactly two
// parts; it reads the replacement as HTML, so & < > and the control
// characters are written as references (&amp; &lt; &gt; &#9;), and trims
// blanks from the text that gives, so a space is written as the no-break
// space &#160;, which it shows and copies as a space (&#32; would vanish); it
// stops reading at the first empty line, so the file has none.
//
// EBWin, EBPocket and the Java EB library: "<book directory>.map"
// ("VODIRI36.map"). ASCII, one code a line: "h" and the code in upper-case hex
// for a half-width code, "z" and the code for a full-width one, a tab, then
// each code point as "u" and four upper-case hex digits, joined by ",", LF.
// "#" starts a comment line. A code point from U+10000 has no such form; an
// entry holding one is left out (the character map holds none).
//
//     hA147<TAB>u0254,u0301
//     zB277<TAB>u3014,u540D,u3015
//
// Both files open with the same marker line, naming the book directory the
// file was written for; GoldenDict ignores it (six parts), the EB readers take
// it as a comment:
//
//     # lexoconv character map of VODIRI36
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lexoconv::book {

// The font that draws a code: the half-width one in narrow text, the
// full-width one elsewhere.
enum class GaijiWidth : std::uint8_t { half, full };

// One line of a map: a gaiji code and the characters its glyph stands for.
struct CharacterMapEntry {
    GaijiWidth width;
    std::uint16_t code;   // row byte high: 0xA121 is the bytes A1 21
    std::u32string text;  // one or more characters
};

// The UTF-8 form of text (code points below U+110000).
std::string utf8(std::u32string_view text);

// "afonts_<bookPosition>" (from 0) and "<bookName>.map": the file names in
// the volume root.
std::string goldenDictMapName(int bookPosition);
std::string ebMapName(std::string_view bookName);
// The position a GoldenDict map's file name gives, for a name that
// goldenDictMapName makes; nothing for any other name.
std::optional<int> goldenDictMapPosition(std::string_view fileName);

// The bytes of each file for the book directory bookName (1 to 8 characters
// A-Z, 0-9, _), its entries in the order given.
std::string goldenDictMapText(std::span<const CharacterMapEntry> entries, std::string_view bookName);
std::string ebMapText(std::span<const CharacterMapEntry> entries, std::string_view bookName);

// The entries of an EB readers' map as ebMapText writes them, in file order;
// lines of any other form (comments, the marker) are passed over.
std::vector<CharacterMapEntry> parseEbMap(std::string_view fileBytes);

// The book directory that the marker line opening a file's bytes names, when
// lexoconv wrote the file (either format; the marker may end in LF, CR LF or
// the end of the file); nothing for any other file.
std::optional<std::string> markedBookName(std::string_view fileBytes);
// Whether the bytes are what a write of a map file cut off before the end of
// its marker line leaves: nothing, or a beginning of the marker without its
// line end. Such a file is lexoconv's, never the user's.
bool isCutMarkerLine(std::string_view fileBytes);

}  // namespace lexoconv::book