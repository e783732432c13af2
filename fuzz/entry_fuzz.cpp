// Fuzzes the entry converter over arbitrary record text under arbitrary
// option sets. The input is a small control header and the text:
//
//   offset  size  meaning
//   0       3     option mask, bit k selects conversionLetters' letter k
//   3       1     dictionary: 16, 37, 24, 36 or 1 (the options that depend on
//                 the dictionary are kept or dropped by the command line)
//   4       2     headwordLength (big-endian, cut to the text)
//   6       2     headingRestLength (the same); the body is the rest
//   8       n     the record text
//
// The converted entry must consist of escape sequences and character codes
// only (checkBodyText), and the letter run must write and log exactly what
// the per-byte path does for the same text.
#include <algorithm>
#include <cstring>
#include <string>

#include "body/entry_converter.h"
#include "source/source_record.h"
#include "body_text_check.h"
#include "book/block_file.h"
#include "fuzz_support.h"

using namespace lexoconv;

namespace {

constexpr std::size_t kControlSize = 8;
constexpr int kDictionaries[] = {16, 37, 24, 36, 1};

source::SourceRecord record;

// The record of the input's text (n bytes) with the lengths of its control
// header, as the record reader leaves it.
void fillRecord(const std::uint8_t* text, std::int32_t n, std::int32_t headword, std::int32_t headingRest) {
    record = source::SourceRecord{};
    record.headwordLength = static_cast<std::int16_t>(std::min<std::int32_t>(headword, INT16_MAX));
    record.headingRestLength = static_cast<std::int16_t>(std::min<std::int32_t>(headingRest, INT16_MAX));
    record.bodyLength = static_cast<std::int16_t>(std::min<std::int32_t>(n - headword - headingRest, INT16_MAX));
    record.textLength = record.headwordLength + record.headingRestLength + record.bodyLength;
    record.textFileOffset = 6;
    std::memcpy(record.recordText, text, static_cast<std::size_t>(record.textLength));
}

// A log's fields, for comparing two logs.
std::string logText(const body::ConversionLog& log) {
    std::string text = log.messages;
    for (const body::ClosedReference& closed : log.references.closed) {
        text += "|" + std::to_string(closed.arrowOffset) + "," + std::to_string(closed.placeholderOffset) + "," +
                std::to_string(closed.referenceLength);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kControlSize || size - kControlSize > static_cast<std::size_t>(source::kMaxRecordText)) return -1;
    const std::uint32_t mask = static_cast<std::uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16));
    const int dictionary = kDictionaries[data[3] % std::size(kDictionaries)];
    const auto n = static_cast<std::int32_t>(size - kControlSize);
    const std::int32_t headword = std::min<std::int32_t>(book::readBE16(data + 4), n);
    const std::int32_t headingRest = std::min<std::int32_t>(book::readBE16(data + 6), n - headword);

    static const std::string dir = fuzz::freshDir("entry");
    run::RunSettings settings = fuzz::parseSettings(fuzz::conversionLetters(mask), dictionary, dir, dir);

    const std::string path = dir + "HONMON";
    body::ConversionLog log;
    body::ConversionLog perByteLog;
    std::string perByte;
    fuzz::Outcome outcome = fuzz::runGuarded([&] {
        fillRecord(data + kControlSize, n, headword, headingRest);
        book::OutputFile honmon;
        book::createOutput(honmon, book::FileRole::bookBody, path);
        body::convertEntry(record, honmon, settings, log, body::LetterPath::run);
        book::closeOutput(honmon);
        // Again from the input: the converter rewrites its text in place.
        fillRecord(data + kControlSize, n, headword, headingRest);
        book::OutputFile memory;
        book::createMemoryOutput(memory);
        body::convertEntry(record, memory, settings, perByteLog, body::LetterPath::perByte);
        platform::WritePiece pieces[2];
        for (std::size_t i = 0, count = book::heldPieces(memory, book::outputTell(memory), pieces); i < count; ++i) {
            perByte.append(static_cast<const char*>(pieces[i].data), pieces[i].size);
        }
    });
    if (!outcome.exited) {
        std::string text = fuzz::readFile(path);
        std::string fault = fuzz::checkBodyText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (!fault.empty()) fuzz::finding("converted entry: " + fault);
        if (text != perByte) fuzz::finding("the letter run wrote other bytes than the per-byte path");
        if (logText(log) != logText(perByteLog)) fuzz::finding("the letter run logged otherwise than the per-byte path");
    }
    return 0;
}
