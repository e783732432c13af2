// The link table by hand: headword keys taken from records, sites and their
// lengths and reference bytes, the full buffers, and the converter's hooks.
#include "body/link_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "body/convert_helpers.h"
#include "platform/platform.h"
#include "support/bytes.h"
#include "support/run_ends.h"

using namespace lexoconv;

using bodytest::hex;
using testsupport::TempDir;

namespace {


std::string keyString(const body::LinkTable& table, int i) {
    return reinterpret_cast<const char*>(table.stringPool + table.targets[i].keyOffset);
}

// The source bytes a site keeps of its reference.
std::string referenceBytes(const body::LinkTable& table, const body::LinkSite& site) {
    return std::string(reinterpret_cast<const char*>(table.referencePool + site.referenceAt), site.referenceCount);
}

struct Honmon {
    TempDir dir;
    book::OutputFile out;
    Honmon() { book::createOutput(out, book::FileRole::bookBody, dir / "HONMON"); }
    std::string close() {
        book::closeOutput(out);
        return testsupport::readFileBytes(dir / "HONMON");
    }
};

TEST(LinkTargets, KeysComeFromIndexOneOrTwoAndRunPastTheFirstSegment) {
    struct Case {
        const char* name;
        std::string text;
        int headwordLength;
        std::string pooled;  // the headwordLength + 1 bytes the key takes
    };
    const std::vector<Case> cases = {
        {"0xDC cat: one byte after the segment", hex("DC") + "cat n.", 4, std::string("cat \0", 5)},
        {"0xFE at index 1: from index 2, two bytes after", hex("DC FE 82 A0 82 A2 FF FF") + " x", 8,
         hex("82 A0 82 A2 FF FF") + " x" + std::string(1, '\0')},
        {"index 0 is never part of it", "cat n.", 3, std::string("at \0", 4)},
        {"a zero ends it, zeros fill the rest", hex("DC") + std::string("a\0b", 3) + "c", 4, std::string("a\0\0\0\0", 5)},
        {"the text ends inside it", hex("DC") + "cat", 4, std::string("cat\0\0", 5)},
        {"an empty headword", hex("DC") + "x", 0, std::string(1, '\0')},
    };
    auto table = std::make_unique<body::LinkTable>();
    auto record = std::make_unique<source::SourceRecord>();
    Honmon honmon;
    std::int32_t start = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        bodytest::fillRecord(*record, c.text, c.headwordLength);
        std::string before(i, 'x');  // each entry begins somewhere else
        book::writeBytes(honmon.out, before.data(), before.size());
        std::int64_t offset = book::outputTell(honmon.out);
        body::captureLinkTarget(*table, *record, honmon.out);
        ASSERT_EQ(table->targetCount, static_cast<std::int32_t>(i + 1));
        const body::LinkTarget& target = table->targets[i];
        EXPECT_EQ(target.keyOffset, start) << c.name;
        EXPECT_EQ(target.honmonOffset, offset) << c.name;
        EXPECT_EQ(testsupport::hex(std::string(reinterpret_cast<const char*>(table->stringPool) + start,
                                                  c.pooled.size())),
                  testsupport::hex(c.pooled))
            << c.name;
        start += c.headwordLength + 1;
        EXPECT_EQ(table->poolUsed, start) << c.name;
    }
    // Nothing was written for the entries.
    EXPECT_EQ(honmon.close().size(), 0u + 1 + 2 + 3 + 4 + 5);

    // Made apart from the table and taken in afterwards, as the body pass
    // does it, the keys come out the same.
    auto apart = std::make_unique<body::LinkTable>();
    std::vector<std::uint8_t> keys;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::size_t at = keys.size();
        ASSERT_TRUE(body::appendLinkKey(keys, reinterpret_cast<const std::uint8_t*>(c.text.data()),
                                        static_cast<std::int32_t>(c.text.size()), c.headwordLength));
        body::captureLinkTargetKey(*apart, keys.data() + at, c.headwordLength, table->targets[i].honmonOffset);
        EXPECT_EQ(apart->targets[i].keyOffset, table->targets[i].keyOffset) << c.name;
        EXPECT_EQ(apart->targets[i].honmonOffset, table->targets[i].honmonOffset) << c.name;
    }
    ASSERT_EQ(apart->poolUsed, table->poolUsed);
    EXPECT_EQ(std::memcmp(apart->stringPool, table->stringPool, static_cast<std::size_t>(table->poolUsed)), 0);
}

