// The letter run against the per-byte path: the same entries converted both
// ways must give the same bytes and the same log, over generated sample
// entries and over random text made of the bytes the run takes and those
// that end it, under the options that change what it writes.
#include "body/letter_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "body/convert_helpers.h"
#include "sample/sample_builder.h"

using namespace lexoconv;

namespace {

// The bytes a memory output holds.
std::string heldBytes(const book::OutputFile& out) {
    std::string bytes;
    platform::WritePiece pieces[2];
    for (std::size_t i = 0, n = book::heldPieces(out, book::outputTell(out), pieces); i < n; ++i) {
        bytes.append(static_cast<const char*>(pieces[i].data), pieces[i].size);
    }
    return bytes;
}

// What one conversion leaves: the bytes, then the messages and references.
std::string convertedWith(const std::string& text, int headingLength, const run::RunSettings& settings,
                          body::LetterPath letters) {
    auto record = std::make_unique<source::SourceRecord>();
    bodytest::fillRecord(*record, text, headingLength);
    book::OutputFile out;
    book::createMemoryOutput(out);
    body::ConversionLog log;
    body::convertEntry(*record, out, settings, log, letters);
    std::string result = heldBytes(out) + "|" + log.messages;
    for (const body::ClosedReference& closed : log.references.closed) {
        result += "|" + std::to_string(closed.arrowOffset) + "," + std::to_string(closed.placeholderOffset) + "," +
                  std::to_string(closed.referenceLength);
    }
    return result;
}

// Option sets whose rules the run follows itself: word wrap, indent,
// bold, links, labels, half-width letters, dropped text, vowels.
const char* const kOptionSets[] = {"", "w", "i", "b", "B", "l", "e", "er", "h", "n", "N", "GR", "mr", "Mg", "lwe"};

void expectSameBothWays(const std::string& text, int headingLength, const std::string& what) {
    for (const char* options : kOptionSets) {
        run::RunSettings settings = bodytest::settingsFor(options);
        std::string run = convertedWith(text, headingLength, settings, body::LetterPath::run);
        std::string perByte = convertedWith(text, headingLength, settings, body::LetterPath::perByte);
        ASSERT_EQ(testsupport::hex(run), testsupport::hex(perByte)) << what << " under -" << options;
    }
}

TEST(LetterRun, WritesWhatThePerBytePathWritesForSampleEntries) {
    sample::SampleBook book;
    book.dictionary = 37;
    sample::GenerateOptions options;
    options.minSenses = 1;
    options.maxSenses = 9;
    options.referencePercent = 20;
    sample::generateEntries(book, 400, 5, options);
    const std::vector<sample::SampleRecord> records = sample::cutRecords(sample::bodyFileBytes(book));
    ASSERT_EQ(records.size(), 400u);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const source::RecordLengths& lengths = records[k].lengths;
        expectSameBothWays(records[k].text, lengths.headwordLength + lengths.headingRestLength,
                           "entry " + std::to_string(k));
    }
}

// A letter in a double-byte run that is no lead byte is one character; the
// pair after it is still a Shift_JIS character, not two single bytes.
TEST(LetterRun, StopsAfterALetterInADoubleByteRun) {
    expectSameBothWays("a\xFE/R>\x81\x81.word\xFF\xFF b", 1, "a letter in a double-byte run");
}

// A byte the run hands to convertSingleByte and that writes nothing (a zero)
// leaves the line start as the run left it: under -e -r the rule before a
// label after it is written or not by where the line starts.
TEST(LetterRun, AByteWrittenAsNothingKeepsTheLineStart) {
    expectSameBothWays("\n0" + std::string(1, '\0') + "|\xFE\x91\xE3\xFF\xFF|", 20, "a zero after a word");
}

