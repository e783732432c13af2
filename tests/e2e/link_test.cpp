// End to end: a generated dictionary 37 whose bodies cross-reference one
// another, converted with and without -l by the built binary and read back
// through the EB library. Every reference that names an entry must lead to
// where that entry's text begins (where its word search leads), every other
// one to the start of the body; and apart from the references themselves
// the body text must be the one written without -l.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "book/layout.h"
#include "sample/sample_builder.h"
#include "support/eb_reader.h"
#include "support/run_binary.h"

using namespace lexoconv;

namespace {

using testsupport::EbPosition;
using testsupport::TempDir;

struct LinkedBook {
    TempDir dir;
    sample::SampleBook book;
    std::vector<sample::SampleReference> references;

    LinkedBook(int count, std::uint32_t seed) {
        book.dictionary = 37;
        references = sample::generateLinkedEntries(book, count, seed);
        sample::WrittenTree written;
        std::string error;
        EXPECT_TRUE(sample::writeSampleTree(book, dir / "src", written, error)) << error;
    }

    // Converts into dest (a fresh directory below the tree) with the options.
    testsupport::RunResult convert(const std::string& dest, std::vector<std::string> options) {
        testsupport::makeDirectories(dir / dest);
        options.push_back("37");
        options.push_back(dir / "src/");
        options.push_back(dir / (dest + "/"));
        return testsupport::runLexoconv(options);
    }

    std::string honmon(const std::string& dest) const {
        return testsupport::readFileBytes(dir / (dest + "/VODIRI37/DATA/HONMON"));
    }
};

// The body text from block 1's first entry (the body) to the end.
std::string bodyOf(const std::string& honmon) {
    book::IndexTableEntry text = book::decodeIndexTableEntry(reinterpret_cast<const std::uint8_t*>(honmon.data()) + 16);
    EXPECT_EQ(text.identifier, 0x00);
    return honmon.substr((text.firstBlock - 1) * std::size_t{2048});
}

// The body as units: escape sequences with their parameters, two-byte codes.
std::vector<std::string> unitsOf(const std::string& body) {
    std::vector<std::string> units;
    std::size_t at = 0;
    while (at + 1 < body.size()) {
        std::size_t length = 2;
        if (body[at] == '\x1F') {
            switch (static_cast<unsigned char>(body[at + 1])) {
            case 0x09: case 0x41: case 0xE0: length = 4; break;
            case 0x62: length = 8; break;
            default: break;
            }
        }
        units.push_back(body.substr(at, length));
        if (units.back() == "\x1F\x03") break;  // end text: zeros follow
        at += length;
    }
    return units;
}

// The positions of the end references in an entry's text as the reader
// shows them: "</reference=BLOCK:OFFSET>".
std::vector<EbPosition> referencePositions(const std::string& text) {
    std::vector<EbPosition> positions;
    const std::string marker = "</reference=";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        EbPosition p;
        if (std::sscanf(text.c_str() + at + marker.size(), "%d:%d", &p.block, &p.offset) == 2) positions.push_back(p);
    }
    return positions;
}

TEST(Links, EveryReferenceLeadsToTheEntryItNames) {
    LinkedBook linked(400, 37);
    ASSERT_EQ(linked.book.body.size(), 400u);
    ASSERT_GT(linked.references.size(), 300u);
    testsupport::RunResult run = linked.convert("linked", {"-l"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(testsupport::sjis("\rリンクを更新中... 100%終了 (" +
                                                std::to_string(linked.references.size()) + "件)\n")),
              std::string::npos)
        << run.output;

    testsupport::EbVolume volume;
    ASSERT_TRUE(testsupport::openEbVolume(volume, linked.dir / "linked")) << volume.error;
    ASSERT_TRUE(testsupport::selectEbBook(volume, 0)) << volume.error;

    // Where each entry's text begins, by its word search.
    std::vector<EbPosition> entryAt;
    for (const sample::BodyPiece& piece : linked.book.body) {
        std::vector<testsupport::EbHit> hits = testsupport::searchWord(volume, piece.entry.keys[0].key);
        ASSERT_EQ(hits.size(), 1u) << piece.entry.keys[0].key;
        entryAt.push_back(hits[0].text);
    }

    std::map<std::size_t, std::vector<EbPosition>> expected;
    std::size_t resolvable = 0;
    for (const sample::SampleReference& reference : linked.references) {
        if (reference.target >= 0) ++resolvable;
        // A reference that names no entry leads to its own.
        expected[reference.entry].push_back(entryAt[static_cast<std::size_t>(
            reference.target >= 0 ? reference.target : static_cast<std::int64_t>(reference.entry))]);
    }
    EXPECT_GT(resolvable, 250u);
    std::size_t leading = 0;
    for (std::size_t i = 0; i < entryAt.size(); ++i) {
        std::vector<EbPosition> got = referencePositions(testsupport::readText(volume, entryAt[i]));
        const std::vector<EbPosition>& want = expected[i];
        ASSERT_EQ(got.size(), want.size()) << "entry " << i;
        for (std::size_t k = 0; k < want.size(); ++k) {
            if (got[k] == want[k]) {
                ++leading;
            } else {
                ADD_FAILURE() << "entry " << i << " reference " << k << ": " << got[k].block << ":" << got[k].offset
                              << " instead of " << want[k].block << ":" << want[k].offset;
            }
        }
    }
    EXPECT_EQ(leading, linked.references.size());
}

TEST(Links, TheBodyIsTheSameButForTheReferences) {
    LinkedBook linked(300, 2037);
    testsupport::RunResult plain = linked.convert("plain", {});
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_EQ(plain.output.find(testsupport::sjis("リンクを更新中")), std::string::npos);
    testsupport::RunResult run = linked.convert("linked", {"-l"});
    ASSERT_EQ(run.exitCode, 0) << run.output;

    std::vector<std::string> withLinks = unitsOf(bodyOf(linked.honmon("linked")));
    std::vector<std::string> without = unitsOf(bodyOf(linked.honmon("plain")));
    // Begin reference and end reference out, the "→" after each begin
    // reference back to "⇒".
    std::vector<std::string> restored;
    std::size_t begins = 0;
    std::size_t ends = 0;
    for (std::size_t i = 0; i < withLinks.size(); ++i) {
        const std::string& unit = withLinks[i];
        if (unit == "\x1F\x42") {
            ++begins;
            ASSERT_LT(i + 1, withLinks.size());
            EXPECT_EQ(withLinks[i + 1], "\x22\x2A");  // →
            restored.push_back("\x22\x4D");           // ⇒
            ++i;
        } else if (unit.size() == 8 && unit.compare(0, 2, "\x1F\x62") == 0) {
            ++ends;
        } else {
            restored.push_back(unit);
        }
    }
    EXPECT_EQ(ends, linked.references.size());
    EXPECT_GT(begins, ends);  // some references stay open at the end of their entry
    EXPECT_EQ(restored, without);
}

}  // namespace
