// lexoconv-sample: writes a sample source tree for tests and benchmarks.
//   lexoconv-sample DESCRIPTION SOURCE-DIR
//   lexoconv-sample --generate COUNT SEED DICTIONARY SOURCE-DIR [MIN-SENSES MAX-SENSES REFERENCE-PERCENT]
//   lexoconv-sample --generate-linked COUNT SEED SOURCE-DIR   (dictionary 37, for -l)
// The description format is documented in sample_builder.h.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "sample/sample_builder.h"

using namespace lexoconv;

int main(int argc, char** argv) {
    sample::SampleBook book;
    std::string error;
    std::string sourceDir;
    if ((argc == 6 || argc == 9) && std::string(argv[1]) == "--generate") {
        book.dictionary = std::atoi(argv[4]);
        sample::GenerateOptions options;
        if (argc == 9) {
            options.minSenses = std::atoi(argv[6]);
            options.maxSenses = std::atoi(argv[7]);
            options.referencePercent = std::atoi(argv[8]);
            if (options.minSenses < 1 || options.maxSenses < options.minSenses || options.maxSenses > 100 ||
                options.referencePercent < 0 || options.referencePercent > 100) {
                std::fprintf(stderr, "lexoconv-sample: senses must be 1 <= MIN <= MAX <= 100, references 0..100\n");
                return 2;
            }
        }
        sample::generateEntries(book, std::atoi(argv[2]), static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                                options);
        sourceDir = argv[5];
    } else if (argc == 5 && std::string(argv[1]) == "--generate-linked") {
        book.dictionary = 37;
        std::vector<sample::SampleReference> references = sample::generateLinkedEntries(
            book, std::atoi(argv[2]), static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        std::printf("%zu references\n", references.size());
        sourceDir = argv[4];
    } else if (argc == 3) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "lexoconv-sample: cannot read %s\n", argv[1]);
            return 1;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!sample::parseDescription(text, book, error)) {
            std::fprintf(stderr, "lexoconv-sample: %s: %s\n", argv[1], error.c_str());
            return 1;
        }
        sourceDir = argv[2];
    } else {
        std::fprintf(stderr,
                     "usage: lexoconv-sample DESCRIPTION SOURCE-DIR\n"
                     "       lexoconv-sample --generate COUNT SEED DICTIONARY SOURCE-DIR"
                     " [MIN-SENSES MAX-SENSES REFERENCE-PERCENT]\n"
                     "       lexoconv-sample --generate-linked COUNT SEED SOURCE-DIR\n");
        return 2;
    }
    sample::WrittenTree written;
    if (!sample::writeSampleTree(book, sourceDir, written, error)) {
        std::fprintf(stderr, "lexoconv-sample: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu records\n%s: %d index entries\n", written.bodyPath.c_str(), written.recordOffsets.size(),
                written.indexPath.c_str(), static_cast<int>(written.indexEntryCount));
    return 0;
}
