// Character and markup translation, seen through whole converted entries and
// through the code functions on their own.
#include "body/markup.h"

#include <gtest/gtest.h>

#include "body/convert_helpers.h"
#include "platform/platform.h"

using namespace lexoconv;
using namespace bodytest;

namespace {

// Pins the bytes that the converter writes for characters and markup. Three tests call the
// classifying and code functions directly; the others send byte strings through the conversion of
// an entry and compare the result with kStart, the expected codes and usually kEnd, or kEndRun
// where a no-break run is still open at the end of the text. A case gives its name, the input, the
// length of the heading, the option letters, the expected bytes and, where it matters, the
// dictionary number. In the input 0xFE opens double-byte text and FF FF ends it, while the output
// holds JIS codes, so 82 A0 comes out as 24 22.
std::string sj(const char* utf8) { return testsupport::sjis(utf8); }

// "-", 0xFE, the label, FF FF, "-".
std::string label(const char* utf8, const char* mark = "-") {
    // The same mark stands on both sides, outside the double-byte text. A label whose marks differ
    // has to be put together by hand, as one case below does.
    return std::string(mark) + hex("FE") + sj(utf8) + hex("FF FF") + mark;
}

TEST(Markup, BracketListsAreTheirShiftJisPairs) {
    struct Pair { std::uint8_t lead, trail, kind; };
    // The rows of kind 0 are near misses as well as extremes: 81 45 lies between the listed 81 44
    // and 81 46, and 82 79 has the trail byte of the opening bracket 81 79 under another lead
    // byte. A lookup that tested only the trail byte, or a plain range, would fail on them.
    const Pair pairs[] = {
        {0x81, 0x79, body::kOpeningBracket}, {0x81, 0x6B, body::kOpeningBracket},
        {0x81, 0x83, body::kOpeningBracket}, {0x81, 0x71, body::kOpeningBracket},
        {0x81, 0x73, body::kOpeningBracket}, {0x81, 0x75, body::kOpeningBracket},
        {0x81, 0x77, body::kOpeningBracket}, {0x81, 0x69, body::kOpeningBracket},
        {0x81, 0x6F, body::kOpeningBracket}, {0x81, 0x6D, body::kOpeningBracket},
        {0x81, 0x7A, body::kClosingBracket}, {0x81, 0x6C, body::kClosingBracket},
        {0x81, 0x84, body::kClosingBracket}, {0x81, 0x72, body::kClosingBracket},
        {0x81, 0x74, body::kClosingBracket}, {0x81, 0x76, body::kClosingBracket},
        {0x81, 0x78, body::kClosingBracket}, {0x81, 0x6A, body::kClosingBracket},
        {0x81, 0x70, body::kClosingBracket}, {0x81, 0x6E, body::kClosingBracket},
        {0x81, 0x41, body::kClosingPunctuation}, {0x81, 0x42, body::kClosingPunctuation},
        {0x81, 0x43, body::kClosingPunctuation}, {0x81, 0x44, body::kClosingPunctuation},
        {0x81, 0x47, body::kClosingPunctuation}, {0x81, 0x46, body::kClosingPunctuation},
        {0x81, 0x40, 0}, {0x81, 0x45, 0}, {0x82, 0x79, 0}, {0x00, 0x00, 0}, {0xFF, 0xFF, 0},
    };
    for (const Pair& p : pairs) {
        // The casts to int make a failure print numbers; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(body::sjisPairKind(body::pairKinds(), p.lead, p.trail), p.kind) << std::hex << int(p.lead) << int(p.trail);
    }
    // The opening 81 73 ends a reference but its closing partner 81 74 does not, so the answer
    // cannot be read off from a pair being a bracket.
    const std::uint8_t star[] = {0x81, 0x9A}, guillemet[] = {0x81, 0x73}, other[] = {0x81, 0x74};
    EXPECT_TRUE(body::endsReference(star));
    EXPECT_TRUE(body::endsReference(guillemet));
    EXPECT_FALSE(body::endsReference(other));
}

TEST(Markup, FullWidthTableMembership) {
    // Codes are JIS, row in the high byte and cell in the low one: 0x2341 is the letter A. 0x2141
    // belongs to the table while its neighbour 0x2140, in the next list, does not, so row 0x21 is
    // no simple range.
    for (std::uint16_t code : {0x2121, 0x2330, 0x2341, 0x237A, 0x216F, 0x2141, 0x2149}) {
        EXPECT_TRUE(body::isFullWidthTableCode(code)) << std::hex << code;
    }
    for (std::uint16_t code : {0x2140, 0x2172, 0x2131, 0x2154, 0x2422, 0x0000}) {
        EXPECT_FALSE(body::isFullWidthTableCode(code)) << std::hex << code;
    }
}

TEST(Markup, GaijiModeCodesNumberTheShiftJisSpace) {
    struct Case { std::uint8_t b1, b2; std::uint16_t code; };
    // Codes count on from 88 9F in rows of 94 cells, 0x21 to 0x7E, and each lead byte takes 189
    // numbers, trails 40 to FC with 7F counted. So 89 40 is number 94, the first cell of row A2;
    // 9F FC is 94 + 23 * 189 - 1 = 4440, which is 47 rows and 22 cells, D0 37. E0 40 follows at
    // once because leads A0 to DF are not counted. 81 4C lies before the range yet has a code of
    // its own, not its plain JIS code 21 2D.
    const Case cases[] = {
        {0x88, 0x9F, 0xA121}, {0x88, 0xFC, 0xA17E}, {0x89, 0x40, 0xA221}, {0x9F, 0xFC, 0xD037},
        {0xE0, 0x40, 0xD038}, {0x81, 0x4C, 0x2144},
        // No glyph: before 0x889F, or past the last gaiji row: the geta mark.
        {0x88, 0x9E, 0x222E}, {0x81, 0x40, 0x222E}, {0x00, 0x00, 0x222E}, {0xFC, 0xFC, 0x222E},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(body::gaijiModeCode(c.b1, c.b2), c.code) << std::hex << int(c.b1) << " " << int(c.b2);
    }
}

TEST(Markup, DoubleByteCharactersAndNoBreakRuns) {
    // 1F 10 and 1F 11 enclose a no-break run, 1F 05 and 1F 04 double-byte text. An opening bracket
    // starts a run that lasts through the next character; closing brackets and punctuation draw
    // the character before them into one, even when FF FF stands between the two. The run must
    // therefore be opened before the character is written, from a look at what follows. Under -h
    // the order of the switches is reversed around a letter, 1F 04 23 41 1F 05, which makes it
    // narrow inside the double-byte text.
    expectCases({
        {"opening bracket keeps its neighbour", hex("FE 81 75 81 A0 FF FF") + "a", kWholeHeading, "",
         kStart + hex("1F 05 1F 10 21 56 22 22 1F 11 1F 04 1F 10 23 61") + kEndRun},
        {"punctuation after the run keeps the character", hex("FE 82 A0 FF FF") + ", b", kWholeHeading, "",
         kStart + hex("1F 05 1F 10 24 22 1F 04 21 24 21 21 1F 11 1F 10 23 62") + kEndRun},
        {"closing punctuation pair", hex("FE 82 A0 81 42 82 A0 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 05 1F 10 24 22 21 23 1F 11 24 22 1F 04 1F 10 23 78") + kEndRun},
        {"closing bracket after the run", hex("FE 82 A0 FF FF") + ")x", kWholeHeading, "",
         kStart + hex("1F 05 1F 10 24 22 1F 04 21 4B 23 78") + kEndRun},
        {"an opening bracket opens its own run", std::string("a") + hex("FE 81 75 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 10 23 61 1F 11 1F 05 1F 10 21 56 1F 04 23 78") + kEndRun},
        // The zero after the text passes the closing-bracket test.
        {"end of text after the run", hex("FE 82 A0 FF FF"), kWholeHeading, "",
         kStart + hex("1F 05 1F 10 24 22 1F 04") + kEndRun},
        {"-h writes letters narrow", hex("FE 82 60 FF FF") + "x", kWholeHeading, "h",
         kStart + hex("1F 05 1F 04 23 41 1F 05 1F 04 1F 10 23 78") + kEndRun},
        {"letters stay full-width without -h", hex("FE 82 60 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 05 23 41 1F 04 1F 10 23 78") + kEndRun},
        {"-h leaves kana alone", hex("FE 82 A0 FF FF") + "x", kWholeHeading, "h",
         kStart + hex("1F 05 24 22 1F 04 1F 10 23 78") + kEndRun},
        // A damaged pair is no JIS X 0208 code (82 28 would give 23 09, a
        // user-defined F0 40 row 7F): the geta mark takes its place.
        {"damaged pairs", hex("FE 82 28 F0 40 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 05 22 2E 22 2E 1F 04 1F 10 23 78") + kEndRun},
        // The same after a word, where the run of text takes the pairs.
        {"damaged pairs after a word", "a " + hex("FE 82 28 F0 40 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 10 23 61 21 21 1F 11 1F 05 22 2E 22 2E 1F 04 1F 10 23 78") + kEndRun},
    });
}

TEST(Markup, EnclosedLetters) {
    // A wave dash, a full-width U and a wave dash: 81 60 82 74 81 60.
    const std::string enclosedU = hex("FE 81 60 82 74 81 60 FF FF");
    // Under -e the three pairs shrink to a single code, and in the row of C, A and P each letter
    // uses up its own two dashes, so nothing is left between them. B has no such code and comes
    // out exactly as text does without the option.
    expectCases({
        {"-e", enclosedU, kWholeHeading, "e", kStart + hex("1F 05 B3 27 1F 04") + kEnd},
        {"without -e", enclosedU, kWholeHeading, "",
         kStart + hex("1F 05 21 41 23 55 1F 10 21 41 1F 04") + kEndRun},
        {"-e C A P", hex("FE") + sj("～Ｃ～～Ａ～～Ｐ～") + hex("FF FF"), kWholeHeading, "e",
         kStart + hex("1F 05 B3 28 B3 2B B3 2C 1F 04") + kEnd},
        {"-e other letter", hex("FE") + sj("～Ｂ～") + hex("FF FF"), kWholeHeading, "e",
         kStart + hex("1F 05 21 41 23 42 1F 10 21 41 1F 04") + kEndRun},
    });
}

TEST(Markup, PartOfSpeechLabelsUnderE) {
    struct Row { const char* label; const char* codes; };
    // One code for a one-character label, two or three for the longer ones. Some halves are
    // shared: 接頭 and 接尾 both begin with B3 24, 用法 and 語法 both end with B3 34, so a shared code
    // cannot be changed for one label alone.
    const Row rows[] = {
        {"名", "B2 77"}, {"代", "B2 78"}, {"形", "B2 79"}, {"動", "B2 7A"}, {"副", "B2 7B"},
        {"接", "B2 7C"}, {"前", "B2 7D"}, {"冠", "B2 7E"}, {"間", "B3 21"}, {"助動", "B3 22 B3 23"},
        {"接頭", "B3 24 B3 25"}, {"接尾", "B3 24 B3 26"}, {"単", "B3 29"}, {"複", "B3 2A"},
        {"類語", "B3 2F B3 30"}, {"関連", "B3 31 B3 32"}, {"用法", "B3 33 B3 34"},
        {"解説", "B3 35 B3 36"}, {"比較", "B3 37 B3 38"}, {"由来", "B3 39 B3 3A"},
        {"語法", "B3 3B B3 34"}, {"語形", "B3 3B B3 3C"}, {"綴り", "B3 3D B3 3E"},
        {"読み方", "B3 3F B3 40 B3 41"}, {"変換", "B3 42 B3 43"}, {"発音", "B3 44 B3 45"},
        {"成句", "B3 46 B3 47"}, {"文例", "B3 48 B3 49"}, {"自", "B3 2D"}, {"他", "B3 2E"},
    };
    std::vector<Case> cases;
    for (const Row& row : rows) {
        // No run is open at the start of the heading, so the label brings its own. The marks
        // around it vanish from the output, whichever of the two kinds they are.
        std::string wrapped = hex("1F 05 1F 10") + hex(row.codes) + hex("1F 11 1F 04");
        // Both cases of a row carry the label as their name, so the name alone does not tell which
        // mark failed.
        cases.push_back({row.label, label(row.label), kWholeHeading, "e", kStart + wrapped + kEnd});
        cases.push_back({row.label, label(row.label, "|"), kWholeHeading, "e", kStart + wrapped + kEnd});
    }
    expectCases(cases);
}

TEST(Markup, LabelsAndTheirSurroundings) {
    const std::string noun = label("名");
    // With a heading length of 1 the x is the heading and the rest the body. Option -r puts 28 2C
    // before a label at the start of a line or after a Japanese character, but not after a letter
    // or another label. After a letter a run is already open, so the label neither opens nor
    // closes one and the entry ends with kEndRun. The pronoun sequence is two labels in one pair
    // of bars: bars and parentheses vanish and two codes remain.
    expectCases({
        {"without -e", noun, kWholeHeading, "",
         kStart + hex("1F 10 21 5D 1F 11 1F 05 4C 3E 1F 04 1F 10 21 5D 1F 11") + kEnd},
        {"-r at the start of a line", std::string("x") + noun, 1, "er",
         kStart + hex("1F 10 23 78") + kHeadingEnd + hex("1F 05 1F 10 28 2C B2 77 1F 11 1F 04") + kEnd},
        {"-r after a letter", std::string("xy") + noun, 1, "er",
         kStart + hex("1F 10 23 78") + kHeadingEnd + hex("1F 10 23 79 1F 05 B2 77 1F 04") + kEndRun},
        {"-r after a Japanese character", std::string("x") + hex("FE 82 A0 FF FF") + noun, 1, "er",
         kStart + hex("1F 10 23 78") + kHeadingEnd +
             hex("1F 05 24 22 1F 04 1F 05 1F 10 28 2C B2 77 1F 11 1F 04") + kEnd},
        {"-r: a label ends the line start", noun + noun, 0, "er",
         kStart + hex("1F E1 1F 05 1F 0A 1F 09 00 02 1F 04") +
             hex("1F 05 1F 10 28 2C B2 77 1F 11 1F 04 1F 05 1F 10 B2 77 1F 11 1F 04") + kEnd},
        {"inside an open run", std::string("a") + noun, kWholeHeading, "e",
         kStart + hex("1F 10 23 61 1F 05 B2 77 1F 04") + kEndRun},
        {"marks differ", std::string("-") + hex("FE") + sj("名") + hex("FF FF") + "|", kWholeHeading, "e",
         kStart + hex("1F 10 21 5D 1F 11 1F 05 4C 3E 1F 04 1F 10 21 43") + kEndRun},
        {"pronoun sequence", hex("7C 28 FE 91 E3 FF FF 29 FE 96 BC FF FF 7C"), kWholeHeading, "e",
         kStart + hex("1F 05 B2 78 B2 77 1F 04") + kEnd},
    });
}

// Dictionary 24's full-width gaiji are its character font, in which the
// labels' codes are glyphs of other characters: under -e its labels are
// text in a frame, 〔 and 〕 around the characters, where the other books
// (dictionary 36 here, as every other) get the glyphs.
TEST(Markup, LabelsOfTheCharacterFontBookAreFramedText) {
    const std::string frame = hex("21 4C");  // 〔
    const std::string close = hex("21 4D");  // 〕
    // The frame replaces only the glyph codes: the run around the label and the 28 2C of -r stay
    // as in other books, with 28 2C before the frame. The pronoun sequence gets a frame for each
    // of its two labels. The last field picks the dictionary; the rows for 36 keep the frame from
    // spreading to other books, and without -e dictionary 24 writes the same text as any other row
    // of that kind.
    expectCases({
        {"single-character label", label("名"), kWholeHeading, "e",
         kStart + hex("1F 05 1F 10") + frame + hex("4C 3E") + close + hex("1F 11 1F 04") + kEnd, 24},
        {"three-character label", label("読み方", "|"), kWholeHeading, "e",
         kStart + hex("1F 05 1F 10") + frame + hex("46 49 24 5F 4A 7D") + close + hex("1F 11 1F 04") + kEnd, 24},
        {"-r at the start of a line", std::string("x") + label("助動"), 1, "er",
         kStart + hex("1F 10 23 78") + kHeadingEnd + hex("1F 05 1F 10 28 2C") + frame + hex("3D 75 46 30") + close +
             hex("1F 11 1F 04") + kEnd,
         24},
        {"enclosed letter", hex("FE 81 60 82 74 81 60 FF FF"), kWholeHeading, "e",
         kStart + hex("1F 05") + frame + hex("23 55") + close + hex("1F 04") + kEnd, 24},
        {"pronoun sequence", hex("7C 28 FE 91 E3 FF FF 29 FE 96 BC FF FF 7C"), kWholeHeading, "e",
         kStart + hex("1F 05") + frame + hex("42 65") + close + frame + hex("4C 3E") + close + hex("1F 04") + kEnd,
         24},
        {"without -e", label("名"), kWholeHeading, "",
         kStart + hex("1F 10 21 5D 1F 11 1F 05 4C 3E 1F 04 1F 10 21 5D 1F 11") + kEnd, 24},
        {"another dictionary", label("名"), kWholeHeading, "e", kStart + hex("1F 05 1F 10 B2 77 1F 11 1F 04") + kEnd,
         36},
        {"another dictionary, enclosed letter", hex("FE 81 60 82 74 81 60 FF FF"), kWholeHeading, "e",
         kStart + hex("1F 05 B3 27 1F 04") + kEnd, 36},
    });
}

TEST(Markup, GaijiPairsAndBold) {
    // No input here switches bold off again, so the 1F E1 in the expected bytes comes from the end
    // of the entry.
    const std::string bold = hex("DC");
    // Under -g a narrow gaiji in bold moves 153 cells on, in rows of 94: A1 21 becomes A2 5C, A1
    // 30 becomes A2 6B and A2 4D becomes A4 2A. Both bold and the option are needed, and
    // full-width codes such as B2 77 stay put. Narrow codes inside double-byte text stand between
    // 1F 04 and 1F 05. The damaged input has no FF FF, so its expected bytes lack the 1F 04 and
    // are spelled out to the end instead of using kEnd.
    expectCases({
        {"narrow gaiji pair", hex("FE A1 30 FF FF"), kWholeHeading, "",
         kStart + hex("1F 05 1F 10 1F 04 A1 30 1F 05 1F 04") + kEndRun},
        {"narrow gaiji pair, bold -g", bold + hex("FE A1 30 FF FF"), kWholeHeading, "g",
         kStart + hex("1F E0 00 03 1F 05 1F 10 1F 04 A2 6B 1F 05 1F 04 1F E1") + kEndRun},
        {"narrow gaiji pair, bold without -g", bold + hex("FE A2 30 FF FF"), kWholeHeading, "",
         kStart + hex("1F E0 00 03 1F 05 1F 10 1F 04 A2 30 1F 05 1F 04 1F E1") + kEndRun},
        {"full-width gaiji pair, never bold", bold + hex("FE B2 77 B3 21 FF FF"), kWholeHeading, "g",
         kStart + hex("1F E0 00 03 1F 05 B2 77 B3 21 1F 04 1F E1") + kEnd},
        // Damaged pairs (cell bytes FF, 0A, and the zero after the text)
        // are no gaiji codes: the geta mark.
        {"damaged gaiji pairs", hex("FE A1 FF B2 0A B3"), kWholeHeading, "",
         kStart + hex("1F 05 1F 10 22 2E 22 2E 22 2E") + hex("1F 11 1F 0A")},
        {"0xA5", hex("FE A5 FF FF"), kWholeHeading, "", kStart + hex("1F 05 1F 04 A2 4D 1F 05 1F 04") + kEnd},
        {"0xA5 bold -g", bold + hex("FE A5 FF FF"), kWholeHeading, "g",
         kStart + hex("1F E0 00 03 1F 05 1F 04 A4 2A 1F 05 1F 04 1F E1") + kEnd},
        {"CharMap gaiji bold -g", bold + hex("0B"), kWholeHeading, "g",
         kStart + hex("1F E0 00 03 A2 5C 1F E1") + kEnd},
        {"CharMap gaiji bold without -g", bold + hex("0B"), kWholeHeading, "",
         kStart + hex("1F E0 00 03 A1 21 1F E1") + kEnd},
        {"CharMap gaiji -g outside bold", hex("0B"), kWholeHeading, "g", kStart + hex("A1 21") + kEnd},
    });
}

TEST(Markup, SingleByteCharacters) {
    // A semicolon writes its own blank and swallows one that follows, so ";a" and "; a" come out
    // alike. A hyphen after a letter closes the run behind itself, which allows a break there;
    // after a blank it opens a run that the next letter joins. A long vowel is a gaiji by default,
    // a plain letter under -m and a doubled one under -M, which wins when both are given. Between
    // FB and FC, or after D9 with -R, the vowel under -m leaves nothing at all.
    expectCases({
        {"; then a letter", ";a", kWholeHeading, "", kStart + hex("21 28 21 21 1F 10 23 61") + kEndRun},
        {"; then a blank", "; a", kWholeHeading, "", kStart + hex("21 28 21 21 1F 10 23 61") + kEndRun},
        {"; at the end", ";", kWholeHeading, "", kStart + hex("21 28 21 21") + kEnd},
        {"hyphen after a letter may break", "a-b c", kWholeHeading, "",
         kStart + hex("1F 10 23 61 21 5D 1F 11 1F 10 23 62 21 21 1F 11 1F 10 23 63") + kEndRun},
        {"hyphen after a blank stays", "a -b", kWholeHeading, "",
         kStart + hex("1F 10 23 61 21 21 1F 11 1F 10 21 5D 23 62") + kEndRun},
        {"quote and apostrophe open runs", "\"'", kWholeHeading, "", kStart + hex("1F 10 21 49 21 47") + kEndRun},
        {"Ae and Oe ligatures", hex("92 C6 1B"), kWholeHeading, "", kStart + hex("23 41 23 45 23 4F 23 45 23 41 23 45") + kEnd},
        {"JIS code without a narrow form", hex("9C"), kWholeHeading, "", kStart + hex("1F 05 21 72 1F 04") + kEnd},
        {"JIS code with a narrow form", hex("A8"), kWholeHeading, "", kStart + hex("21 29") + kEnd},
        {"full-width switch in double-byte mode", hex("FE AE FF FF"), kWholeHeading, "",
         kStart + hex("1F 05 1F 05 21 54 1F 04 1F 04") + kEnd},
        {"bytes without a trace", hex("07 F0"), kWholeHeading, "", kStart + kEnd},
        {"zero opens a run", hex("00"), kWholeHeading, "", kStart + hex("1F 10") + kEndRun},
        {"long vowel without -m", hex("D3"), kWholeHeading, "", kStart + hex("A2 3A") + kEnd},
        {"-m", hex("D3 D2"), kWholeHeading, "m", kStart + hex("23 61 23 6F") + kEnd},
        {"-M", hex("D3"), kWholeHeading, "M", kStart + hex("23 61 23 61") + kEnd},
        {"-m and -M", hex("D7"), kWholeHeading, "mM", kStart + hex("23 6F 23 6F") + kEnd},
        {"-m suppressed", hex("FB D3 FC"), kWholeHeading, "m", kStart + kEnd},
        {"-m with -R after 0xD9", hex("D9 D4"), kWholeHeading, "mR", kStart + kEnd},
        {"-m ends leading punctuation", std::string("x") + hex("D5") + ",", 1, "m",
         kStart + hex("1F 10 23 78") + kHeadingEnd + hex("23 75 21 24") + kEnd},
    });
}

TEST(Markup, UndefinedCharacterIsReplacedAndReported) {
    // The converter reports to standard output, so the capture has to begin before the conversion.
    // The byte still yields a character, the geta mark 22 2E, and the entry goes on to its normal
    // end.
    testing::internal::CaptureStdout();
    std::string got = convert(hex("C9"), kWholeHeading);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::hex(got), testsupport::hex(kStart + hex("22 2E") + kEnd));
    std::string message = sj("\n内部エラー: 未定義の文字です: C9\n");
    // The report follows the encoding of the console, so the expected text is converted under the
    // same condition; otherwise the test would pass on one kind of console only.
    if (platform::consoleIsUtf8()) message = platform::sjisToUtf8(message);
    EXPECT_EQ(printed, message);

    testing::internal::CaptureStdout();
    // These bytes write no character either, but they are known ones: silence here separates them
    // from the undefined C9.
    convert(hex("07 F0 00"), kWholeHeading);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
