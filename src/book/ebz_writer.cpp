// The .ebz writer and the pool that compresses its slices; see
// ebz_writer.h. Writes the .ebz and its work file, and nothing else.
#include "book/ebz_writer.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "book/byte_order.h"

namespace lexoconv::book {

namespace {

// ---- The compression pool ------------------------------------------------------------

// A round holds at most this many slices (their stored form takes
// 256 KiB); the threads take them a few at a time, each a few tens of
// microseconds of work.
constexpr std::size_t kRoundSlices = 128;
constexpr std::size_t kSlicesTaken = 4;

struct CompressionPool {
    std::once_flag started;
    std::vector<std::thread> threads;
    std::mutex mutex;  // guards what follows
    std::condition_variable workReady;
    std::condition_variable workDone;
    SliceJob* jobs = nullptr;        // the round under way
    std::uint8_t* stored = nullptr;  // its room, kEbzSliceSize a job
    std::size_t jobCount = 0;
    std::size_t nextJob = 0;   // the first not taken yet
    std::size_t jobsLeft = 0;  // not done yet, taken or not
    bool stopping = false;
    // The writing thread's compressor; one thread writes at a time.
    SliceCompressor writerCompressor;

    ~CompressionPool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        workReady.notify_all();
        for (std::thread& thread : threads) thread.join();
    }
};

CompressionPool& compressionPool() {
    static CompressionPool pool;
    return pool;
}

void compressJob(SliceJob& job, std::uint8_t* stored, SliceCompressor& compressor) {
    job.storedSize = static_cast<std::uint16_t>(storeSlice(compressor, job.plain, stored));
    job.adler = adler32Of(1, job.plain, job.bytesInFile);
}

// Takes and compresses jobs of the round until none is left to take; lock
// is held on entry and on return.
void takeJobs(CompressionPool& pool, std::unique_lock<std::mutex>& lock, SliceCompressor& compressor) {
    while (pool.nextJob < pool.jobCount) {
        const std::size_t first = pool.nextJob;
        const std::size_t last = std::min(first + kSlicesTaken, pool.jobCount);
        pool.nextJob = last;
        SliceJob* jobs = pool.jobs;
        std::uint8_t* stored = pool.stored;
        lock.unlock();
        for (std::size_t k = first; k < last; ++k) compressJob(jobs[k], stored + k * kEbzSliceSize, compressor);
        lock.lock();
        pool.jobsLeft -= last - first;
        if (pool.jobsLeft == 0) pool.workDone.notify_all();
    }
}

void compressRounds(CompressionPool& pool) {
    SliceCompressor compressor;
    std::unique_lock lock(pool.mutex);
    for (;;) {
        pool.workReady.wait(lock, [&pool] { return pool.stopping || pool.nextJob < pool.jobCount; });
        if (pool.stopping) return;
        takeJobs(pool, lock, compressor);
    }
}

// One thread fewer than the processors the process may use: the writing
// thread is the last. Without threads (the system refuses them) it
// compresses alone.
void startPool(CompressionPool& pool) {
    const unsigned processors = platform::usableProcessorCount();
    try {
        for (unsigned k = 1; k < processors; ++k) pool.threads.emplace_back(compressRounds, std::ref(pool));
    } catch (const std::system_error&) {
    }
}

// Compresses the jobs, their stored forms into stored, on the pool and the
// calling thread; returns when all are done. A round of a few slices is
// the calling thread's alone.
void compressRound(SliceJob* jobs, std::size_t count, std::uint8_t* stored) {
    CompressionPool& pool = compressionPool();
    const bool shared = count > kSlicesTaken;
    if (shared) std::call_once(pool.started, startPool, std::ref(pool));
    std::unique_lock lock(pool.mutex);
    pool.jobs = jobs;
    pool.stored = stored;
    pool.jobCount = count;
    pool.nextJob = 0;
    pool.jobsLeft = count;
    if (shared) pool.workReady.notify_all();
    takeJobs(pool, lock, pool.writerCompressor);
    pool.workDone.wait(lock, [&pool] { return pool.jobsLeft == 0; });
    pool.jobCount = pool.nextJob = 0;
}

// ---- The slices ------------------------------------------------------------------------

constexpr std::uint8_t kZeros[kEbzSliceSize] = {};

bool readWork(EbzWriter& writer, std::int64_t at, std::uint8_t* into, std::size_t size) {
    if (!platform::seekFile(writer.work, at)) return false;
    while (size > 0) {
        const std::int64_t got = platform::readFile(writer.work, into, size);
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void addJob(EbzWriter& writer, std::uint64_t slice, const std::uint8_t* plain) {
    writer.slices[slice].state = SliceState::pending;
    writer.round.push_back(SliceJob{slice, plain});
}

// Compresses the round's slices, with the complete ones held, and appends
// them to the work file.
bool flushRound(EbzWriter& writer) {
    for (std::uint64_t slice : writer.completed) addJob(writer, slice, writer.partial[slice].bytes.data());
    writer.completed.clear();
    std::vector<SliceJob>& round = writer.round;
    if (round.empty()) return true;
    // In file order, so that the copy at the end takes long runs.
    std::sort(round.begin(), round.end(), [](const SliceJob& a, const SliceJob& b) { return a.slice < b.slice; });
    for (SliceJob& job : round) {
        job.bytesInFile = static_cast<std::size_t>(
            std::min<std::uint64_t>(kEbzSliceSize, writer.plainLength - job.slice * kEbzSliceSize));
    }
    compressRound(round.data(), round.size(), writer.stored.get());
    platform::WritePiece pieces[kRoundSlices];
    for (std::size_t k = 0; k < round.size(); ++k) {
        pieces[k] = {writer.stored.get() + k * kEbzSliceSize, round[k].storedSize};
    }
    if (!platform::writeFileAt(writer.work, pieces, round.size(), writer.workLength)) return false;
    for (const SliceJob& job : round) {
        SliceRecord& record = writer.slices[job.slice];
        record = SliceRecord{writer.workLength, job.adler, job.storedSize, SliceState::made};
        writer.workLength += job.storedSize;
        writer.partial.erase(job.slice);
    }
    round.clear();
    return true;
}

// The slice as bytes to write into: held already, new (zeros), or a slice
// made before, restored from the work file with every byte counted as
// written. nullptr when the work file cannot give it back.
PartialSlice* partialSlice(EbzWriter& writer, std::uint64_t slice) {
    SliceRecord& record = writer.slices[slice];
    PartialSlice& held = writer.partial[slice];
    if (record.state == SliceState::complete) return &held;
    if (record.state == SliceState::made) {
        std::uint8_t stored[kEbzSliceSize];
        if (!readWork(writer, record.storedAt, stored, record.storedSize) ||
            !restoreSlice(stored, record.storedSize, held.bytes.data(), kEbzSliceSize)) {
            writer.partial.erase(slice);
            return nullptr;
        }
        held.written.set();
    }
    record.state = SliceState::partial;
    return &held;
}

// Takes size bytes at offset into the plain file.
bool writeSpan(EbzWriter& writer, std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    const std::uint64_t end = offset + size;
    writer.plainLength = std::max(writer.plainLength, end);
    for (std::uint64_t at = offset; at < end;) {
        const std::uint64_t slice = at / kEbzSliceSize;
        const auto from = static_cast<std::size_t>(at % kEbzSliceSize);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kEbzSliceSize - from, end - at));
        const std::uint8_t* bytes = data + (at - offset);
        if (slice >= writer.slices.size()) writer.slices.resize(slice + 1);
        // Written again before its round was compressed: the round goes
        // first, and the slice is made anew.
        if (writer.slices[slice].state == SliceState::pending && !flushRound(writer)) return false;
        if (count == kEbzSliceSize && writer.slices[slice].state == SliceState::none) {
            addJob(writer, slice, bytes);
        } else {
            PartialSlice* held = partialSlice(writer, slice);
            if (held == nullptr) return false;
            std::memcpy(held->bytes.data() + from, bytes, count);
            for (std::size_t k = from; k < from + count; ++k) held->written.set(k);
            if (held->written.all() && writer.slices[slice].state != SliceState::complete) {
                writer.slices[slice].state = SliceState::complete;
                writer.completed.push_back(slice);
            }
        }
        if (writer.round.size() + writer.completed.size() >= kRoundSlices && !flushRound(writer)) return false;
        at += count;
    }
    return true;
}

std::uint32_t timeNow() {
    const std::time_t now = std::time(nullptr);
    return now < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(now, UINT32_MAX));
}