TEST(LinkTargetsDeathTest, FullBuffersEndTheRun) {
    auto table = std::make_unique<body::LinkTable>();
    auto record = std::make_unique<source::SourceRecord>();
    Honmon honmon;
    bodytest::fillRecord(*record, hex("DC") + "abcde", 5);

    // The pool: the key's last byte (its zero) must lie before the end.
    table->poolUsed = body::kStringPoolSize - 6;
    body::captureLinkTarget(*table, *record, honmon.out);
    EXPECT_EQ(table->poolUsed, body::kStringPoolSize);
    table->poolUsed = body::kStringPoolSize - 5;
    EXPECT_TRUE(testsupport::runEnds([&] { body::captureLinkTarget(*table, *record, honmon.out); }, 1,
                                     "\n内部エラー: リンク先文字列バッファのサイズが足りません\n"));

    // Keys made apart stop where the pool would overflow, and the capture
    // of such a key ends the run before it reads the key.
    std::vector<std::uint8_t> keys(body::kStringPoolSize - 6);
    const auto* text = reinterpret_cast<const std::uint8_t*>(record->recordText);
    EXPECT_TRUE(body::appendLinkKey(keys, text, 6, 5));
    EXPECT_FALSE(body::appendLinkKey(keys, text, 6, 0));
    EXPECT_EQ(keys.size(), static_cast<std::size_t>(body::kStringPoolSize));
    table->poolUsed = body::kStringPoolSize - 5;
    EXPECT_TRUE(testsupport::runEnds([&] { body::captureLinkTargetKey(*table, keys.data() + keys.size(), 5, 0); },
                                     1, "\n内部エラー: リンク先文字列バッファのサイズが足りません\n"));

    // The targets: the 36,000th entry ends the run, the one before does not.
    table->poolUsed = 0;
    table->targetCount = body::kLinkTargetCapacity - 2;
    body::captureLinkTarget(*table, *record, honmon.out);
    EXPECT_EQ(table->targetCount, body::kLinkTargetCapacity - 1);
    EXPECT_TRUE(testsupport::runEnds([&] { body::captureLinkTarget(*table, *record, honmon.out); }, 1,
                                     "\n内部エラー: リンク先情報バッファのサイズが足りません\n"));
}

TEST(LinkSites, PlaceholderAndLengthModulo256) {
    const std::string placeholder = hex("1F 62 00 00 00 01 00 00");
    struct Case {
        std::int32_t arrowInText;
        std::int32_t endInText;
        std::uint8_t length;
    };
    const Case cases[] = {{1, 8, 7}, {0, 255, 255}, {10, 266, 0}, {100, 401, 45}, {3, 32010, 7}};
    auto record = std::make_unique<source::SourceRecord>();
    record->textFileOffset = 5000;
    body::ReferenceLog log;
    Honmon honmon;
    for (const Case& c : cases) {
        book::writeBytes(honmon.out, "text", 4);
        std::int64_t at = book::outputTell(honmon.out);
        body::openLinkSite(log, record->textFileOffset + c.arrowInText);
        body::closeLinkSite(log, c.endInText, *record, honmon.out);
        const body::ClosedReference& closed = log.closed.back();
        EXPECT_EQ(closed.arrowOffset, 5000 + c.arrowInText);
        EXPECT_EQ(closed.placeholderOffset, at);
        EXPECT_EQ(closed.referenceLength, c.length) << c.endInText - c.arrowInText;
    }
    EXPECT_EQ(log.closed.size(), 5u);

    // An arrow whose reference never ends gives way to the next arrow.
    body::openLinkSite(log, 7000);
    body::openLinkSite(log, 7100);
    body::closeLinkSite(log, 2104, *record, honmon.out);
    ASSERT_EQ(log.closed.size(), 6u);
    EXPECT_EQ(log.closed[5].arrowOffset, 7100);
    EXPECT_EQ(log.closed[5].referenceLength, 4);

    std::string bytes = honmon.close();
    ASSERT_EQ(bytes.size(), 5u * 12 + 8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(bytes.substr(i * 12, 12), "text" + placeholder);

    // The table takes them at the HONMON offset of the output's start, each
    // with the offset of the entry that holds it.
    auto table = std::make_unique<body::LinkTable>();
    body::recordLinkSites(*table, log.closed.data(), log.closed.size(), 1000, 990, body::SourceBytes{});
    ASSERT_EQ(table->siteCount, 6);
    EXPECT_EQ(table->sites[0].placeholderOffset, 1004);
    EXPECT_EQ(table->sites[5].arrowOffset, 7100);
    EXPECT_EQ(table->sites[5].placeholderOffset, 1000 + 5 * 12);
    EXPECT_EQ(table->sites[5].referenceLength, 4);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(table->sites[j].entryOffset, 990);
}

// Each site keeps its reference's bytes from the source text at hand, only
// those it holds, one after another in the pool.
TEST(LinkSites, KeepTheReferenceBytesTheSourceHolds) {
    std::string text = hex("81 CB FF FF") + "cat and so on" + hex("81 CB") + "dog";
    const body::SourceBytes source{reinterpret_cast<const std::uint8_t*>(text.data()), 5000, text.size()};
    struct Case {
        std::int32_t arrowOffset;
        std::uint8_t length;
        std::string kept;
    };
    const Case cases[] = {
        {5000, 7, hex("81 CB FF FF") + "cat"},
        {5017, 20, hex("81 CB") + "dog"},  // up to the text's end
        {4990, 7, ""},                     // before it
        {5022, 7, ""},                     // past it
        {5004, 0, ""},
    };
    auto table = std::make_unique<body::LinkTable>();
    for (const Case& c : cases) {
        const body::ClosedReference closed = {c.arrowOffset, 0, c.length};
        body::recordLinkSites(*table, &closed, 1, 0, 0, source);
    }
    std::int32_t at = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const body::LinkSite& site = table->sites[i];
        EXPECT_EQ(site.referenceAt, at) << i;
        EXPECT_EQ(referenceBytes(*table, site), cases[i].kept) << i;
        at += site.referenceCount;
    }
    EXPECT_EQ(table->referencesUsed, at);
}

