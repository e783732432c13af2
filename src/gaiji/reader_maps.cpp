// The readers' map files; see reader_maps.h for both formats.
#include "gaiji/reader_maps.h"

#include <cstdio>

namespace gaiji {

namespace {

// Writes the same character entries as two text maps, one for GoldenDict and one for EB, and tells
// from a map's bytes which book it was made for. Both builders start with the same marker line,
// this prefix and the book name, and markedBookName goes by that line alone. Changing the prefix
// would leave maps already written unrecognised.
constexpr std::string_view kMarkerPrefix = "# lexoconv character map of ";
constexpr std::size_t kMaxBookNameLength = 8;

void appendMarker(std::string& out, std::string_view bookName) {
    out += kMarkerPrefix;
    out += bookName;
    out += '\n';
}

// Accepts 1 to 8 characters from A-Z, 0-9 and underscore; lower case, blanks and an empty name
// fail.
bool isBookName(std::string_view name) {
    if (name.empty() || name.size() > kMaxBookNameLength) return false;
    for (char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// The replacement as GoldenDict reads it: HTML, after the line is split at
// spaces. It also trims blanks from the text the HTML gives, so a space is
// written as the no-break space, which it keeps and copies as a space.
std::string htmlText(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == ' ') {
            out += "&#160;";
        } else if (c < ' ') {
            // A raw line feed would end the map line early; as a reference it becomes "&#10;".
            out += "&#" + std::to_string(static_cast<unsigned>(c)) + ';';
        } else {
            out += utf8(std::u32string_view(&c, 1));
        }
    }
    return out;
}

}  // namespace

std::string goldenDictMapName(int bookPosition) { return "afonts_" + std::to_string(bookPosition); }

std::string ebMapName(std::string_view bookName) { return std::string(bookName) + ".map"; }

std::string goldenDictMapText(std::span<const CharacterMapEntry> entries, std::string_view bookName) {
    std::string out;
    appendMarker(out, bookName);
    for (const CharacterMapEntry& entry : entries) {
        // Holds the letter, four hex digits, the space and the terminator, 7 bytes: half-width
        // 0xA121 gives "na121 ".
        char key[8];
        std::snprintf(key, sizeof key, "%c%04x ", entry.width == GaijiWidth::half ? 'n' : 'w',
                      static_cast<unsigned>(entry.code));
        out += key;
        out += htmlText(entry.text);
        out += '\n';
    }
    return out;
}

std::string ebMapText(std::span<const CharacterMapEntry> entries, std::string_view bookName) {
    std::string out;
    appendMarker(out, bookName);
    for (const CharacterMapEntry& entry : entries) {
        // One character above U+FFFF drops the whole entry, since the u%04X form below is meant
        // for four digits. An empty text passes and leaves nothing after the tab.
        bool fourDigits = true;
        for (char32_t c : entry.text) fourDigits = fourDigits && c < 0x10000;
        if (!fourDigits) continue;
        char unit[8];
        std::snprintf(unit, sizeof unit, "%c%04X\t", entry.width == GaijiWidth::half ? 'h' : 'z',
                      static_cast<unsigned>(entry.code));
        out += unit;
        for (std::size_t i = 0; i < entry.text.size(); ++i) {
            // Characters are joined by commas, so U+00E6 U+0301 gives "u00E6,u0301"; the longest
            // piece takes 7 bytes with its terminator.
            std::snprintf(unit, sizeof unit, i == 0 ? "u%04X" : ",u%04X", static_cast<unsigned>(entry.text[i]));
            out += unit;
        }
        out += '\n';
    }
    return out;
}

std::optional<std::string> markedBookName(std::string_view fileBytes) {
    // Without a newline, find returns npos and substr takes all the bytes.
    std::string_view line = fileBytes.substr(0, fileBytes.find('\n'));
    // Lets a file with CRLF line ends still match.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(kMarkerPrefix)) return std::nullopt;
    std::string_view name = line.substr(kMarkerPrefix.size());
    if (!isBookName(name)) return std::nullopt;
    return std::string(name);
}

}  // namespace gaiji
