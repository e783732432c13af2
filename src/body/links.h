// The link pass of -l: once the body pass has filled the LinkTable, sorts
// its targets, finds the entry each site's reference text names among them,
// and writes that entry's position over the site's placeholder in HONMON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "body/escape.h"
#include "body/link_table.h"
#include "book/block_file.h"
#include "book/layout.h"

namespace lexoconv::body {

// Orders targets[0 .. targetCount - 1] by key: unsigned bytes, the first
// difference decides, a string that begins a longer one comes first.
void sortLinkTargets(LinkTable& table);

// The reference text of a site from its reference bytes
// (bytes[0 .. count - 1], arrow first): what follows the two arrow bytes and
// any 0xFF bytes after them, up to a zero byte or the end of what was read.
// Returns false when the bytes hold nothing after the arrow (a length
// whose low 8 bits are below 2): such a reference names no entry.
bool referenceText(const std::uint8_t* bytes, std::size_t count, const std::uint8_t*& key, std::size_t& keyLength);

// Binary search of the sorted targets for the key (keyLength bytes, no zero
// among them). A target equals the key when its string begins with the key.
// Probes index r / 2 of the remaining range of r targets; a lower key keeps
// the targets before the probe, a higher one those after it. Returns the
// target's index in the sorted table, or -1.
std::int32_t findLinkTarget(const LinkTable& table, const std::uint8_t* key, std::size_t keyLength);

// The first 8 bytes of each target's key (zeros after its end) as one
// big-endian number, in table order: made once the targets are sorted.
std::vector<std::uint64_t> targetPrefixes(const LinkTable& table);
// The same search and answer as above with the prefixes at hand: most probes
// are decided by a number instead of by the key in the string pool.
std::int32_t findLinkTarget(const LinkTable& table, const std::vector<std::uint64_t>& prefixes,
                            const std::uint8_t* key, std::size_t keyLength);

// The link pass's first steps, sorting the table's targets and finding each
// site's target, on a thread of its own: begun once the body pass is over,
// it runs while the index is finished, and the link pass over the same table
// takes its result. The scope that begins it owns it: however the book
// ends, its thread is joined when the record goes (and the table, which
// the thread reads, must outlive it).
struct LinkSortAhead {
    std::thread thread;
    LinkTable* table = nullptr;  // set while its result waits to be taken
    std::vector<ReferenceEnd> ends;

    LinkSortAhead() = default;
    LinkSortAhead(const LinkSortAhead&) = delete;
    LinkSortAhead& operator=(const LinkSortAhead&) = delete;
    ~LinkSortAhead();
};

// Begins the sort of the table into ahead; when the system refuses the
// thread, nothing is begun and the link pass sorts for itself.
void startSortingLinkTargets(LinkSortAhead& ahead, LinkTable& table);

// The link pass: sorts the targets and writes over each recorded site's
// placeholder the position of the entry its reference text names, or the
// position of the entry that holds the site when it names none (a click stays
// where it is), all placeholders at once (book::patchOutput). Shows
// "リンクを更新中... " and the closing line with the site count; a failed
// write of the placeholders ends the run after the progress lines. honmon
// stays open; only the placeholders change. Takes the result of the sort
// ahead when one was begun for the table.
void resolveLinks(book::OutputFile& honmon, LinkTable& table, LinkSortAhead* ahead = nullptr);

}  // namespace lexoconv::body