// The header and the table, then the slices in file order from the work
// file, runs of slices that follow one another there in one read.
bool writeEbzFile(EbzWriter& writer) {
    const std::uint64_t count = writer.slices.size();
    EbzHeader header;
    header.plainLength = writer.plainLength;
    header.time = writer.time.value_or(timeNow());
    header.adler = 1;
    for (std::uint64_t s = 0; s < count; ++s) {
        const std::uint64_t length = std::min<std::uint64_t>(kEbzSliceSize, writer.plainLength - s * kEbzSliceSize);
        header.adler = combineAdler32(header.adler, writer.slices[s].adler, length);
    }
    const std::size_t width = sliceOffsetWidth(writer.plainLength);
    std::vector<std::uint8_t> table(kEbzHeaderSize + (count + 1) * width);
    const std::array<std::uint8_t, kEbzHeaderSize> head = encodeEbzHeader(header);
    std::copy(head.begin(), head.end(), table.begin());
    std::uint64_t at = firstSliceAt(writer.plainLength, kEbzSliceSize);
    for (std::uint64_t s = 0; s <= count; ++s) {
        putSliceOffset(table.data() + kEbzHeaderSize + s * width, width, at);
        if (s < count) at += writer.slices[s].storedSize;
    }
    if (!platform::writeFile(writer.file, table.data(), table.size())) return false;

    std::uint8_t* buffer = writer.stored.get();
    const std::size_t room = kRoundSlices * kEbzSliceSize;
    for (std::uint64_t s = 0; s < count;) {
        const std::int64_t start = writer.slices[s].storedAt;
        std::size_t run = 0;
        while (s < count && writer.slices[s].storedAt == start + static_cast<std::int64_t>(run) &&
               run + writer.slices[s].storedSize <= room) {
            run += writer.slices[s].storedSize;
            ++s;
        }
        if (!readWork(writer, start, buffer, run) || !platform::writeFile(writer.file, buffer, run)) return false;
    }
    return true;
}

}  // namespace

