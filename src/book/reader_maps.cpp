// The readers' map files; see reader_maps.h for both formats.
#include "book/reader_maps.h"

#include <charconv>
#include <cstdio>

namespace lexoconv::book {

namespace {

// Formats character map entries as text for two kinds of reader, parses one of the two forms back,
// and recognises files by their first line. goldenDictMapText and ebMapText both begin with
// appendMarker, and markedBookName and isCutMarkerLine test against the same prefix, so a changed
// prefix would leave files already written unrecognised. parseEbMap reverses ebMapText line by
// line, and goldenDictMapPosition reverses goldenDictMapName. The functions share constants but no
// mutable state.
constexpr std::string_view kMarkerPrefix = "# lexoconv character map of ";
constexpr std::size_t kMaxBookNameLength = 8;

void appendMarker(std::string& out, std::string_view bookName) {
    out += kMarkerPrefix;
    out += bookName;
    out += '\n';
}

// Plain range tests keep the result independent of the locale. Lower case, spaces and an empty
// name are refused, so a marker line with extra text after the name does not pass in
// markedBookName.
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
            // A line feed becomes &#10; here, so a character in the text cannot end the map line
            // early.
            out += "&#" + std::to_string(static_cast<unsigned>(c)) + ';';
        } else {
            out += utf8(std::u32string_view(&c, 1));
        }
    }
    return out;
}

// Four hex digits, either case.
bool readHex4(std::string_view digits, unsigned& value) {
    const char* end = digits.data() + digits.size();
    // from_chars stops at the first character that is no hex digit, so reaching the end means all
    // four were used: "12G4" stops at G. The size test is needed as well, since an empty string
    // would also end at its end. Four digits give at most 0xFFFF, so the value cannot overflow.
    return digits.size() == 4 && std::from_chars(digits.data(), end, value, 16).ptr == end;
}

}  // namespace

std::string goldenDictMapName(int bookPosition) { return "afonts_" + std::to_string(bookPosition); }


std::string ebMapName(std::string_view bookName) { return std::string(bookName) + ".map"; }

std::optional<int> goldenDictMapPosition(std::string_view fileName) {
    constexpr std::string_view kPrefix = "afonts_";
    if (!fileName.starts_with(kPrefix)) return std::nullopt;
    const std::string_view digits = fileName.substr(kPrefix.size());
    int position = 0;
    const char* end = digits.data() + digits.size();
    // Building the name again and comparing catches what the number alone hides: "afonts_007"
    // parses as 7, but 7 gives "afonts_7". A figure too large for int leaves position at 0, and
    // "afonts_0" does not match either.
    if (digits.empty() || std::from_chars(digits.data(), end, position).ptr != end || position < 0 ||
        goldenDictMapName(position) != fileName) {
        return std::nullopt;
    }
    return position;
}

std::string goldenDictMapText(std::span<const CharacterMapEntry> entries, std::string_view bookName) {
    std::string out;
    appendMarker(out, bookName);
    for (const CharacterMapEntry& entry : entries) {
        // One letter, four digits for a 16-bit code, the space and the terminating zero take 7 of
        // the 8 bytes.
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
        bool fourDigits = true;
        for (char32_t c : entry.text) fourDigits = fourDigits && c < 0x10000;
        // The whole entry is dropped before anything is appended, so no partial line is left in
        // the file.
        if (!fourDigits) continue;
        // Used for both the "hA147" and tab part and each ",u0254" part; either needs 7 bytes with
        // its terminating zero.
        char unit[8];
        std::snprintf(unit, sizeof unit, "%c%04X\t", entry.width == GaijiWidth::half ? 'h' : 'z',
                      static_cast<unsigned>(entry.code));
        out += unit;
        for (std::size_t i = 0; i < entry.text.size(); ++i) {
            std::snprintf(unit, sizeof unit, i == 0 ? "u%04X" : ",u%04X", static_cast<unsigned>(entry.text[i]));
            out += unit;
        }
        out += '\n';
    }
    return out;
}

std::string utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+0254 as an example: 0x254 >> 6 is 9, giving C9, and the low six bits, 0x14, give
            // 94.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<CharacterMapEntry> parseEbMap(std::string_view fileBytes) {
    std::vector<CharacterMapEntry> entries;
    while (!fileBytes.empty()) {
        // Without a line feed find returns npos, and min turns that into the remaining length, so
        // an unterminated last line is still parsed.
        const std::size_t end = std::min(fileBytes.find('\n'), fileBytes.size());
        std::string_view line = fileBytes.substr(0, end);
        // Steps over the line feed too; the clamp keeps the count within the view when the last
        // line has none.
        fileBytes.remove_prefix(std::min(end + 1, fileBytes.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // "h" or "z", four hex digits, a tab, then "u" and four hex digits
        // for each character, after the first one a comma each.
        if (line.size() < 11 || (line[0] != 'h' && line[0] != 'z') || line[5] != '\t') continue;
        unsigned code = 0;
        if (!readHex4(line.substr(1, 4), code)) continue;
        CharacterMapEntry entry{line[0] == 'h' ? GaijiWidth::half : GaijiWidth::full,
                                static_cast<std::uint16_t>(code), {}};
        // Each character "uXXXX", one comma between two: 5 bytes, 6 a step.
        const std::string_view characters = line.substr(6);
        // n characters take 6n - 1 bytes, which leaves 5 on division by 6: "u0254,u0301" has 11. A
        // trailing comma makes it 12 and the line is refused.
        bool whole = characters.size() % 6 == 5;
        for (std::size_t at = 0; whole && at < characters.size(); at += 6) {
            unsigned character = 0;
            // The remainder test above ensures five bytes from at onwards, and the end is compared
            // before the comma is read, so no index runs past the view.
            whole = characters[at] == 'u' && (at + 5 == characters.size() || characters[at + 5] == ',') &&
                    readHex4(characters.substr(at + 1, 4), character);
            // Appended even when the check has just failed; whole is then false, which ends the
            // loop and discards the entry.
            entry.text += static_cast<char32_t>(character);
        }
        if (whole) entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<std::string> markedBookName(std::string_view fileBytes) {
    std::string_view line = fileBytes.substr(0, fileBytes.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(kMarkerPrefix)) return std::nullopt;
    std::string_view name = line.substr(kMarkerPrefix.size());
    if (!isBookName(name)) return std::nullopt;
    return std::string(name);
}

bool isCutMarkerLine(std::string_view fileBytes) {
    // The test runs in reverse: the prefix must begin with the file's bytes. Empty input therefore
    // gives true, and a single byte beyond the prefix gives false.
    return fileBytes.find('\n') == std::string_view::npos && kMarkerPrefix.starts_with(fileBytes);
}

}  // namespace lexoconv::book
