// The PositionMap lookups (one search, the table for many, and its batches) over even,
// uneven, clustered and tiny maps: every record is found at its entry, and no
// offset between, before or after records is.
#include "body/position_map.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lexoconv;

namespace {

void expectLookups(const std::vector<std::int32_t>& offsets) {
    auto map = std::make_unique<body::PositionMap>();
    for (std::size_t i = 0; i < offsets.size(); ++i) map->recordOffset[i] = offsets[i];
    map->mappedCount = static_cast<std::int32_t>(offsets.size());
    body::RecordLookup lookup;
    body::buildRecordLookup(lookup, *map);
    // Both searches give the same answer for every offset asked.
    // All three searches give the same answer for every offset asked; the
    // batch is asked for everything at once at the end.
    std::vector<std::uint32_t> asked;
    std::vector<std::int32_t> answers;
    auto expectFound = [&](std::uint32_t offset, std::int32_t entry) {
        ASSERT_EQ(body::findRecord(*map, offset), entry) << offset;
        ASSERT_EQ(body::findRecord(lookup, offset), entry) << offset;
        asked.push_back(offset);
        answers.push_back(entry);
    };
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        auto offset = static_cast<std::uint32_t>(offsets[i]);
        expectFound(offset, static_cast<std::int32_t>(i));
        if (i + 1 < offsets.size() && offsets[i] + 1 < offsets[i + 1]) expectFound(offset + 1, -1);
    }
    expectFound(0x80000000u, -1);
    expectFound(0xFFFFFFFFu, -1);
    if (!offsets.empty()) {
        if (offsets.front() > 0) expectFound(static_cast<std::uint32_t>(offsets.front() - 1), -1);
        expectFound(static_cast<std::uint32_t>(offsets.back()) + 1, -1);
    }
    // In an order of their own, as an index sorted by key asks.
    std::vector<std::size_t> order(asked.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i * 7919 % order.size();
    std::vector<std::uint32_t> batch;
    for (std::size_t i : order) batch.push_back(asked[i]);
    std::vector<std::int32_t> found(batch.size(), 99);
    body::findRecords(lookup, batch.data(), found.data(), batch.size());
    for (std::size_t k = 0; k < order.size(); ++k) ASSERT_EQ(found[k], answers[order[k]]) << batch[k];
}

TEST(PositionMapLookup, FindsEveryRecordAndNothingElse) {
    std::vector<std::int32_t> even, uneven, clustered;
    for (std::int32_t i = 0; i < 80000; ++i) even.push_back(6 + 300 * i);
    // Lengths from 7 to 32774 bytes, growing and shrinking.
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < 5000; ++i) {
        uneven.push_back(at);
        at += 7 + static_cast<std::int32_t>(static_cast<std::int64_t>(i) * i * 7919 % 32768);
    }
    // A few huge records among many tiny ones, and the largest offsets.
    at = 0;
    for (std::int32_t i = 0; i < 3000; ++i) {
        clustered.push_back(at);
        at += (i % 1000 == 999) ? 400000 : 7;
    }
    clustered.push_back(0x7FFFFFF0);
    clustered.push_back(0x7FFFFFFF);
    expectLookups(even);
    expectLookups(uneven);
    expectLookups(clustered);
    expectLookups({});
    expectLookups({0});
    expectLookups({5, 6});
    expectLookups({3, 1000000, 1000001, 0x7FFFFFFF});
}

}  // namespace
