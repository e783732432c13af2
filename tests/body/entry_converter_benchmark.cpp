// Throughput of the entry converter: converts a synthetic set of entries
// (English words, Japanese runs, decorations, labels, gaiji) into a
// temporary HONMON many times over and prints megabytes of source per second.
// Run by hand: entry_converter_benchmark [megabytes of source, default 256].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "body/entry_converter.h"
#include "charset/char_map.h"
#include "charset/jis.h"
#include "support/run_binary.h"

namespace {

std::string makeEntryText(std::mt19937& random, int& headingLength) {
    static const char* const words[] = {"the", "house", "of", "dictionary", "word", "to", "run",
                                        "converter", "a", "language", "(fig.)", "e.g.", "-ing"};
    static const unsigned char japanese[] = {0x82, 0xA0, 0x82, 0xA2, 0x8C, 0xEA, 0x8E, 0xAB,
                                             0x81, 0x41, 0x95, 0xB6, 0x81, 0x42};
    std::string text = "\xDC";
    text += words[random() % 13];
    text += "\xDF";
    headingLength = static_cast<int>(text.size());
    text += " \xB1\x82 ";
    int pieces = 20 + static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 8) {
        case 0:
            text += "\xFE";
            for (int k = 0; k < 6; ++k) text.append(reinterpret_cast<const char*>(japanese) + 2 * (random() % 7), 2);
            text += "\xFF\xFF";
            break;
        case 1:
            text += "\xDE";
            text += words[random() % 13];
            text += "\xDF ";
            break;
        case 2:
            text += "-\xFE\x96\xBC\xFF\xFF-";
            break;
        case 3:
            text += "\n";
            break;
        default:
            text += words[random() % 13];
            text += (random() % 5 == 0) ? "; " : " ";
            break;
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    double megabytes = argc > 1 ? std::atof(argv[1]) : 256;
    charset::initFullWidthTable();
    charset::initCharMap();
    cli::RunSettings settings;
    settings.enclosedAsGaiji = true;

    std::mt19937 random(12345);
    std::vector<std::pair<std::string, int>> entries(4000);
    std::size_t setBytes = 0;
    for (auto& [text, heading] : entries) {
        text = makeEntryText(random, heading);
        setBytes += text.size();
    }

    testsupport::TempDir dir;
    book::OutputFile out;
    book::createOutput(out, "HONMON", dir / "HONMON");
    auto record = std::make_unique<body::SourceRecord>();
    std::size_t converted = 0;
    std::size_t target = static_cast<std::size_t>(megabytes * 1e6);
    auto start = std::chrono::steady_clock::now();
    while (converted < target) {
        for (const auto& [text, heading] : entries) {
            std::memcpy(record->recordText, text.data(), text.size());
            std::memset(record->recordText + text.size(), 0, body::kLookAheadSlack + 1);
            record->headwordLength = static_cast<std::int16_t>(heading);
            record->headingRestLength = 0;
            record->bodyLength = static_cast<std::int16_t>(text.size() - heading);
            record->textLength = static_cast<std::int32_t>(text.size());
            body::convertEntry(*record, out, settings);
        }
        converted += setBytes;
        if (book::outputTell(out) > (std::int64_t{1} << 30)) book::outputSeek(out, 0);
    }
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    book::closeOutput(out);
    std::printf("%.1f MB of source in %.3f s: %.1f MB/s\n", converted / 1e6, seconds,
                converted / 1e6 / seconds);
    return 0;
}
