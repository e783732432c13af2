// Fuzzes the links (-l) over an arbitrary source body file of dictionary 37:
// the body pass records every entry as a link target and every reference as
// a site with its source bytes, then the link pass writes the position of the
// entry each site's reference text names over its placeholder.
//
// Checked after both passes returned: the body is still well-formed text,
// and every recorded site's end reference holds the position of a converted
// entry's first byte (the one it names, or its own), never the placeholder.
#include <cstring>
#include <filesystem>
#include <set>

#include "body/body_pass.h"
#include "body/links.h"
#include "body/position_map.h"
#include "source/source_record.h"
#include "body_text_check.h"
#include "book/block_file.h"
#include "book/layout.h"
#include "fuzz_support.h"

using namespace lexoconv;

namespace {

body::PositionMap map;
body::LinkTable table;

// The 4 + 2 BCD bytes of a reference end as block and offset.
std::uint32_t bcdValue(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value * 100 + (bytes[i] >> 4) * 10 + (bytes[i] & 0x0F);
    return value;
}

void checkLinks(const std::string& honmonPath, const book::BookLayout& layout) {
    std::string honmon = fuzz::readFile(honmonPath);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(honmon.data());
    const auto bodyStart = static_cast<std::size_t>(layout.bodyStartBlock - 1) * book::kBlockSize;
    std::size_t end = honmon.find_last_not_of('\0');
    if (end == std::string::npos || end < bodyStart + 3) fuzz::finding("the body has no end text");
    std::string fault = fuzz::checkBodyText(bytes + bodyStart + 2, end - 1 - bodyStart - 2);
    if (!fault.empty()) fuzz::finding("linked body: " + fault);

    std::set<std::int64_t> entryStarts;
    for (std::int32_t i = 0; i < map.mappedCount; ++i) entryStarts.insert(map.honmonOffset[i]);
    for (std::int32_t j = 0; j < table.siteCount; ++j) {
        const auto at = static_cast<std::size_t>(table.sites[j].placeholderOffset);
        if (at + 8 > honmon.size() || bytes[at] != 0x1F || bytes[at + 1] != 0x62) {
            fuzz::finding("site " + std::to_string(j) + " has no end reference");
        }
        const std::uint32_t block = bcdValue(bytes + at + 2, 4);
        const std::uint32_t offset = bcdValue(bytes + at + 6, 2);
        const std::int64_t target = (static_cast<std::int64_t>(block) - 1) * book::kBlockSize + offset;
        if (entryStarts.count(target) == 0) {
            fuzz::finding("site " + std::to_string(j) + " leads to no entry (" + std::to_string(block) + ":" +
                          std::to_string(offset) + ")");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = fuzz::freshDir("links");
    static const run::RunSettings settings = fuzz::parseSettings("l", 37, dir, dir);
    const std::string sourcePath = run::sourceDataPath(settings);
    const std::string honmonPath = dir + "HONMON";
    static const bool made = [&] {
        std::filesystem::create_directories(std::filesystem::path(sourcePath).parent_path());
        return true;
    }();
    (void)made;
    fuzz::writeFile(sourcePath, data, size);

    table.targetCount = 0;
    table.poolUsed = 0;
    table.siteCount = 0;
    table.referencesUsed = 0;
    std::memset(table.sites, 0, sizeof table.sites);

    book::BookLayout layout;
    book::computeBookLayout(layout, 1, 1);
    fuzz::Outcome outcome = fuzz::runGuarded([&] {
        book::OutputFile honmon;
        book::createOutput(honmon, book::FileRole::bookBody, honmonPath);
        book::InputFile source;
        book::openInput(source, book::FileRole::sourceBody, sourcePath);
        body::runBodyPass(source, honmon, settings, layout, map, table);
        body::resolveLinks(honmon, table);
        book::closeOutput(honmon);
    });
    if (!outcome.exited) checkLinks(honmonPath, layout);
    return 0;
}
