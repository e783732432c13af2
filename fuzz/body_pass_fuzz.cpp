// Fuzzes the body pass over an arbitrary source body file (vodiri37.dat,
// without -l; link_fuzz runs the same with the links). After a pass that
// returned:
// HONMON ends at the body's last block, the body begins with begin text and
// is well-formed converted text up to its end text, and the PositionMap is
// ascending in both columns.
#include "body/body_pass.h"
#include "body/position_map.h"
#include "source/source_record.h"
#include "body_text_check.h"
#include "book/block_file.h"
#include "book/layout.h"
#include "fuzz_support.h"

using namespace lexoconv;

namespace {

body::PositionMap map;
body::LinkTable links;  // untouched without -l

void checkPass(const std::string& honmonPath, const book::BookLayout& layout) {
    std::string honmon = fuzz::readFile(honmonPath);
    const auto bodyStart = static_cast<std::size_t>(layout.bodyStartBlock - 1) * book::kBlockSize;
    const auto bodyEnd = bodyStart + static_cast<std::size_t>(layout.bodyBlockCount) * book::kBlockSize;
    if (layout.bodyBlockCount < 1 || honmon.size() != bodyEnd) fuzz::finding("HONMON does not end with the body");
    if (honmon.compare(bodyStart, 2, "\x1F\x02") != 0) fuzz::finding("the body does not begin with begin text");
    std::size_t end = honmon.find_last_not_of('\0');
    if (end == std::string::npos || end < bodyStart + 3 || honmon.compare(end - 1, 2, "\x1F\x03") != 0) {
        fuzz::finding("the body does not end with end text");
    }
    const auto* text = reinterpret_cast<const std::uint8_t*>(honmon.data());
    std::string fault = fuzz::checkBodyText(text + bodyStart + 2, end - 1 - bodyStart - 2);
    if (!fault.empty()) fuzz::finding("converted body: " + fault);
    for (std::int32_t i = 1; i < map.mappedCount; ++i) {
        if (map.recordOffset[i] <= map.recordOffset[i - 1] || map.honmonOffset[i] < map.honmonOffset[i - 1]) {
            fuzz::finding("PositionMap not ascending at " + std::to_string(i));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = fuzz::freshDir("body");
    static const run::RunSettings settings = fuzz::parseSettings("", 37, dir, dir);
    const std::string sourcePath = dir + "vodiri37.dat";
    const std::string honmonPath = dir + "HONMON";
    fuzz::writeFile(sourcePath, data, size);

    book::BookLayout layout;
    book::computeBookLayout(layout, 1, 1);
    fuzz::Outcome outcome = fuzz::runGuarded([&] {
        book::OutputFile honmon;
        book::createOutput(honmon, book::FileRole::bookBody, honmonPath);
        book::InputFile source;
        book::openInput(source, book::FileRole::sourceBody, sourcePath);
        body::runBodyPass(source, honmon, settings, layout, map, links);
        book::closeOutput(honmon);
    });
    if (!outcome.exited) checkPass(honmonPath, layout);
    return 0;
}
