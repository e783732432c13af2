// Throughput of the entry converter alone: converts the records of a
// generated sample body (Latin senses, Shift_JIS glosses, bold and italic
// runs, accented letters, phonetic heading, cross-references) into memory,
// as a worker of the body pass does (a fresh output every few dozen
// entries), and reports source bytes per second on one thread, with and
// without -w. Writing HONMON is the body pass's writer's, and is measured by
// scripts/bench with the whole run. Run by hand or by scripts/bench; not a
// test.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "body/entry_converter.h"
#include "book/block_file.h"
#include "sample/sample_builder.h"

using namespace lexoconv;

namespace {

// The records of a generated body file of 4000 entries, as in scripts/bench.
const std::vector<sample::SampleRecord>& sampleRecords() {
    static const std::vector<sample::SampleRecord> records = [] {
        sample::SampleBook book;
        book.dictionary = 37;
        sample::GenerateOptions options;
        options.minSenses = 3;
        options.maxSenses = 9;
        options.referencePercent = 10;
        sample::generateEntries(book, 4000, 1, options);
        return sample::cutRecords(sample::bodyFileBytes(book));
    }();
    return records;
}

constexpr std::int64_t kBatchOutput = 64 * 1024;

void convertRecords(benchmark::State& state, bool noWordWrap) {
    run::RunSettings settings;
    settings.noWordWrap = noWordWrap;
    const std::vector<sample::SampleRecord>& records = sampleRecords();
    std::int64_t setBytes = 0;
    for (const sample::SampleRecord& r : records) setBytes += static_cast<std::int64_t>(r.text.size());

    book::OutputFile out;
    book::createMemoryOutput(out);
    body::ConversionLog log;
    auto record = std::make_unique<source::SourceRecord>();
    for (auto _ : state) {
        for (const sample::SampleRecord& r : records) {
            // About what a batch of the body pass holds.
            if (book::outputTell(out) > kBatchOutput) {
                book::resetMemoryOutput(out);
                log.messages.clear();
            }
            // As the record reader leaves it: the text, then zeros.
            std::memcpy(record->recordText, r.text.data(), r.text.size());
            std::memset(record->recordText + r.text.size(), 0, source::kLookAheadSlack + 1);
            record->headwordLength = r.lengths.headwordLength;
            record->headingRestLength = r.lengths.headingRestLength;
            record->bodyLength = r.lengths.bodyLength;
            record->textLength = static_cast<std::int32_t>(r.text.size());
            body::convertEntry(*record, out, settings, log, body::LetterPath::run);
        }
    }
    state.SetBytesProcessed(state.iterations() * setBytes);
    state.counters["entries/s"] = benchmark::Counter(static_cast<double>(state.iterations() * records.size()),
                                                     benchmark::Counter::kIsRate);
}

void BM_ConvertEntries(benchmark::State& state) { convertRecords(state, false); }
void BM_ConvertEntriesNoWordWrap(benchmark::State& state) { convertRecords(state, true); }

BENCHMARK(BM_ConvertEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertEntriesNoWordWrap)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
