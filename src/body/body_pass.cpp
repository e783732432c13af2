// Reads the source body file (vodiriNN.dat) record by record and writes the
// converted entries into HONMON from bodyStartBlock on. Fills the PositionMap
// and BookLayout::bodyBlockCount.
//
// Entries are converted apart from one another, so the pass is a pipeline:
// the calling thread reads the records in batches of about kBatchBytes bytes,
// worker threads convert whole batches into memory, the calling thread takes
// the converted batches back in file order and does everything that depends
// on the order (the PositionMap, the progress line, the link table, the
// messages and the ends of the run), and a writer thread writes them into
// HONMON. What reaches the console and the book is the same as if the
// entries were converted one after another.
#include "body/body_pass.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "body/entry_converter.h"
#include "body/escape.h"
#include "body/link_table.h"
#include "book/ebz_writer.h"
#include "book/reporters.h"
#include "run/progress.h"
#include "platform/platform.h"

namespace lexoconv::body {

namespace {

// Offsets are kept in 32 signed bits (PositionMap, source index data offsets).
constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int32_t>::max();

// A batch is closed once its records pass this many bytes: small enough
// that the batches in flight stay well within the run's memory, large enough
// that the writes are large (system calls of under 64 KiB cost the page
// cache much more per byte) and the locking rare.
constexpr std::size_t kBatchBytes = 24 * 1024;
// The source is read in pieces of this size straight into a batch. A batch
// holds its records, the start of the next one (a record of the largest
// size among them), and room for one more piece.
constexpr std::size_t kReadPiece = 16 * 1024;
constexpr std::size_t kBatchRoom = kBatchBytes + source::kRecordHeaderSize + source::kMaxRecordText + kReadPiece;
// Eight workers convert about as fast as the writer writes (each converts
// at some 200 MB/s while the others and the writer share the memory); more
// would only hold more batches in memory.
constexpr unsigned kMaxWorkers = 8;

// A record as the reader found it, and where its conversion ended.
struct BatchRecord {
    std::int64_t recordOffset = 0;
    source::RecordLengths lengths;
    std::size_t textAt = 0;  // in Batch::bytes
    // Ends, in the batch's output and log, of what this and the earlier
    // records of the batch produced.
    std::int64_t outputEnd = 0;
    std::size_t closedEnd = 0;
    std::size_t messagesEnd = 0;
    std::size_t keyEnd = 0;  // in Batch::linkKeys
};

struct Batch {
    std::vector<BatchRecord> records;
    // Source bytes from bytesOffset on: the whole records, up to recordsEnd,
    // then what was read of the next.
    std::unique_ptr<std::uint8_t[]> bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBatchRoom);
    std::int64_t bytesOffset = 0;
    std::size_t held = 0;
    std::size_t recordsEnd = 0;
    // What followed the last record: RecordRead::record when the file goes
    // on, else its end or a failure, at endOffset.
    source::RecordRead end = source::RecordRead::record;
    std::int64_t endOffset = 0;
    book::OutputFile output;
    ConversionLog log;
    // Under -l, the link target keys of the records (appendLinkKey), made
    // by the worker: the merge then reads them one after another.
    std::vector<std::uint8_t> linkKeys;
    // Where the writer puts the first writeCount bytes of the output.
    std::int64_t writeOffset = 0;
    std::int64_t writeCount = 0;
    // Into a compressed HONMON: where the output goes (the outputs of the
    // batches before it, converted, tell), and the slices it completes,
    // compressed by a worker before the write.
    std::uint64_t sequence = 0;  // in the order batches are read
    std::int64_t outputAt = 0;
    book::PreparedSlices prepared;
    // Guarded by the pipeline's mutex.
    bool converted = false;
    bool compressed = false;  // its slices prepared and compressed
    bool written = false;
};

// Fills the batch with the records that follow the previous batch's (from
// the file's start when there is none): the bytes the previous batch read
// past its records, then pieces read from the source, until the records
// pass kBatchBytes or the file ends or fails.
void fillBatch(Batch& batch, const Batch* previous, book::InputFile& source) {
    batch.records.clear();
    batch.held = 0;
    batch.recordsEnd = 0;
    batch.bytesOffset = 0;
    batch.end = source::RecordRead::record;
    if (previous != nullptr) {
        batch.held = previous->held - previous->recordsEnd;
        std::copy_n(previous->bytes.get() + previous->recordsEnd, batch.held, batch.bytes.get());
        batch.bytesOffset = previous->bytesOffset + static_cast<std::int64_t>(previous->recordsEnd);
    }
    std::uint8_t* bytes = batch.bytes.get();
    for (;;) {
        for (;;) {
            BatchRecord record;
            record.recordOffset = batch.bytesOffset + static_cast<std::int64_t>(batch.recordsEnd);
            source::RecordRead cut = source::cutRecord(bytes + batch.recordsEnd, batch.held - batch.recordsEnd,
                                                       record.lengths);
            if (cut == source::RecordRead::partial) break;
            if (cut != source::RecordRead::record) {
                batch.end = cut;
                batch.endOffset = record.recordOffset;
                return;
            }
            record.textAt = batch.recordsEnd + source::kRecordHeaderSize;
            batch.records.push_back(record);
            batch.recordsEnd = record.textAt + static_cast<std::size_t>(source::textLengthOf(record.lengths));
        }
        if (batch.recordsEnd >= kBatchBytes) return;
        // Room for a piece is left: what is held past the records is less
        // than the largest record.
        std::size_t got = book::readBytes(source, bytes + batch.held, kReadPiece);
        if (got == 0) {
            batch.end = source::endOfRecords(bytes + batch.recordsEnd, batch.held - batch.recordsEnd);
            batch.endOffset = batch.bytesOffset + static_cast<std::int64_t>(batch.recordsEnd);
            return;
        }
        batch.held += got;
    }
}

// Converts every record of the batch with text into its output, from 0.
void convertBatch(Batch& batch, source::SourceRecord& record, const run::RunSettings& settings) {
    book::resetMemoryOutput(batch.output);
    batch.log.references.closed.clear();
    batch.log.messages.clear();
    batch.linkKeys.clear();
    bool keysFit = true;
    for (BatchRecord& r : batch.records) {
        std::int32_t n = source::textLengthOf(r.lengths);
        if (n > 0) {
            if (settings.makeLinks && keysFit) {
                keysFit = appendLinkKey(batch.linkKeys, batch.bytes.get() + r.textAt, n, r.lengths.headwordLength);
            }
            std::copy_n(batch.bytes.get() + r.textAt, n, record.recordText);
            source::completeSourceRecord(record, r.lengths, r.recordOffset);
            convertEntry(record, batch.output, settings, batch.log, LetterPath::run);
        }
        r.outputEnd = book::outputTell(batch.output);
        r.closedEnd = batch.log.references.closed.size();
        r.messagesEnd = batch.log.messages.size();
        r.keyEnd = batch.linkKeys.size();
    }
}

// The batches in flight and the threads that convert and write them.
// Batches go to the workers in file order; the calling thread takes each in
// turn, and the writer writes them into HONMON in the same order. Into a
// compressed HONMON a batch's place in the book is known once the batches
// before it are converted (their outputs' lengths): then its slices are
// prepared (book/ebz_writer.h) and a worker compresses them, first of all
// its work (mostly the one that converted it, its output at hand), and the
// writer writes a batch once it is merged and compressed. The threads only
// speed the pass up: the calling thread converts, compresses and writes
// what no thread takes, so the pass also runs with none at all.
struct Pipeline {
    Pipeline(const run::RunSettings& runSettings, book::OutputFile& file) : settings(runSettings), honmon(file) {}