TEST(LinkSites, ReferencesPastThe4000thAreNotRecorded) {
    auto table = std::make_unique<body::LinkTable>();
    table->siteCount = body::kLinkSiteCapacity - 1;
    const body::ClosedReference closed[2] = {{10, 0, 10}, {30, 8, 10}};
    body::recordLinkSites(*table, closed, 2, 0, 0, body::SourceBytes{});
    EXPECT_EQ(table->siteCount, body::kLinkSiteCapacity);
    EXPECT_EQ(table->sites[body::kLinkSiteCapacity - 1].arrowOffset, 10);
    body::recordLinkSites(*table, closed + 1, 1, 0, 0, body::SourceBytes{});
    EXPECT_EQ(table->siteCount, body::kLinkSiteCapacity);
}

TEST(LinkSitesDeathTest, APlaceholderPast2GiBEndsTheRun) {
    auto table = std::make_unique<body::LinkTable>();
    const body::ClosedReference closed = {10, 100, 10};
    EXPECT_TRUE(testsupport::runEnds([&] { body::recordLinkSites(*table, &closed, 1, std::int64_t{1} << 31, 0, {}); },
                                     1, "\n内部エラー: 変換先本文ファイルが大きすぎます\n"));
}

// The converter's hooks fill the run's table: the entry as a target, the
// "⇒cat " of the example as a site of 7 bytes from the arrow.
TEST(LinkHooks, TheConverterRecordsEntriesAndClosedReferences) {
    auto links = std::make_unique<body::LinkTable>();
    body::LinkTable& table = *links;
    std::int32_t targets = table.targetCount;
    std::int32_t sites = table.siteCount;
    ASSERT_LT(sites + 2, body::kLinkSiteCapacity);
    auto record = std::make_unique<source::SourceRecord>();
    std::string text = hex("DC") + "cat" + hex("FE 81 CB FF FF") + "cat " + hex("FE 81 CB FF FF") + "open";
    bodytest::fillRecord(*record, text, 4);
    record->textFileOffset = 1006;
    Honmon honmon;
    book::writeBytes(honmon.out, "12345", 5);
    bodytest::convertApplied(*record, honmon.out, bodytest::settingsFor("l"), table);
    std::string bytes = honmon.close();

    ASSERT_EQ(table.targetCount, targets + 1);
    EXPECT_EQ(table.targets[targets].honmonOffset, 5);
    EXPECT_EQ(keyString(table, targets), "cat" + hex("FE"));
    ASSERT_EQ(table.siteCount, sites + 1);  // the second reference never ends
    const body::LinkSite& site = table.sites[sites];
    EXPECT_EQ(site.arrowOffset, 1006 + 5);
    EXPECT_EQ(site.referenceLength, 7);
    // As the source held them, though the converter rewrote the arrow.
    EXPECT_EQ(referenceBytes(table, site), hex("81 CB FF FF") + "cat");
    EXPECT_EQ(bytes.substr(static_cast<std::size_t>(site.placeholderOffset), 8), hex("1F 62 00 00 00 01 00 00"));
}

}  // namespace