// Which bytes the run takes is derived from the source's control bytes:
// every byte, after a word and in the places where the run meets it (after
// a blank, a semicolon, inside and after a double-byte run, after a
// decoration and a newline), converts as the per-byte path converts it.
TEST(LetterRun, TakesEveryByteAsThePerBytePathDoes) {
    const std::string contexts[] = {
        "a%b c", "a %b", "ab;%", "a,%b", "a\xFE\x82\xA0%\xFF\xFF b", "\xDC" "a%\xD8 b", "a\n%b", "a\xDE%b\xDF",
    };
    for (const std::string& context : contexts) {
        for (int b = 0; b < 256; ++b) {
            std::string text = context;
            text[text.find('%')] = static_cast<char>(b);
            for (int heading : {0, 2, 4}) {
                expectSameBothWays(text, heading, testsupport::hex(text) + " heading " + std::to_string(heading));
            }
        }
    }
}

// The run gathers its bytes in the output buffer and makes room before each
// round of its loop: a span and the step after it. Entries whose rounds
// write the most (a span of words of one letter, then a newline with its
// indent, an empty double-byte run, a decoration) are converted with the
// buffer filled to every point of its last bytes: the bytes must be those
// of a fresh output, and none may land past the buffer's end.
TEST(LetterRun, KeepsItsBytesInsideTheOutputBuffer) {
    const std::string words = "a a a a a a a a";  // 15 bytes: one span of 60 bytes
    const std::string texts[] = {words + "\nb", words + "\xFE\xFF\xFF b", words + "\xDE\xDF b"};
    const run::RunSettings settings = bodytest::settingsFor("");
    for (const std::string& text : texts) {
        const std::string alone = convertedWith(text, bodytest::kWholeHeading, settings, body::LetterPath::run);
        auto record = std::make_unique<source::SourceRecord>();
        for (std::size_t room = 1; room <= 200; ++room) {
            bodytest::fillRecord(*record, text, bodytest::kWholeHeading);
            book::OutputFile out;
            book::createMemoryOutput(out);
            const std::string filler(book::kOutputBufferSize - room, 'x');
            book::writeBytes(out, filler.data(), filler.size());
            body::ConversionLog log;
            body::convertEntry(*record, out, settings, log, body::LetterPath::run);
            ASSERT_LE(out.used, book::kOutputBufferSize) << testsupport::hex(text) << " with " << room << " bytes free";
            ASSERT_EQ(testsupport::hex(heldBytes(out).substr(filler.size()) + "|"), testsupport::hex(alone))
                << testsupport::hex(text) << " with " << room << " bytes free";
        }
    }
}

// Text from pieces that the run takes (words, blanks, punctuation, newlines,
// decorations, double-byte runs of brackets and kana) and that end it
// (control bytes, labels, tags, arrows, gaiji, stray bytes), at random.
TEST(LetterRun, WritesWhatThePerBytePathWritesForRandomText) {
    const std::vector<std::string> pieces = {
        "a", "Zq", "word", "12", "x9y", " ", "  ", ".", ",", ":", ";", "; ", "\n", "\xDC", "\xDD", "\xD8",
        "\xDE", "\xDF", "\xFE\x82\xA0\xFF\xFF", "\xFE\x81\x79\x82\xA2\x81\x7A\xFF\xFF", "\xFE\x81\x41\xFF\x20",
        "\xFE\x81\xCB\xFF\xFF", "\xFE\x81\x60\x82\x60\x81\x60\xFF\xFF", "\xFE\xA1\x21\xFF\xFF", "\xFE", "\xFF",
        "\xFF\x88\x9F\xFF\xFF", "-", "|", "(", ")", "<R>", "</R>", "<SC>", "\xC7(", "\xC8", "\xD9", "\xDA",
        "\xCB", "\xFB", "\xFC", "\xD2", "\x10", "\xC9", std::string(1, '\0'), "\x81", "\xE9",
        "|\xFE\x91\xE3\xFF\xFF|", "-\xFE\x96\xBC\xFF\xFF-",
    };
    std::mt19937 random(17);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const int count = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        const int headingLength = static_cast<int>(random() % (text.size() + 1));
        expectSameBothWays(text, headingLength, "round " + std::to_string(round) + ": " + testsupport::hex(text));
    }
}

}  // namespace