    const run::RunSettings& settings;
    book::OutputFile& honmon;  // written apart from its buffer only (book::writePiecesAt)
    std::vector<std::unique_ptr<Batch>> ring;
    std::mutex mutex;  // guards the queues and flags below, and each batch's flags
    std::condition_variable workReady;
    std::condition_variable writeReady;
    std::condition_variable batchDone;  // converted or written: the calling thread waits
    std::deque<Batch*> toConvert;
    std::deque<Batch*> toCompress;
    std::deque<Batch*> toWrite;
    bool stopping = false;
    bool writeFailed = false;
    platform::SystemError writeError;  // why, for the report on the calling thread
    // Into a compressed HONMON: the batch whose place comes next, that
    // place, and what the batches placed left past their last slice
    // boundary.
    std::uint64_t nextPlaced = 0;
    std::int64_t nextPlace = 0;
    book::SliceStream stream;

    // Unguarded from here on. Whoever writes: the writer thread, or the
    // calling thread without one.
    std::vector<Batch*> writing;  // taken from toWrite for the write under way
    std::vector<platform::WritePiece> pieces;
    // The calling thread's own.
    std::vector<std::thread> threads;
    bool writerRunning = false;
    unsigned workersRunning = 0;
    std::unique_ptr<source::SourceRecord> ownRecord;  // to convert with, when it does
};

// Into a compressed HONMON: places the converted batches that follow the
// ones placed and queues their slices for compression; lock is held.
void placeConverted(Pipeline& pipeline) {
    const std::size_t ringSize = pipeline.ring.size();
    for (;;) {
        Batch& batch = *pipeline.ring[pipeline.nextPlaced % ringSize];
        if (batch.sequence != pipeline.nextPlaced || !batch.converted) return;
        platform::WritePiece held[2];
        const std::int64_t length = book::outputTell(batch.output);
        std::size_t n = book::heldPieces(batch.output, length, held);
        batch.outputAt = pipeline.nextPlace;
        book::prepareSlices(batch.prepared, pipeline.stream, static_cast<std::uint64_t>(batch.outputAt), held, n);
        pipeline.toCompress.push_back(&batch);
        pipeline.nextPlace += length;
        ++pipeline.nextPlaced;
    }
}

// Converts the first batch queued; lock is held on entry and on return.
void convertQueued(Pipeline& pipeline, source::SourceRecord& record, std::unique_lock<std::mutex>& lock) {
    Batch* batch = pipeline.toConvert.front();
    pipeline.toConvert.pop_front();
    lock.unlock();
    convertBatch(*batch, record, pipeline.settings);
    lock.lock();
    batch->converted = true;
    if (pipeline.honmon.compressed) placeConverted(pipeline);
    pipeline.batchDone.notify_one();
}

// Compresses the slices of the first batch queued for it, with a
// compressor borrowed for it (there are only as many as threads compress at
// once); lock is held on entry and on return.
void compressQueued(Pipeline& pipeline, std::unique_lock<std::mutex>& lock) {
    Batch* batch = pipeline.toCompress.front();
    pipeline.toCompress.pop_front();
    lock.unlock();
    {
        book::BorrowedCompressor borrowed;
        book::compressPrepared(batch->prepared, borrowed.compressor);
    }
    lock.lock();
    batch->compressed = true;
    pipeline.writeReady.notify_one();
}

// Whether the first batch queued for writing can be written.
bool writable(const Pipeline& pipeline) {
    return !pipeline.toWrite.empty() && (!pipeline.honmon.compressed || pipeline.toWrite.front()->compressed);
}

// Writes the batches queued whose slices are compressed, in one call
// (they follow one another in the file); lock is held on entry and on
// return. Into a compressed HONMON each batch goes with its slices, but
// for one that the merge cut short (the PositionMap filled up), whose
// bytes go as they are.
void writeQueued(Pipeline& pipeline, std::unique_lock<std::mutex>& lock) {
    std::vector<Batch*>& writing = pipeline.writing;
    writing.clear();
    while (writable(pipeline)) {
        writing.push_back(pipeline.toWrite.front());
        pipeline.toWrite.pop_front();
    }
    lock.unlock();
    std::vector<platform::WritePiece>& pieces = pipeline.pieces;
    pieces.clear();
    bool ok = true;
    platform::SystemError error;
    for (Batch* batch : writing) {
        platform::WritePiece held[2];
        std::size_t n = book::heldPieces(batch->output, batch->writeCount, held);
        if (!pipeline.honmon.compressed) {
            pieces.insert(pieces.end(), held, held + n);
            continue;
        }
        const bool whole = batch->writeOffset == batch->outputAt && batch->writeCount == book::outputTell(batch->output);
        ok = ok && book::writePiecesAt(pipeline.honmon, held, n, batch->writeOffset, whole ? &batch->prepared : nullptr);
        if (!ok && error.failure == platform::Failure::none) error = platform::lastError();
    }
    if (!pieces.empty()) {
        ok = book::writePiecesAt(pipeline.honmon, pieces.data(), pieces.size(), writing.front()->writeOffset);
        if (!ok) error = platform::lastError();
    }
    lock.lock();
    if (!ok && !pipeline.writeFailed) {
        pipeline.writeFailed = true;
        pipeline.writeError = error;
    }
    for (Batch* batch : writing) batch->written = true;
    pipeline.batchDone.notify_one();
}

// A worker compresses first: the writer waits for it. Stopping, it leaves
// the conversions and finishes the compressions of the batches merged.
void convertBatches(Pipeline& pipeline) {
    auto record = std::make_unique<source::SourceRecord>();
    std::unique_lock lock(pipeline.mutex);
    for (;;) {
        pipeline.workReady.wait(lock, [&pipeline] {
            return pipeline.stopping || !pipeline.toConvert.empty() || !pipeline.toCompress.empty();
        });
        if (!pipeline.toCompress.empty()) {
            compressQueued(pipeline, lock);
        } else if (pipeline.stopping) {
            return;
        } else {
            convertQueued(pipeline, *record, lock);
        }
    }
}

void writeBatches(Pipeline& pipeline) {
    std::unique_lock lock(pipeline.mutex);
    for (;;) {
        pipeline.writeReady.wait(lock, [&pipeline] {
            return writable(pipeline) || (pipeline.stopping && pipeline.toWrite.empty());
        });
        if (!writable(pipeline)) return;  // stopping, with nothing left to write
        writeQueued(pipeline, lock);
    }
}

// Until ready() holds (under the lock), the calling thread waits, or does
// the work no thread takes: the compressions and conversions without
// workers, the writes without a writer. (With workers it only waits: it
// feeds the writer, and a conversion would keep it from that.)
template <typename Ready>
void awaitOrHelp(Pipeline& pipeline, Ready ready) {
    std::unique_lock lock(pipeline.mutex);
    while (!ready()) {
        if (pipeline.workersRunning == 0 && !pipeline.toCompress.empty()) {
            compressQueued(pipeline, lock);
        } else if (pipeline.workersRunning == 0 && !pipeline.toConvert.empty()) {
            if (!pipeline.ownRecord) pipeline.ownRecord = std::make_unique<source::SourceRecord>();
            convertQueued(pipeline, *pipeline.ownRecord, lock);
        } else if (!pipeline.writerRunning && writable(pipeline)) {
            writeQueued(pipeline, lock);
        } else {
            pipeline.batchDone.wait(lock);
        }
    }
}

// Stops and joins the threads, the workers once they have compressed what
// was merged, and has everything merged written (by the writer before it
// stops, or here).
void stopThreads(Pipeline& pipeline) {
    {
        std::lock_guard lock(pipeline.mutex);
        pipeline.stopping = true;
        pipeline.toConvert.clear();  // nothing more is merged
    }
    pipeline.workReady.notify_all();
    pipeline.writeReady.notify_all();
    for (std::thread& thread : pipeline.threads) {
        if (thread.joinable()) thread.join();
    }
    pipeline.writerRunning = false;
    pipeline.workersRunning = 0;
    awaitOrHelp(pipeline, [&pipeline] { return pipeline.toWrite.empty(); });
}

// Stops the threads however the pass ends: by returning, or by a reporter's
// end of the run (book::RunFailure), which leaves HONMON with the entries
// merged so far, all written.
struct ThreadGuard {
    Pipeline& pipeline;
    ~ThreadGuard() { stopThreads(pipeline); }
};

// Starts the writer and up to workerLimit workers (fewer when the process
// may use fewer processors or the system refuses a thread): at most
// kMaxWorkers, or into a compressed HONMON, whose compression takes more
// than the conversions, book::kMaxCompressingThreads. The processors are
// counted once for the run: the count reads the cgroup files, which costs
// each of a set's books more than its threads do.
void startThreads(Pipeline& pipeline, const PassThreads& limits) {
    static const unsigned processors = platform::usableProcessorCount();
    const unsigned converters = std::min({processors, kMaxWorkers, limits.workerLimit});
    const unsigned workers = pipeline.honmon.compressed
                                 ? std::min({processors, book::kMaxCompressingThreads, limits.workerLimit})
                                 : converters;
    // A batch for every worker that converts, and some for the calling
    // thread to read into while the writer writes the others.
    for (unsigned i = 0; i < 2 * converters + 2; ++i) {
        pipeline.ring.push_back(std::make_unique<Batch>());
        book::createMemoryOutput(pipeline.ring.back()->output);
    }
    try {
        if (limits.writer) {
            pipeline.threads.emplace_back(writeBatches, std::ref(pipeline));
            pipeline.writerRunning = true;
        }
        for (unsigned i = 0; i < workers; ++i) {
            pipeline.threads.emplace_back(convertBatches, std::ref(pipeline));
            ++pipeline.workersRunning;
        }
    } catch (const std::system_error&) {
        // The threads started do their part; the calling thread does the rest.
    }
}

void submitForConversion(Pipeline& pipeline, Batch& batch, std::uint64_t sequence) {
    {
        std::lock_guard lock(pipeline.mutex);
        batch.sequence = sequence;
        batch.converted = false;
        batch.compressed = false;
        batch.written = false;
        pipeline.toConvert.push_back(&batch);
    }
    pipeline.workReady.notify_one();
}

void submitForWriting(Pipeline& pipeline, Batch& batch, std::int64_t offset, std::int64_t count) {
    {
        std::lock_guard lock(pipeline.mutex);
        batch.writeOffset = offset;
        batch.writeCount = count;
        pipeline.toWrite.push_back(&batch);
    }
    pipeline.writeReady.notify_one();
}

struct PassContext {
    book::InputFile& source;
    const run::RunSettings& settings;
    PositionMap& map;
    LinkTable& links;
    run::Progress& progress;
    std::int64_t size;
    std::int64_t written;        // HONMON offset where the next batch goes
    std::int64_t nextShown = 0;  // the source offset from which the progress line changes
};

// Takes a converted batch into the book, record by record in file order,
// and hands it to the writer. Returns false when the PositionMap filled up:
// the book then ends with the entry that filled it.
bool mergeBatch(PassContext& pass, Pipeline& pipeline, Batch& batch) {
    PositionMap& map = pass.map;
    const std::int64_t base = pass.written;
    const ClosedReference* closed = batch.log.references.closed.data();
    std::int64_t entryStart = 0;
    std::size_t closedAt = 0;
    std::size_t messagesAt = 0;
    std::size_t keyAt = 0;
    for (const BatchRecord& r : batch.records) {
        if (r.recordOffset >= pass.nextShown) {
            run::showProgress(pass.progress, r.recordOffset, pass.size);
            pass.nextShown = run::nextProgressChange(pass.progress, pass.size);
        }
        if (source::textLengthOf(r.lengths) > 0) {
            std::int64_t o = base + entryStart;
            if (o > kMaxOffset) book::reportTooLarge(book::FileRole::bookBody, {}, book::After::progress);
            map.recordOffset[map.mappedCount] = static_cast<std::int32_t>(r.recordOffset);
            map.honmonOffset[map.mappedCount] = static_cast<std::int32_t>(o);
            if (pass.settings.makeLinks) {
                captureLinkTargetKey(pass.links, batch.linkKeys.data() + keyAt, r.lengths.headwordLength, o);
                recordLinkSites(pass.links, closed + closedAt, r.closedEnd - closedAt, base, o,
                                SourceBytes{batch.bytes.get(), batch.bytesOffset, batch.held});
            }
            if (r.messagesEnd > messagesAt) {
                platform::writeSystemText(
                    std::string_view(batch.log.messages).substr(messagesAt, r.messagesEnd - messagesAt));
            }
            ++map.mappedCount;
            if (map.mappedCount == kPositionMapCapacity) {
                submitForWriting(pipeline, batch, base, r.outputEnd);
                pass.written += r.outputEnd;
                return false;
            }
        }
        entryStart = r.outputEnd;
        closedAt = r.closedEnd;
        messagesAt = r.messagesEnd;
        keyAt = r.keyEnd;
    }
    std::int64_t count = book::outputTell(batch.output);
    submitForWriting(pipeline, batch, base, count);
    pass.written += count;
    if (batch.end != source::RecordRead::record) {
        run::showProgress(pass.progress, batch.endOffset, pass.size);
        if (batch.end != source::RecordRead::end) {
            source::reportRecordFailure(pass.source, batch.end, batch.endOffset);
        }
    }
    return true;
}

// The failed write of the writer, with the reason the writer's thread met.
[[noreturn]] void reportPipelineWriteError(const Pipeline& pipeline, const book::OutputFile& honmon) {
    platform::setLastError(pipeline.writeError);
    book::reportWriteError(honmon.role, honmon.path);
}

// Lets the writer finish, writes into a compressed HONMON what the batches
// written left past their last slice boundary (unless batches placed after
// them left it: a merge cut short), and takes the writes into honmon's
// account.
void finishWriting(Pipeline& pipeline, book::OutputFile& honmon, std::int64_t written) {
    stopThreads(pipeline);
    if (pipeline.writeFailed) reportPipelineWriteError(pipeline, honmon);
    const book::SliceStream& stream = pipeline.stream;
    const platform::WritePiece carry{stream.carry.data(), stream.carrySize};
    const bool carried = stream.carrySize > 0 && stream.carryAt + stream.carrySize == static_cast<std::uint64_t>(written);
    if (carried && !book::writePiecesAt(honmon, &carry, 1, static_cast<std::int64_t>(stream.carryAt))) {
        book::reportWriteError(honmon.role, honmon.path);
    }
    book::markWrittenTo(honmon, written);
}

}  // namespace

