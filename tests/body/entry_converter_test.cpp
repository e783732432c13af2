// Converts hand-made records into a temporary HONMON and compares the bytes
// with the entry text worked out by hand.
#include "body/entry_converter.h"

#include <gtest/gtest.h>

#include "body/convert_helpers.h"

using namespace lexoconv;
using namespace bodytest;

namespace {

// A case gives its name, the text, the heading length in bytes, the option letters and the
// expected output. In "plain" the heading length 1 splits "ab" after the first byte: the heading
// end closes the run of "a", so "b" needs an opening 1F 10 of its own. Under -n nothing is written
// at the split and both letters share one run. A final newline stands in for the usual closing
// bytes, so no end is expected after it.
TEST(EntryFrame, HeadingEndAndEntryEndFollowTheOptions) {
    // A letter becomes two bytes, 0x23 and its own ASCII code, so "a" (0x61) gives 23 61. 1F 10
    // opens the run that holds a word together and 1F 11 closes it.
    const std::string a = hex("23 61"), b = hex("23 62"), noBreak = hex("1F 10");
    // The expected 200 bytes for 100 letters: a word is not split however long it is, so one 1F 10
    // stands before all of it, and the blank after it is written as 21 21 before the run closes.
    std::string longWord;
    for (int i = 0; i < 100; ++i) longWord += a;
    expectCases({
        {"plain", "ab", 1, "", kStart + noBreak + a + kHeadingEnd + noBreak + b + kEndRun},
        {"-n keeps the line and the run", "ab", 1, "n", kStart + noBreak + a + b + kEndRun},
        {"-i drops the body indent only", "ab", 1, "i",
         kStart + noBreak + a + hex("1F 11 1F E1 1F 05 1F 0A 1F 04") + noBreak + b + kEndRun},
        {"-N adds an empty line", "ab", 1, "N",
         kStart + noBreak + a + kHeadingEnd + noBreak + b + kEndRun + hex("1F 0A")},
        {"heading is the whole text", "ab", kWholeHeading, "", kStart + noBreak + a + b + kEndRun},
        {"newline inside the body", "a\nb", 1, "",
         kStart + noBreak + a + kHeadingEnd + hex("1F 05 1F 0A 1F 09 00 02 1F 04") + noBreak + b + kEndRun},
        {"final newline: nothing after it", "a\n", kWholeHeading, "",
         kStart + noBreak + a + hex("1F 11 1F 05 1F 0A")},
        {"final newline under -N", "a\n", kWholeHeading, "N",
         kStart + noBreak + a + hex("1F 11 1F 05 1F 0A 1F 0A")},
        {"final newline leaves bold open", std::string("a") + hex("DC") + "b\n", 1, "",
         kStart + noBreak + a + kHeadingEnd + hex("1F E0 00 03") + noBreak + b + hex("1F 11 1F 05 1F 0A")},
        {"open bold ended once at the end", hex("DC") + "a", kWholeHeading, "",
         kStart + hex("1F E0 00 03") + noBreak + a + hex("1F E1") + kEndRun},
        {"a word ends at the heading end", "ab c", 2, "",
         kStart + hex("1F 10 23 61 23 62") + kHeadingEnd + hex("1F 10 23 63") + kEndRun},
        {"a long word", std::string(100, 'a') + " ", kWholeHeading, "",
         kStart + hex("1F 10") + longWord + hex("21 21 1F 11") + kEnd},
        {"leading punctuation of the body dropped", "x, .:x", 1, "",
         kStart + hex("1F 10 23 78") + kHeadingEnd + hex("1F 10 23 78") + kEndRun},
    });
}

// After 0xFE the text is read in pairs, and 0xFF with whatever byte follows leaves that mode
// again. The heading end is looked for where a unit starts, not at every byte. In FE 82 A0 FF FF x
// a heading length of 3 falls on the first FF, so the break is written while still in double-byte
// mode, without a 1F 05 before it and ahead of the closing 1F 04.
TEST(EntryFrame, ModesAndTheHeadingEnd) {
    // Whether 0xFE closes an open run depends on both its neighbours, so the converter has to know
    // the character before it and look at the pair after it. "a" followed by 81 76, a closing
    // bracket, keeps the run and gives 1F 05 directly; "a" followed by 82 A0 gives 1F 11 first.
    expectCases({
        {"double-byte run", hex("FE 82 A0 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 05 24 22 1F 04 1F 10 23 78") + kEndRun},
        // The unit FF FF at 3 consumes position 4, the heading end.
        {"heading end jumped over", hex("FE 82 A0 FF FF") + "x", 4, "",
         kStart + hex("1F 05 24 22 1F 04 1F 10 23 78") + kEndRun},
        {"heading end in double-byte mode", hex("FE 82 A0 FF FF") + "x", 3, "",
         kStart + hex("1F 05 24 22 1F E1 1F 0A 1F 09 00 02 1F 04 1F 10 23 78") + kEndRun},
        {"0xFE again in double-byte mode", hex("FE 82 A0 FE 82 A0 FF FF"), kWholeHeading, "",
         kStart + hex("1F 05 24 22 1F 05 1F 10 24 22 1F 04") + kEndRun},
        {"FF x consumes x, even a newline", hex("FE FF 0A") + "a", kWholeHeading, "",
         kStart + hex("1F 05 1F 04 1F 10 23 61") + kEndRun},
        {"entry ending in double-byte mode", hex("FE 82 A0"), kWholeHeading, "",
         kStart + hex("1F 05 24 22 1F 0A")},
        {"gaiji mode", hex("FF 88 9F 81 4C FF FF"), kWholeHeading, "",
         kStart + hex("1F 05 A1 21 21 44 1F 04") + kEnd},
        {"gaiji mode closes a run", std::string("a") + hex("FF 88 9F FF FF"), kWholeHeading, "",
         kStart + hex("1F 10 23 61 1F 11 1F 05 A1 21 1F 04") + kEnd},
        {"0xFE keeps a run after an ASCII bracket", std::string("(") + hex("FE 82 A0 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 10 21 4A 1F 05 24 22 1F 11 1F 04 1F 10 23 78") + kEndRun},
        {"0xFE keeps a run before a closing bracket", std::string("a") + hex("FE 81 76 FF FF") + " ", kWholeHeading, "",
         kStart + hex("1F 10 23 61 1F 05 21 57 1F 04 21 21 1F 11") + kEnd},
        {"0xFE keeps a run before a narrow gaiji", std::string("a") + hex("FE A1 30 FF FF") + " ", kWholeHeading, "",
         kStart + hex("1F 10 23 61 1F 05 1F 04 A1 30 1F 05 1F 04 21 21 1F 11") + kEnd},
        {"0xFE closes a run otherwise", std::string("a") + hex("FE 82 A0 FF FF") + "x", kWholeHeading, "",
         kStart + hex("1F 10 23 61 1F 11 1F 05 24 22 1F 04 1F 10 23 78") + kEndRun},
    });
}

// The end of a subscript or superscript must match its start: C7 28 2F opens with 1F 06 and 29 C8
// then closes with 1F 07, while C7 28 without the slash gives the pair 1F 0E and 1F 0F. The slash
// only selects the kind and is not written. Text dropped by an option still lets mode changes
// through, which is why -G leaves an empty 1F 05 1F 04 between "a" and "c".
TEST(EntryFrame, ControlBytes) {
    // Bold and italic share the end code 1F E1 and are not nested in the output: starting one
    // while the other is open ends the first. DE DC therefore gives 1F E0 00 01, 1F E1, 1F E0 00
    // 03, and one 1F E1 at the end of the text is enough. 0xDF writes its end only if something is
    // open, 0xD8 regardless, so DF D8 yields a single 1F E1.
    expectCases({
        {"subscript", hex("C7 28 2F") + "x" + hex("29 C8"), kWholeHeading, "",
         kStart + hex("1F 06 1F 10 23 78 1F 07") + kEndRun},
        {"superscript", hex("C7 28") + "x" + hex("29 C8"), kWholeHeading, "",
         kStart + hex("1F 0E 1F 10 23 78 1F 0F") + kEndRun},
        {"tags", "<R>x</R><SC>y</SC><z", kWholeHeading, "",
         kStart + hex("1F 06 1F 10 23 78 1F 07 23 79 21 63 23 7A") + kEndRun},
        {"dropped control bytes", hex("10 DB FD"), kWholeHeading, "", kStart + kEnd},
        {"bold inside italic", hex("DE DC") + "a", kWholeHeading, "",
         kStart + hex("1F E0 00 01 1F E1 1F E0 00 03 1F 10 23 61 1F E1") + kEndRun},
        {"italic inside bold", hex("DC DE"), kWholeHeading, "",
         kStart + hex("1F E0 00 03 1F E1 1F E0 00 01 1F E1") + kEnd},
        {"0xDF with nothing open, 0xD8 always", hex("DF D8"), kWholeHeading, "",
         kStart + hex("1F E1") + kEnd},
        {"0xDF ends bold and italic at once", hex("DC DF") + "a", kWholeHeading, "",
         kStart + hex("1F E0 00 03 1F E1 1F 10 23 61") + kEndRun},
        {"-b keeps the heading's bold", hex("DC") + "a" + hex("DC") + "b", 2, "b",
         kStart + hex("1F E0 00 03 1F 10 23 61") + kHeadingEnd + hex("1F 10 23 62") + kEndRun},
        {"-B drops all bold but still ends italic", hex("DE DC") + "a", kWholeHeading, "B",
         kStart + hex("1F E0 00 01 1F E1 1F 10 23 61") + kEndRun},
        {"suppressed text", hex("FB") + "a" + hex("FC") + "b" + hex("CB") + "c" + hex("CB") + "d",
         kWholeHeading, "", kStart + hex("1F 10 23 62 23 64") + kEndRun},
        {"-G drops German between 0xDA and 0xD9",
         std::string("a") + hex("DA") + "b" + hex("FE 82 A0 FF FF D9") + "c", kWholeHeading, "G",
         kStart + hex("1F 10 23 61 1F 11 1F 05 1F 04 1F 10 23 63") + kEndRun},
        {"-R drops romaji after 0xD9 but , | and Japanese",
         std::string("a") + hex("D9") + "b,|" + hex("FE 82 A0 FF FF") + "c", kWholeHeading, "R",
         kStart + hex("1F 10 23 61 21 24 21 43 1F 11 1F 05 24 22 1F 04 1F 10") + kEndRun},
    });
}

// Under -l the pair 81 CB starts a reference with 1F 42 22 2A in place of the plain character 22
// 4D. The placeholder goes in front of the character that ends the reference, so a blank, a
// bracket or a star is written after it. After the control byte 0xC8 it comes behind the closing
// 1F 0F and before the next letter.
TEST(EntryFrame, LinksUnderL) {
    // These eight bytes are the same for every reference, whatever it points to. The link table
    // records the offset at which they start, so their place in the output matters as much as
    // their content.
    const std::string placeholder = hex("1F 62 00 00 00 01 00 00");
    // The cases with C8 as a second byte guard against testing the previous raw byte alone: 82 C8,
    // 88 C8 and FF C8 all leave 0xC8 just before the next unit, yet the reference must go on until
    // the blank.
    expectCases({
        {"arrow and blank", hex("FE 81 CB FF FF") + "cat ", kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 1F 04 1F 10 23 63 23 61 23 74") + placeholder +
             hex("21 21 1F 11") + kEnd},
        {"\"(\" ends it", hex("FE 81 CB FF FF") + "a(", kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 1F 04 1F 10 23 61") + placeholder + hex("21 4A") + kEndRun},
        {"a star ends it", hex("FE 81 CB 82 A0 81 9A FF FF"), kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 24 22") + placeholder + hex("1F 10 21 7A 1F 04") + kEndRun},
        {"open at the end: no end reference", hex("FE 81 CB FF FF") + "cat", kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 1F 04 1F 10 23 63 23 61 23 74") + kEndRun},
        // Only the control byte 0xC8 ends a reference at the byte after it;
        // a 0xC8 that is the second byte of a pair does not.
        {"the control byte 0xC8 ends it", hex("FE 81 CB FF FF") + "a" + hex("C7 28") + "2" + hex("29 C8") + "b",
         kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 1F 04 1F 10 23 61 1F 0E 23 32 1F 0F") + placeholder + hex("23 62") +
             kEndRun},
        {"\"な\" (82 C8) does not end it", hex("FE 81 CB 82 C8 82 B5 FF FF") + " ", kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 24 4A 1F 10 24 37 1F 04") + placeholder + hex("21 21 1F 11") + kEnd},
        {"a gaiji-mode pair 88 C8 does not end it", hex("FE 81 CB FF FF") + "a" + hex("FF 88 C8 FF FF") + "b ",
         kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 1F 04 1F 10 23 61 1F 11 1F 05 A1 4A 1F 04 1F 10 23 62") + placeholder +
             hex("21 21 1F 11") + kEnd},
        {"a unit FF C8 does not end it", hex("FE 81 CB 82 A0 FF C8") + "b ", kWholeHeading, "l",
         kStart + hex("1F 05 1F 42 22 2A 24 22 1F 04 1F 10 23 62") + placeholder + hex("21 21 1F 11") + kEnd},
        {"without -l the arrow is a character", hex("FE 81 CB FF FF") + " ", kWholeHeading, "",
         kStart + hex("1F 05 1F 10 22 4D 1F 04 21 21 1F 11") + kEnd},
    });
}

// The letter run takes 16 bytes at a time: words, blanks and punctuation
// across those steps, the heading end and the text end inside one.
TEST(EntryFrame, WordSpansAcrossTheirSteps) {
    // Gives the output cells for plain text without any run codes, which the cases add themselves.
    // It does not add the blank the converter puts after a semicolon when none follows, so the
    // expectation for "a;b; c;" has to be spelled "a; b; c; ".
    auto codes = [](const std::string& text) {
        std::string bytes;
        for (char ch : text) {
            // The position of a character here is its index in cells below, so both lists must
            // keep the same order: "." is at 2 and gives 21 25.
            static const std::string punctuation = " ,.:;";
            std::size_t k = punctuation.find(ch);
            const char cells[] = {0x21, 0x24, 0x25, 0x27, 0x28};
            // The braces make a string of the two listed bytes; with parentheses 0x23 would be
            // taken as a count and give 35 copies of ch. Anything outside the punctuation list is
            // treated as a letter or digit, which is wrong for "[": the bracket case below
            // replaces those two bytes with 21 4E.
            bytes += k == std::string::npos ? std::string{0x23, ch} : std::string{0x21, cells[k]};
        }
        return bytes;
    };
    // A run closes after the blanks behind a word and opens again at the next letter. Punctuation
    // directly after a word stays in its run, but punctuation met while no run is open does not
    // start one.
    const std::string open = hex("1F 10"), close = hex("1F 11");
    // The lengths put the next character at a chosen place in a 16-byte step that begins with the
    // text: after fifteen letters it is at index 15, the last place, and what follows is in the
    // next step. For ";x" the choice to add a blank thus depends on a byte of the next step. After
    // fourteen letters ".,:" covers indexes 14 to 16 and crosses the boundary.
    const std::string fifteen = "abcdefghijklmno", fourteen = "abcdefghijklmn";
    expectCases({
        {"a blank in the last place", fifteen + " pq", kWholeHeading, "",
         kStart + open + codes(fifteen + " ") + close + open + codes("pq") + kEndRun},
        {"a word across the step", "ab " + fifteen + "x", kWholeHeading, "",
         kStart + open + codes("ab ") + close + open + codes(fifteen + "x") + kEndRun},
        {"punctuation across the step keeps the run", fourteen + ".,: x", kWholeHeading, "",
         kStart + open + codes(fourteen + ".,: ") + close + open + codes("x") + kEndRun},
        {"punctuation opens nothing", "ab ., " + fifteen, kWholeHeading, "",
         kStart + open + codes("ab ") + close + codes("., ") + open + codes(fifteen) + kEndRun},
        {"semicolon in the last place, a letter after it", fifteen + ";x", kWholeHeading, "",
         kStart + open + codes(fifteen + "; x") + kEndRun},
        {"semicolon in the last place, a blank after it", fifteen + "; x", kWholeHeading, "",
         kStart + open + codes(fifteen + "; ") + close + open + codes("x") + kEndRun},
        {"semicolons inside a step", "a;b; c;", kWholeHeading, "",
         kStart + open + codes("a; b; ") + close + open + codes("c; ") + kEndRun},
        {"semicolon at the text end", "ab;", kWholeHeading, "", kStart + open + codes("ab; ") + kEndRun},
        {"the heading end inside a step", "ab cd., ef", 4, "",
         kStart + open + codes("ab ") + close + open + codes("c") + kHeadingEnd + open + codes("d., ") + close +
             open + codes("ef") + kEndRun},
        {"the heading end after punctuation", "ab. cd", 3, "",
         kStart + open + codes("ab.") + kHeadingEnd + open + codes("cd") + kEndRun},
        {"the text end in the last place", fifteen + "p", kWholeHeading, "",
         kStart + open + codes(fifteen + "p") + kEndRun},
        {"the text end after a blank", fifteen + "p ", kWholeHeading, "",
         kStart + open + codes(fifteen + "p ") + close + kEnd},
        {"a run stays open across a decoration", "ab" + hex("DC") + "cd" + hex("D8") + ". e", kWholeHeading, "",
         kStart + open + codes("ab") + hex("1F E0 00 03") + codes("cd") + hex("1F E1") + codes(". ") + close +
             open + codes("e") + kEndRun},
        // Characters of their own inside the run: "[" opens a run as a
        // letter does, "]" and the carriage return leave it as it is.
        {"brackets and a carriage return", "a [b] \r, c]d", kWholeHeading, "",
         kStart + open + codes("a ") + close + open + codes("[").replace(0, 2, hex("21 4E")) + codes("b") +
             hex("21 4F") + codes(" ") + close + hex("A2 59") + codes(", ") + open + codes("c") + hex("21 4F") +
             codes("d") + kEndRun},
        {"a newline closes the run, punctuation after it opens none", "ab\n.cd", kWholeHeading, "",
         kStart + open + codes("ab") + close + hex("1F 05 1F 0A 1F 09 00 02 1F 04") + codes(".") + open +
             codes("cd") + kEndRun},
    });
}

// Decorations after a letter, which the letter run takes, from every state
// of bold and italic.
TEST(EntryFrame, DecorationsInsideTheRun) {
    // Both decorations end with the same code, so the expected bytes alone do not show which one
    // an end belongs to; the cases tell them apart by what a later 0xDF still writes.
    const std::string bold = hex("1F E0 00 03"), italic = hex("1F E0 00 01"), end = hex("1F E1");
    // Only the first letter carries 1F 10, because a decoration does not close the run. In the -b
    // case the heading end does close it, so "c" is given its own 1F 10 there.
    const std::string a = hex("1F 10 23 61"), b = hex("23 62"), c = hex("23 63"), d = hex("23 64");
    // In the second case 0xD8 ends the bold but leaves italic noted as open, so the 0xDF after "d"
    // writes another 1F E1. In the third case the same 0xDF directly after 0xD8 finds nothing open
    // and writes nothing.
    expectCases({
        {"italic, bold over it, both ended", "a" + hex("DE") + "b" + hex("DC") + "c" + hex("DF") + "d",
         kWholeHeading, "", kStart + a + italic + b + end + bold + c + end + d + kEndRun},
        {"bold, italic over it, 0xD8 and 0xDF",
         "a" + hex("DC") + "b" + hex("DE") + "c" + hex("D8") + "d" + hex("DF") + "e", kWholeHeading, "", kStart + a + bold + b + end + italic + c + end + d + end + hex("23 65") + kEndRun},
        {"0xDD as 0xDC, 0xDF with nothing open", "a" + hex("DD") + "b" + hex("D8 DF") + "c", kWholeHeading, "",
         kStart + a + bold + b + end + c + kEndRun},
        {"-B ends italic and writes no bold", "a" + hex("DE") + "b" + hex("DC") + "c", kWholeHeading, "B",
         kStart + a + italic + b + end + c + kEndRun},
        {"-b keeps the heading's bold only", "a" + hex("DC") + "b" + hex("D8") + "c" + hex("DC") + "d", 4, "b",
         kStart + a + bold + b + end + kHeadingEnd + hex("1F 10") + c + d + kEndRun},
    });
}

TEST(EntryFrame, StateStartsAfreshForEveryEntry) {
    // This entry finishes with bold on, text suppressed by 0xFB and a 0xFE that no 0xFF has
    // closed. Were any of it carried over, the next entry's "ab" would be dropped, decorated or
    // read as one pair.
    std::string first = std::string("a") + hex("DC") + "b" + hex("FB FE 82 A0") + "\n";
    std::string alone = convert("ab", 1);
    std::string both = convertAll({{first, 1}, {"ab", 1}}, "");
    std::string firstAlone = convert(first, 1);
    // Stops the test before substr, which throws if the joint output is shorter than the first
    // entry alone.
    ASSERT_EQ(both.size(), firstAlone.size() + alone.size());
    EXPECT_EQ(testsupport::hex(both.substr(firstAlone.size())), testsupport::hex(alone));
}

}  // namespace

namespace {

// Arbitrary bytes, options and heading lengths: the converter reads nothing
// outside the record (the sanitizer build checks) and always ends the entry.
TEST(EntryFrame, ArbitraryTextStaysInsideTheRecord) {
    // The fixed seed makes each run produce the same texts, so the round number printed on a
    // failure is enough to find the input again.
    std::uint32_t seed = 7;
    // The comma expression advances the seed first and then returns bits 16 to 30 of the new
    // value, since the low bits of such a generator repeat quickly. The unsigned product wraps
    // modulo 2^32. From seed 7 the first draw is 19564, which makes the first text 1 + 19564 % 60
    // = 5 bytes long.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Bytes that change the converter's state or make it look further: mode switches, the two
    // halves of the arrow, script and decoration codes, "<", "|" and zero. About half of each text
    // is drawn from here, because uniform random bytes would seldom form a sequence such as FE 81
    // CB.
    static const std::uint8_t interesting[] = {0xFE, 0xFF, 0x81, 0xCB, 0x60, 0x0A, 0xC7, 0xC8, 0xDC,
                                               0xDE, 0x2D, 0x7C, 0x3C, 0xA1, 0xA5, 0xB2, 0x20, 0x00};
    // The sets take turns by round, so each is used for 50 of the 200 texts.
    const char* optionSets[] = {"", "lewh", "nNigmMrR", "bBGg"};
    testing::internal::CaptureStdout();
    for (int round = 0; round < 200; ++round) {
        std::string text;
        int length = 1 + static_cast<int>(next() % 60);
        for (int i = 0; i < length; ++i) {
            text.push_back(static_cast<char>(next() % 2 ? interesting[next() % sizeof interesting] : next() % 256));
        }
        // The range includes both ends: 0 for no heading and length for a heading that is the
        // whole text.
        int heading = static_cast<int>(next() % (length + 1));
        std::string got = convert(text, heading, optionSets[round % 4]);
        ASSERT_GE(got.size(), kStart.size()) << round;
        // No expected bytes can be worked out for random text, so the comparison is limited to the
        // start code, which does not depend on the text.
        EXPECT_EQ(got.substr(0, kStart.size()), kStart) << round;
    }
    testing::internal::GetCapturedStdout();
}

// A text of the largest size ending in bytes that look ahead.
TEST(EntryFrame, LargestRecordLooksAheadIntoZeros) {
    std::string text(source::kMaxRecordText, 'a');
    // A complete group between two "|" comes first, then a "|" with no partner after it, so a
    // search for its close runs up to the last byte of the text.
    const std::string tail = hex("7C FE 96 BC FF FF 7C 7C 28 FE 91 E3 FF FE 81 60");
    // Overwrites the last 16 letters instead of appending, which keeps the text at exactly
    // kMaxRecordText bytes.
    text.replace(text.size() - tail.size(), tail.size(), tail);
    std::string got = convert(text, 1, "el");
    // The middle of the output is left unchecked; what counts is that the entry still finishes
    // with the line end 1F 0A after the cut-off group.
    EXPECT_EQ(got.substr(got.size() - 2), hex("1F 0A"));
}

}  // namespace