EbzWriter::~EbzWriter() {
    platform::closeFile(file);
    platform::closeFile(work);
}

bool openEbzWriter(EbzWriter& writer, const std::string& path, std::optional<std::uint32_t> time) {
    writer.path = path;
    writer.workPath = path + kEbzWorkSuffix;
    writer.time = time;
    // The work file is read back: made, then opened for reading and writing.
    platform::FileHandle made;
    if (!platform::openFile(writer.file, path, platform::OpenMode::create) ||
        !platform::openFile(made, writer.workPath, platform::OpenMode::create) || !platform::closeFile(made) ||
        !platform::openFile(writer.work, writer.workPath, platform::OpenMode::update)) {
        return false;
    }
    // Not cleared: only what the slices' compression stores is read.
    writer.stored = std::make_unique_for_overwrite<std::uint8_t[]>(kRoundSlices * kEbzSliceSize);
    return true;
}

bool writeEbz(EbzWriter& writer, const EbzSpan* spans, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        if (!writeSpan(writer, spans[k].offset, static_cast<const std::uint8_t*>(spans[k].data), spans[k].size)) {
            return false;
        }
    }
    return flushRound(writer);
}

bool finishEbz(EbzWriter& writer) {
    if (!flushRound(writer)) return false;
    writer.slices.resize(sliceCountOf(writer.plainLength, kEbzSliceSize));
    for (std::uint64_t s = 0; s < writer.slices.size(); ++s) {
        const SliceState state = writer.slices[s].state;
        if (state == SliceState::none) addJob(writer, s, kZeros);
        if (state == SliceState::partial) addJob(writer, s, writer.partial[s].bytes.data());
        if (writer.round.size() >= kRoundSlices && !flushRound(writer)) return false;
    }
    if (!flushRound(writer) || !writeEbzFile(writer)) return false;
    return platform::closeFile(writer.file) && platform::closeFile(writer.work) &&
           platform::deleteFile(writer.workPath);
}

}  // namespace lexoconv::book