void runBodyPass(book::InputFile& source, book::OutputFile& honmon, const run::RunSettings& settings,
                 book::BookLayout& layout, PositionMap& map, LinkTable& links, const PassThreads& threads) {
    std::int64_t size = book::fileLength(source);
    if (size > kMaxOffset) book::reportTooLarge(book::FileRole::sourceBody, source.path, book::After::lineStart);

    book::seekBlock(honmon, layout.bodyStartBlock);
    beginText(honmon);
    book::flushBuffer(honmon);  // the writer writes what follows

    run::Progress progress = run::startProgress("本文を変換中... ");
    map.mappedCount = 0;
    PassContext pass{source, settings, map, links, progress, size, book::outputTell(honmon)};
    pass.nextShown = run::nextProgressChange(progress, size);
    Pipeline pipeline(settings, honmon);
    pipeline.nextPlace = pass.written;
    ThreadGuard guard{pipeline};
    startThreads(pipeline, threads);

    // Batch k lives in ring[k % ring size]; read counts the batches read,
    // merged those taken into the book. A slot is read into again once the
    // writer is done with it. Converted batches are merged first, so that
    // the writer always has work.
    const std::size_t ringSize = pipeline.ring.size();
    std::size_t read = 0;
    std::size_t merged = 0;
    bool reading = true;
    auto canRead = [&] {
        return reading && read - merged < ringSize && (read < ringSize || pipeline.ring[read % ringSize]->written);
    };
    auto canMerge = [&] { return merged < read && pipeline.ring[merged % ringSize]->converted; };
    while (reading || merged < read) {
        bool readNext = false;
        bool writeFailed = false;
        awaitOrHelp(pipeline, [&] {
            readNext = !canMerge();
            writeFailed = pipeline.writeFailed;
            return !readNext || canRead() || writeFailed;
        });
        // A failed write ends the run where it is noticed, as the writes of
        // the other stages do.
        if (writeFailed) reportPipelineWriteError(pipeline, honmon);
        if (readNext) {
            Batch& batch = *pipeline.ring[read % ringSize];
            fillBatch(batch, read > 0 ? pipeline.ring[(read - 1) % ringSize].get() : nullptr, source);
            submitForConversion(pipeline, batch, read);
            ++read;
            reading = batch.end == source::RecordRead::record;
            continue;
        }
        Batch& batch = *pipeline.ring[merged % ringSize];
        ++merged;
        if (!mergeBatch(pass, pipeline, batch)) {
            // The entries merged so far stay in the book, all written.
            finishWriting(pipeline, honmon, pass.written);
            closeInput(source);
            book::reportPositionMapFull(source.path);
        }
    }
    finishWriting(pipeline, honmon, pass.written);

    endText(honmon);
    book::padToBlock(honmon);
    layout.bodyBlockCount =
        static_cast<std::int32_t>(book::outputTell(honmon) / book::kBlockSize + 1 - layout.bodyStartBlock);
    closeInput(source);

    std::string count = std::to_string(map.mappedCount);
    run::finishProgress(progress, " (" + count + book::sjis("項目)"));
}

}  // namespace lexoconv::body