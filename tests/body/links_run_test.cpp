// The links as the program runs them under -l: the two buffers of the link
// targets end the run with their messages, and references past the 4,000th
// keep their placeholder.
#include <gtest/gtest.h>

#include <string>

#include "book/layout.h"
#include "sample/sample_builder.h"
#include "support/run_binary.h"
#include "support/bytes.h"

using namespace lexoconv;

using testsupport::TempDir;

namespace {

using testsupport::recordBytes;

// Runs the converter on small sample dictionaries and checks what its link stage leaves behind.
// LinkRun does the whole run in its constructor: it writes the source tree, converts it under -l
// and keeps the exit code, the output and the bytes of HONMON, so that a test only reads its
// members. One test fills the target buffers up to and past their limits with raw records; the
// other follows 4,001 references into the written body and compares each with the position
// expected for it.
struct LinkRun {
    TempDir dir;
    testsupport::RunResult result;
    std::string honmon;

    // Converts dictionary 37 under -l: the entry pieces, then the raw bytes.
    LinkRun(const std::vector<sample::SampleEntry>& entries, const std::string& raw) {
        sample::SampleBook book;
        book.dictionary = 37;
        book.writeFonts = true;  // dictionary 37's gaiji stage reads them
        for (const sample::SampleEntry& e : entries) sample::addEntry(book, e);
        if (!raw.empty()) {
            sample::BodyPiece piece;
            piece.isRaw = true;
            piece.raw = raw;
            book.body.push_back(piece);
        }
        sample::WrittenTree written;
        std::string error;
        // A fatal ASSERT returns from the function, which a constructor does not allow, so a
        // failed write is only noted here and the run still goes on.
        EXPECT_TRUE(sample::writeSampleTree(book, dir / "src", written, error)) << error;
        testsupport::makeDirectories(dir / "dst");
        result = testsupport::runLexoconv({"-l", "37", dir / "src/", dir / "dst/"});
        // If the run leaves no HONMON, the string stays empty; a test that indexes into it must
        // check its size first.
        if (testsupport::fileExists(dir / "dst/VODIRI37/DATA/HONMON")) {
            honmon = testsupport::readFileBytes(dir / "dst/VODIRI37/DATA/HONMON");
        }
    }
};

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test has to come first: with a longer tail the unsigned subtraction would wrap and
    // compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

sample::SampleEntry keyedEntry() {
    sample::SampleEntry e;
    e.headword = "\xDC" "a";
    e.headingRest = " n.";
    e.body = "first.";
    e.keys = {{"A", 0}};
    e.displayText = "a";
    return e;
}

TEST(LinksRun, FullTargetBuffersEndTheRun) {
    struct Case {
        const char* name;
        int records;
        int headwordLength;
        int exitCode;
        std::string tail;
    };
    // The entry of keyedEntry is a target too, hence the "- 1": 35,998 records and that entry make
    // 35,999 targets, and one record more is already too many.
    const Case cases[] = {
        {"35,999 targets fit", 35999 - 1, 1, 0, ""},
        {"the 36,000th entry", 36000 - 1, 1, 1,
         testsupport::sjis("\n内部エラー: リンク先情報バッファのサイズが足りません\n")},
        // After the first entry's 3 bytes, 30,001 pool bytes per key: 28 keys
        // end at byte 840,030, the 29th would pass the pool's end.
        {"28 keys of 30,000 bytes fit", 28, 30000, 0, ""},
        {"the 29th key of 30,000 bytes", 29, 30000, 1,
         testsupport::sjis("\n内部エラー: リンク先文字列バッファのサイズが足りません\n")},
    };
    for (const Case& c : cases) {
        std::string record =
            recordBytes(c.headwordLength, 0, 0, std::string(static_cast<std::size_t>(c.headwordLength), 'a'));
        std::string raw;
        for (int i = 0; i < c.records; ++i) raw += record;
        LinkRun run({keyedEntry()}, raw);
        EXPECT_EQ(run.result.exitCode, c.exitCode) << c.name;
        if (c.exitCode != 0) {
            EXPECT_TRUE(endsWith(run.result.output, c.tail)) << c.name;
        } else {
            EXPECT_NE(run.result.output.find(testsupport::sjis("\rリンクを更新中... 100%終了 (0件)\n")),
                      std::string::npos)
                << c.name;
        }
    }
}

TEST(LinksRun, ReferencesPastThe4000thKeepThePlaceholder) {
    std::string references;
    // The literal is split before "a" because a hex escape would take the letter as a further
    // digit.
    for (int i = 0; i < 4001; ++i) references += "\xFE\x81\xCB\xFF\xFF" "a ";  // "⇒a "
    sample::SampleEntry many;
    many.headword = "\xDC" "b";
    many.headingRest = " n.";
    many.body = references;
    LinkRun run({keyedEntry(), many}, "");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
    EXPECT_NE(run.result.output.find(testsupport::sjis("\rリンクを更新中... 100%終了 (4000件)\n")), std::string::npos);

    ASSERT_GT(run.honmon.size(), 2048u);
    book::IndexTableEntry text =
        book::decodeIndexTableEntry(reinterpret_cast<const std::uint8_t*>(run.honmon.data()) + 16);
    // Blocks are 2,048 bytes and numbered from 1, so block 3 begins at byte 4,096.
    std::string body = run.honmon.substr((text.firstBlock - 1) * std::size_t{2048});
    // The entry "a" begins right after the begin text: offset 2 of the
    // body's first block.
    std::string block = std::string(1, '\0') + static_cast<char>(text.firstBlock / 10 * 16 + text.firstBlock % 10);
    // The expected position holds the block number in one byte of two decimal digits, 12 as 0x12,
    // which works only below 100.
    ASSERT_LT(text.firstBlock, 100u);
    const std::string toA = std::string("\x1F\x62\x00\x00", 4) + block + std::string("\x00\x02", 2);
    const std::string placeholder("\x1F\x62\x00\x00\x00\x01\x00\x00", 8);
    int found = 0;
    // Stepping over all 8 bytes keeps the position digits from being searched for another code.
    for (std::size_t at = body.find("\x1F\x62"); at != std::string::npos; at = body.find("\x1F\x62", at + 8)) {
        std::string end = body.substr(at, 8);
        EXPECT_EQ(end, found < 4000 ? toA : placeholder) << found;
        ++found;
    }
    EXPECT_EQ(found, 4001);
}

}  // namespace
