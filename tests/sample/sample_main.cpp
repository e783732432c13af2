// lexoconv-sample: writes a sample source tree for tests and benchmarks.
//   lexoconv-sample DESCRIPTION SOURCE-DIR
//   lexoconv-sample --generate COUNT SEED DICTIONARY SOURCE-DIR [MIN-SENSES MAX-SENSES REFERENCE-PERCENT]
//   lexoconv-sample --generate-linked COUNT SEED SOURCE-DIR   (dictionary 37, for -l)
//   lexoconv-sample --generate-disc COUNT SEED SOURCE-DIR [MIN-SENSES MAX-SENSES REFERENCE-PERCENT]
//                   (every dictionary of the table, COUNT entries each, from SEED + its row)
// The description format is documented in sample_builder.h.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run/settings.h"
#include "sample/sample_builder.h"

using namespace lexoconv;

// Each branch only fills books and sourceDir; the one writeSampleDisc call at the end writes
// whatever was chosen. The exit code is 2 for a wrong command line or wrong options, 1 when
// reading, parsing or writing fails, and 0 otherwise.
int main(int argc, char** argv) {
    std::vector<sample::SampleBook> books(1);
    // The branches for a single dictionary work through this reference. The --generate-disc branch
    // replaces the vector's contents, which ends the reference, so code that runs after the
    // branches has to go through books.
    sample::SampleBook& book = books.front();
    std::string error;
    std::string sourceDir;
    const std::string mode = argc > 1 ? argv[1] : "";
    // The generator's options after the fixed arguments, when given.
    auto generateOptions = [&](int at, sample::GenerateOptions& options) {
        // No options were given, so the defaults of GenerateOptions stay. The callers admit only
        // argc == at or argc == at + 3, which is why argv[at + 2] exists below.
        if (argc == at) return true;
        options.minSenses = std::atoi(argv[at]);
        options.maxSenses = std::atoi(argv[at + 1]);
        options.referencePercent = std::atoi(argv[at + 2]);
        // atoi turns a word that is no number into 0, so such a MIN fails the first test. Equal
        // bounds are allowed: 3 3 asks for exactly three senses.
        if (options.minSenses < 1 || options.maxSenses < options.minSenses || options.maxSenses > 100 ||
            options.referencePercent < 0 || options.referencePercent > 100) {
            std::fprintf(stderr, "lexoconv-sample: senses must be 1 <= MIN <= MAX <= 100, references 0..100\n");
            return false;
        }
        return true;
    };
    // argc counts the program name too: 6 is the mode with its four arguments, 9 the same with the
    // three options.
    if ((argc == 6 || argc == 9) && mode == "--generate") {
        book.dictionary = std::atoi(argv[4]);
        sample::GenerateOptions options;
        if (!generateOptions(6, options)) return 2;
        sample::generateEntries(book, std::atoi(argv[2]), static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                                options);
        sourceDir = argv[5];
    } else if ((argc == 5 || argc == 8) && mode == "--generate-disc") {
        sample::GenerateOptions options;
        if (!generateOptions(5, options)) return 2;
        const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
        books.assign(run::kDictionaryTable.size(), {});
        for (std::size_t row = 0; row < books.size(); ++row) {
            books[row].dictionary = run::kDictionaryTable[row].number;
            // Every book gets its own seed, so that equal counts do not give equal entries: seed 7
            // becomes 7, 8, 9 for the first three rows. The sum is unsigned and wraps past 32
            // bits.
            sample::generateEntries(books[row], std::atoi(argv[2]), seed + static_cast<std::uint32_t>(row), options);
        }
        sourceDir = argv[4];
    } else if (argc == 5 && mode == "--generate-linked") {
        book.dictionary = 37;
        std::vector<sample::SampleReference> references = sample::generateLinkedEntries(
            book, std::atoi(argv[2]), static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));
        std::printf("%zu references\n", references.size());
        sourceDir = argv[4];
    } else if (argc == 3) {
        // With exactly two arguments the first is taken as a file name, whatever it looks like.
        // Binary mode hands the parser the bytes as they are, without any translation of line
        // ends.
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
                     "       lexoconv-sample --generate-linked COUNT SEED SOURCE-DIR\n"
                     "       lexoconv-sample --generate-disc COUNT SEED SOURCE-DIR"
                     " [MIN-SENSES MAX-SENSES REFERENCE-PERCENT]\n");
        return 2;
    }
    std::vector<sample::WrittenTree> written;
    if (!sample::writeSampleDisc(books, sourceDir, written, error)) {
        std::fprintf(stderr, "lexoconv-sample: %s\n", error.c_str());
        return 1;
    }
    for (const sample::WrittenTree& tree : written) {
        std::printf("%s: %zu records\n%s: %d index entries\n", tree.bodyPath.c_str(), tree.recordOffsets.size(),
                    tree.indexPath.c_str(), static_cast<int>(tree.indexEntryCount));
    }
    return 0;
}
