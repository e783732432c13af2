// The .ebz writer and the pool that compresses its slices; see
// ebz_writer.h. Writes the .ebz and its work file, and nothing else.
#include "book/ebz_writer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace lexoconv::book {

namespace {

// ---- The compression pool ------------------------------------------------------------

// A round fills one room; the threads take kSlicesTaken slices at a time
// (some 150 microseconds of work), and a room holds whole such pieces.
constexpr std::size_t kRoundSlices = kRoomSlices;
static_assert(kRoomSlices % kSlicesTaken == 0);
constexpr std::size_t kRoomBytes = kRoomSlices * kEbzSliceSize;
// A body pass's batches and a writer's rounds, table and copy take some 20.
constexpr int kStockedRooms = 24;

// Requests wait in the queue, first come first served; a thread takes jobs
// of the first one by counting, without the mutex, and takes it off the
// queue once every job is taken. A request is done when every job is and
// no thread is at work on it any more: then its owner may use it again.
// A request wakes one sleeping thread; a thread that joins one with more
// work than it takes wakes the next, so that the thread handing work over
// pays for one wake at most.
struct CompressionPool {
    std::once_flag started;
    std::vector<std::thread> threads;
    std::mutex mutex;  // guards the queue, idle, stopping and the requests' joined and queued
    std::condition_variable workReady;
    std::condition_variable workDone;
    std::deque<CompressionRequest*> queue;
    std::size_t idle = 0;  // threads waiting for work
    bool stopping = false;
    std::mutex bankMutex;  // guards the two banks and lent
    std::condition_variable compressorBack;
    std::vector<std::unique_ptr<std::uint8_t[]>> bank;  // the rooms given back
    std::vector<SliceCompressor> compressors;           // the compressors given back
    unsigned lent = 0;                                  // compressors out, kMaxCompressingThreads at most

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

// Compresses jobs [first, last), which share the first one's room: each
// stored slice takes at most kEbzSliceSize, so the slots hold them all one
// after another.
void compressPiece(SliceJob* jobs, std::size_t first, std::size_t last, SliceCompressor& compressor) {
    std::uint8_t* at = jobs[first].slot;
    for (std::size_t k = first; k < last; ++k) {
        SliceJob& job = jobs[k];
        job.storedSize = static_cast<std::uint16_t>(storeSlice(compressor, job.plain, at));
        job.stored = at;
        job.adler = adler32Of(1, job.plain, job.bytesInFile);
        at += job.storedSize;
    }
}

// Takes and compresses pieces of the request until none is left to take.
void takeJobs(CompressionPool& pool, CompressionRequest& request, SliceCompressor& compressor) {
    for (;;) {
        const std::size_t first = request.nextJob.fetch_add(kSlicesTaken);
        if (first >= request.count) return;
        const std::size_t last = std::min(first + kSlicesTaken, request.count);
        compressPiece(request.jobs, first, last, compressor);
        if (request.jobsLeft.fetch_sub(last - first) == last - first) {
            std::lock_guard lock(pool.mutex);
            pool.workDone.notify_all();
        }
    }
}

bool moreWork(const CompressionPool& pool, const CompressionRequest& request) {
    return request.count - std::min(request.count, request.nextJob.load()) > kSlicesTaken || pool.queue.size() > 1;
}

void compressRequests(CompressionPool& pool) {
    std::unique_lock lock(pool.mutex);
    for (;;) {
        ++pool.idle;
        pool.workReady.wait(lock, [&pool] { return pool.stopping || !pool.queue.empty(); });
        --pool.idle;
        if (pool.stopping) return;
        CompressionRequest& request = *pool.queue.front();
        if (request.nextJob >= request.count) {
            pool.queue.pop_front();
            request.queued = false;
            continue;
        }
        ++request.joined;
        if (pool.idle > 0 && moreWork(pool, request)) pool.workReady.notify_one();
        lock.unlock();
        {
            BorrowedCompressor borrowed;
            takeJobs(pool, request, borrowed.compressor);
        }
        lock.lock();
        if (--request.joined == 0) pool.workDone.notify_all();
    }
}

// One thread fewer than the processors the process may use, or than
// kMaxCompressingThreads: the waiting thread is the last. Without threads
// (the system refuses them) it compresses alone.
void startPool(CompressionPool& pool) {
    const unsigned threads = std::min(platform::usableProcessorCount(), kMaxCompressingThreads);
    try {
        for (unsigned k = 1; k < threads; ++k) pool.threads.emplace_back(compressRequests, std::ref(pool));
    } catch (const std::system_error&) {
    }
}

// Queues the request (its jobs and count set).
void submitRequest(CompressionRequest& request) {
    CompressionPool& pool = compressionPool();
    std::call_once(pool.started, startPool, std::ref(pool));
    request.nextJob = 0;
    request.jobsLeft = request.count;
    bool wake = false;
    {
        std::lock_guard lock(pool.mutex);
        pool.queue.push_back(&request);
        request.queued = true;
        wake = pool.idle > 0;
    }
    if (wake) pool.workReady.notify_one();
}

// Takes jobs of the request too, then waits until it is done.
void awaitRequest(CompressionRequest& request) {
    CompressionPool& pool = compressionPool();
    {
        BorrowedCompressor borrowed;
        takeJobs(pool, request, borrowed.compressor);
    }
    std::unique_lock lock(pool.mutex);
    pool.workDone.wait(lock, [&request] { return request.jobsLeft == 0 && request.joined == 0; });
    if (request.queued) {
        std::erase(pool.queue, &request);
        request.queued = false;
    }
}

// ---- The slices ------------------------------------------------------------------------

constexpr std::uint8_t kZeros[kEbzSliceSize] = {};

bool readWork(EbzWriter& writer, std::int64_t at, std::uint8_t* into, std::size_t size) {
    if (!writer.work.isOpen()) {
        std::memcpy(into, writer.held.bytes.get() + at, size);
        return true;
    }
    if (!platform::seekFile(writer.work, at)) return false;
    while (size > 0) {
        const std::int64_t got = platform::readFile(writer.work, into, size);
        if (got <= 0) return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Makes the work file (made, then opened for reading and writing) with
// what was held so far.
bool makeWorkFile(EbzWriter& writer) {
    platform::FileHandle made;
    if (!platform::openFile(made, writer.workPath, platform::OpenMode::create) || !platform::closeFile(made) ||
        !platform::openFile(writer.work, writer.workPath, platform::OpenMode::update) ||
        !platform::writeFileAt(writer.work, writer.held.bytes.get(), static_cast<std::size_t>(writer.workLength),
                               0)) {
        return false;
    }
    writer.held = {};
    return true;
}

// Appends the stored slices of jobs [0, count) to the work file and
// records them, kRoomSlices at a time.
bool storeJobs(EbzWriter& writer, const SliceJob* jobs, std::size_t count) {
    for (std::size_t first = 0; first < count; first += kRoomSlices) {
        const std::size_t taken = std::min(count - first, kRoomSlices);
        platform::WritePiece pieces[kRoomSlices];
        std::int64_t at = writer.workLength;
        for (std::size_t k = 0; k < taken; ++k) {
            const SliceJob& job = jobs[first + k];
            pieces[k] = {job.stored, job.storedSize};
            sliceAt(writer.slices, job.slice) = SliceRecord{at, job.adler, job.storedSize, SliceState::made};
            at += job.storedSize;
        }
        if (!writer.work.isOpen() && at <= static_cast<std::int64_t>(kRoomBytes)) {
            if (!writer.held.bytes) writer.held = takeRoom();
            std::uint8_t* into = writer.held.bytes.get() + writer.workLength;
            for (std::size_t k = 0; k < taken; ++k) {
                std::memcpy(into, pieces[k].data, pieces[k].size);
                into += pieces[k].size;
            }
        } else if ((!writer.work.isOpen() && !makeWorkFile(writer)) ||
                   !platform::writeFileAt(writer.work, pieces, taken, writer.workLength)) {
            return false;
        }
        writer.workLength = at;
    }
    return true;
}

// Adds the slice to the round being filled, its bytes copied.
void addJob(EbzWriter& writer, std::uint64_t slice, const std::uint8_t* plain) {
    SliceRound& round = writer.rounds[writer.filling];
    if (!round.plain.bytes) {
        round.plain = takeRoom();
        round.stored = takeRoom();
    }
    const std::size_t k = round.jobs.size();
    std::uint8_t* copy = round.plain.bytes.get() + k * kEbzSliceSize;
    std::memcpy(copy, plain, kEbzSliceSize);
    round.jobs.push_back(SliceJob{slice, copy, 0, round.stored.bytes.get() + k * kEbzSliceSize});
    sliceAt(writer.slices, slice).state = SliceState::pending;
}

// Waits for the round compressing, if one is, and stores its slices.
bool awaitRound(EbzWriter& writer, SliceRound& round) {
    if (!round.compressing) return true;
    awaitRequest(round.request);
    round.compressing = false;
    const bool stored = storeJobs(writer, round.jobs.data(), round.jobs.size());
    round.jobs.clear();
    return stored;
}

// Closes the round being filled (with the complete slices held) and has it
// compressed on the pool, after the other one is stored; the writing goes
// on with the other.
bool submitRound(EbzWriter& writer) {
    for (std::uint64_t slice : writer.completed) {
        addJob(writer, slice, writer.partial[slice].bytes.data());
        writer.partial.erase(slice);
    }
    writer.completed.clear();
    SliceRound& round = writer.rounds[writer.filling];
    if (round.jobs.empty()) return true;
    if (!awaitRound(writer, writer.rounds[1 - writer.filling])) return false;
    // In file order, so that the copy at the end takes long runs.
    std::vector<SliceJob>& jobs = round.jobs;
    for (SliceJob& job : jobs) {
        job.bytesInFile = static_cast<std::size_t>(
            std::min<std::uint64_t>(kEbzSliceSize, writer.plainLength - job.slice * kEbzSliceSize));
    }
    std::sort(jobs.begin(), jobs.end(), [](const SliceJob& a, const SliceJob& b) { return a.slice < b.slice; });
    // Slot k of the stored room goes to job k of the sorted round: a piece
    // of jobs stores from its first job's slot on, into those of the jobs
    // that follow it.
    for (std::size_t k = 0; k < jobs.size(); ++k) jobs[k].slot = round.stored.bytes.get() + k * kEbzSliceSize;
    round.request.jobs = jobs.data();
    round.request.count = jobs.size();
    writer.filling = 1 - writer.filling;
    // A piece's worth is the writing thread's own: no thread woken for it.
    if (jobs.size() <= kSlicesTaken) {
        round.request.nextJob = 0;
        round.request.jobsLeft = jobs.size();
        round.compressing = true;
        return awaitRound(writer, round);
    }
    submitRequest(round.request);
    round.compressing = true;
    return true;
}

// Every slice written so far made: the rounds compressed and stored.
bool drainRounds(EbzWriter& writer) {
    return submitRound(writer) && awaitRound(writer, writer.rounds[1 - writer.filling]);
}

// The slice as bytes to write into: held already, new (zeros), or a slice
// made before, restored from the work file with every byte counted as
// written. nullptr when the work file cannot give it back.
PartialSlice* partialSlice(EbzWriter& writer, std::uint64_t slice) {
    SliceRecord& record = sliceAt(writer.slices, slice);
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
        if (slice >= writer.slices.count) growSliceTable(writer.slices, slice + 1);
        // Written again before its round was compressed: the rounds go
        // first, and the slice is made anew.
        if (sliceAt(writer.slices, slice).state == SliceState::pending && !drainRounds(writer)) return false;
        if (count == kEbzSliceSize && sliceAt(writer.slices, slice).state == SliceState::none) {
            addJob(writer, slice, bytes);
        } else {
            PartialSlice* held = partialSlice(writer, slice);
            if (held == nullptr) return false;
            std::memcpy(held->bytes.data() + from, bytes, count);
            for (std::size_t k = from; k < from + count; ++k) held->written.set(k);
            if (held->written.all() && sliceAt(writer.slices, slice).state != SliceState::complete) {
                sliceAt(writer.slices, slice).state = SliceState::complete;
                writer.completed.push_back(slice);
            }
        }
        const std::size_t filled = writer.rounds[writer.filling].jobs.size() + writer.completed.size();
        if (filled >= kRoundSlices && !submitRound(writer)) return false;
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
    const std::uint64_t count = writer.slices.count;
    EbzHeader header;
    header.plainLength = writer.plainLength;
    header.time = writer.time.value_or(timeNow());
    header.adler = 1;
    for (std::uint64_t s = 0; s < count; ++s) {
        const std::uint64_t length = std::min<std::uint64_t>(kEbzSliceSize, writer.plainLength - s * kEbzSliceSize);
        header.adler = combineAdler32(header.adler, sliceAt(writer.slices, s).adler, length);
    }
    const std::size_t width = sliceOffsetWidth(writer.plainLength);
    // The header and the table through the room, a room at a time.
    std::uint8_t* buffer = writer.room.bytes.get();
    const std::array<std::uint8_t, kEbzHeaderSize> head = encodeEbzHeader(header);
    std::copy(head.begin(), head.end(), buffer);
    std::size_t used = kEbzHeaderSize;
    std::uint64_t at = firstSliceAt(writer.plainLength, kEbzSliceSize);
    for (std::uint64_t s = 0; s <= count; ++s) {
        if (used + width > kRoomBytes) {
            if (!platform::writeFile(writer.file, buffer, used)) return false;
            used = 0;
        }
        putSliceOffset(buffer + used, width, at);
        used += width;
        if (s < count) at += sliceAt(writer.slices, s).storedSize;
    }
    if (!platform::writeFile(writer.file, buffer, used)) return false;

    for (std::uint64_t s = 0; s < count;) {
        const std::int64_t start = sliceAt(writer.slices, s).storedAt;
        std::size_t run = 0;
        while (s < count && sliceAt(writer.slices, s).storedAt == start + static_cast<std::int64_t>(run) &&
               run + sliceAt(writer.slices, s).storedSize <= kRoomBytes) {
            run += sliceAt(writer.slices, s).storedSize;
            ++s;
        }
        const bool copied = writer.work.isOpen()
                                ? platform::copyFileBytes(writer.work, start, run, writer.file, buffer, kRoomBytes)
                                : platform::writeFile(writer.file, writer.held.bytes.get() + start, run);
        if (!copied) return false;
    }
    return true;
}

// ---- The stream's pieces ----------------------------------------------------------------

// Copies the bytes [from, to) of the pieces (one after another from offset).
void copyFromPieces(std::uint8_t* into, const platform::WritePiece* pieces, std::size_t count, std::uint64_t offset,
                    std::uint64_t from, std::uint64_t to) {
    std::uint64_t pieceAt = offset;
    for (std::size_t k = 0; k < count && from < to; pieceAt += pieces[k++].size) {
        const std::uint64_t pieceEnd = pieceAt + pieces[k].size;
        if (pieceEnd <= from) continue;
        const std::uint64_t end = std::min(pieceEnd, to);
        std::memcpy(into, static_cast<const std::uint8_t*>(pieces[k].data) + (from - pieceAt),
                    static_cast<std::size_t>(end - from));
        into += end - from;
        from = end;
    }
}

// Where the bytes [from, from + size) stand when one piece holds them all,
// else nullptr.
const std::uint8_t* withinPiece(const platform::WritePiece* pieces, std::size_t count, std::uint64_t offset,
                                std::uint64_t from, std::size_t size) {
    std::uint64_t pieceAt = offset;
    for (std::size_t k = 0; k < count; pieceAt += pieces[k++].size) {
        if (from >= pieceAt && from + size <= pieceAt + pieces[k].size) {
            return static_cast<const std::uint8_t*>(pieces[k].data) + (from - pieceAt);
        }
    }
    return nullptr;
}

void addLoose(PreparedSlices& prepared, std::uint64_t at, const platform::WritePiece* pieces, std::size_t count,
              std::uint64_t offset, std::uint64_t end) {
    const std::size_t held = prepared.looseBytes.size();
    prepared.looseBytes.resize(held + static_cast<std::size_t>(end - at));
    copyFromPieces(prepared.looseBytes.data() + held, pieces, count, offset, at, end);
    prepared.loose.push_back({at, nullptr, static_cast<std::size_t>(end - at)});
}

}  // namespace

SliceRecord& sliceAt(SliceTable& table, std::uint64_t slice) {
    constexpr std::uint64_t kPerRoom = kRoomBytes / sizeof(SliceRecord);
    auto* records = reinterpret_cast<SliceRecord*>(table.rooms[slice / kPerRoom].bytes.get());
    return records[slice % kPerRoom];
}

void growSliceTable(SliceTable& table, std::uint64_t count) {
    constexpr std::uint64_t kPerRoom = kRoomBytes / sizeof(SliceRecord);
    while (table.rooms.size() * kPerRoom < count) table.rooms.push_back(takeRoom());
    for (; table.count < count; ++table.count) new (&sliceAt(table, table.count)) SliceRecord{};
}

SliceRoom takeRoom() {
    CompressionPool& pool = compressionPool();
    SliceRoom room;
    {
        std::lock_guard lock(pool.bankMutex);
        if (!pool.bank.empty()) {
            room.bytes = std::move(pool.bank.back());
            pool.bank.pop_back();
        }
    }
    // Not cleared: only what the slices' compression stores is read.
    if (!room.bytes) room.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kRoomBytes);
    return room;
}

// A thread that finds every compressor lent waits for one: a compression
// never waits for anything, so one comes back soon.
BorrowedCompressor::BorrowedCompressor() {
    CompressionPool& pool = compressionPool();
    std::unique_lock lock(pool.bankMutex);
    pool.compressorBack.wait(lock, [&pool] { return pool.lent < kMaxCompressingThreads; });
    ++pool.lent;
    if (pool.compressors.empty()) return;
    compressor = std::move(pool.compressors.back());
    pool.compressors.pop_back();
}

BorrowedCompressor::~BorrowedCompressor() {
    CompressionPool& pool = compressionPool();
    {
        std::lock_guard lock(pool.bankMutex);
        pool.compressors.push_back(std::move(compressor));
        --pool.lent;
    }
    pool.compressorBack.notify_one();
}

SliceRoom& SliceRoom::operator=(SliceRoom&& other) noexcept {
    if (this != &other) {
        SliceRoom given(std::move(*this));
        bytes = std::move(other.bytes);
    }
    return *this;
}

SliceRoom::~SliceRoom() {
    if (!bytes) return;
    CompressionPool& pool = compressionPool();
    std::lock_guard lock(pool.bankMutex);
    pool.bank.push_back(std::move(bytes));
}

EbzWriter::~EbzWriter() {
    for (SliceRound& round : rounds) {
        if (round.compressing) awaitRequest(round.request);
    }
    platform::closeFile(file);
    platform::closeFile(work);
}

namespace {

// The bank's compressors, and rooms enough for a body pass and a writer,
// made at once by the thread that opens the run's first compressed file:
// made by the threads that first needed them, they spread over those
// threads' arenas of the allocator, and the whole disc's peak was some
// 1 MiB higher (medians of nine runs, 16.6 against 15.6 MiB).
void stockBank() {
    static std::once_flag stocked;
    std::call_once(stocked, [] {
        CompressionPool& pool = compressionPool();
        std::vector<SliceRoom> rooms;
        for (int k = 0; k < kStockedRooms; ++k) rooms.push_back(takeRoom());
        std::lock_guard lock(pool.bankMutex);
        while (pool.compressors.size() < kMaxCompressingThreads) {
            SliceCompressor compressor;
            std::uint8_t stored[kEbzSliceSize];
            storeSlice(compressor, kZeros, stored);
            pool.compressors.push_back(std::move(compressor));
        }
        for (SliceRoom& room : rooms) pool.bank.push_back(std::move(room.bytes));
    });
}

}  // namespace

bool openEbzWriter(EbzWriter& writer, const std::string& path, std::optional<std::uint32_t> time) {
    writer.path = path;
    writer.workPath = path + kEbzWorkSuffix;
    writer.time = time;
    stockBank();
    return platform::openFile(writer.file, path, platform::OpenMode::create);
}

bool writeEbz(EbzWriter& writer, const EbzSpan* spans, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        if (!writeSpan(writer, spans[k].offset, static_cast<const std::uint8_t*>(spans[k].data), spans[k].size)) {
            return false;
        }
    }
    return true;
}

bool finishEbz(EbzWriter& writer) {
    if (!drainRounds(writer)) return false;
    growSliceTable(writer.slices, sliceCountOf(writer.plainLength, kEbzSliceSize));
    for (std::uint64_t s = 0; s < writer.slices.count; ++s) {
        const SliceState state = sliceAt(writer.slices, s).state;
        if (state == SliceState::none) addJob(writer, s, kZeros);
        if (state == SliceState::partial) addJob(writer, s, writer.partial[s].bytes.data());
        if (writer.rounds[writer.filling].jobs.size() >= kRoundSlices && !submitRound(writer)) return false;
    }
    writer.partial.clear();
    writer.room = takeRoom();
    if (!drainRounds(writer) || !writeEbzFile(writer)) return false;
    const bool made = writer.work.isOpen();
    return platform::closeFile(writer.file) && platform::closeFile(writer.work) &&
           (!made || platform::deleteFile(writer.workPath));
}

void prepareSlices(PreparedSlices& prepared, SliceStream& stream, std::uint64_t offset,
                   const platform::WritePiece* pieces, std::size_t count) {
    prepared.jobs.clear();
    prepared.loose.clear();
    prepared.looseBytes.clear();
    std::uint64_t end = offset;
    for (std::size_t k = 0; k < count; ++k) end += pieces[k].size;

    // A carry the pieces do not continue is written as it is; so is the
    // start of a stream off a slice boundary, up to the boundary.
    prepared.looseBytes.reserve(2 * kEbzSliceSize);
    if (stream.carrySize > 0 && stream.carryAt + stream.carrySize != offset) {
        const platform::WritePiece carry{stream.carry.data(), stream.carrySize};
        addLoose(prepared, stream.carryAt, &carry, 1, stream.carryAt, stream.carryAt + stream.carrySize);
        stream.carrySize = 0;
    }
    std::uint64_t at = stream.carrySize > 0 ? stream.carryAt : offset;
    if (stream.carrySize == 0 && at % kEbzSliceSize != 0) {
        const std::uint64_t boundary = std::min(end, (at / kEbzSliceSize + 1) * kEbzSliceSize);
        addLoose(prepared, at, pieces, count, offset, boundary);
        at = boundary;
    }
    std::size_t held = 0;
    for (EbzSpan& span : prepared.loose) {
        span.data = prepared.looseBytes.data() + held;
        held += span.size;
    }

    // The slices completed, the first with the carry before the pieces.
    const std::size_t slices = static_cast<std::size_t>((end - at) / kEbzSliceSize);
    while (prepared.rooms.size() * kRoomSlices < slices) prepared.rooms.push_back(takeRoom());
    prepared.joined.resize(std::max(prepared.joined.size(), count * kEbzSliceSize));
    std::size_t joinedCount = 0;
    for (; at + kEbzSliceSize <= end; at += kEbzSliceSize) {
        const std::uint8_t* bytes = withinPiece(pieces, count, offset, at, kEbzSliceSize);
        if (bytes == nullptr) {
            std::uint8_t* into = prepared.joined.data() + joinedCount++ * kEbzSliceSize;
            const std::size_t carried = at < offset ? stream.carrySize : 0;
            std::memcpy(into, stream.carry.data(), carried);
            copyFromPieces(into + carried, pieces, count, offset, at + carried, at + kEbzSliceSize);
            stream.carrySize = 0;
            bytes = into;
        }
        const std::size_t k = prepared.jobs.size();
        std::uint8_t* slot = prepared.rooms[k / kRoomSlices].bytes.get() + k % kRoomSlices * kEbzSliceSize;
        prepared.jobs.push_back(SliceJob{at / kEbzSliceSize, bytes, kEbzSliceSize, slot});
    }

    // What lies past the last boundary waits for the next pieces.
    if (at < end) {
        if (stream.carrySize == 0) stream.carryAt = at;
        const std::size_t carried = stream.carrySize;
        copyFromPieces(stream.carry.data() + carried, pieces, count, offset, std::max(at, offset), end);
        stream.carrySize = carried + static_cast<std::size_t>(end - std::max(at, offset));
    }
}

void compressPrepared(PreparedSlices& prepared, SliceCompressor& compressor) {
    for (std::size_t first = 0; first < prepared.jobs.size(); first += kRoomSlices) {
        compressPiece(prepared.jobs.data(), first, std::min(first + kRoomSlices, prepared.jobs.size()), compressor);
    }
}

bool writeEbzPrepared(EbzWriter& writer, PreparedSlices& prepared) {
    if (!writeEbz(writer, prepared.loose.data(), prepared.loose.size())) return false;
    if (prepared.jobs.empty()) return true;
    const std::uint64_t end = (prepared.jobs.back().slice + 1) * kEbzSliceSize;
    writer.plainLength = std::max(writer.plainLength, end);
    if (writer.slices.count < end / kEbzSliceSize) growSliceTable(writer.slices, end / kEbzSliceSize);
    // Runs of slices not written before go as they are.
    const SliceJob* jobs = prepared.jobs.data();
    const std::size_t count = prepared.jobs.size();
    for (std::size_t first = 0; first < count;) {
        std::size_t last = first;
        while (last < count && sliceAt(writer.slices, jobs[last].slice).state == SliceState::none) ++last;
        if (!storeJobs(writer, jobs + first, last - first)) return false;
        if (last < count && !writeSpan(writer, jobs[last].slice * kEbzSliceSize, jobs[last].plain, kEbzSliceSize)) {
            return false;
        }
        first = last + 1;
    }
    return true;
}

}  // namespace lexoconv::book
