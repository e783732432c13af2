// The link table of -l: what the body pass records for the link pass. Every
// converted entry is a link target (its headword key and where its text
// begins in HONMON), every "⇒" reference a link site (where its placeholder
// end reference went, and the source bytes of its reference). The entry
// converter notes its references in a ReferenceLog; the body pass applies
// each entry's target and sites to the table in entry order. The link pass
// (links.h) reads the table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "book/block_file.h"
#include "source/source_record.h"

namespace lexoconv::body {

inline constexpr std::int32_t kLinkTargetCapacity = 36000;  // at most 35,999 are held
inline constexpr std::int32_t kStringPoolSize = 850000;     // bytes of headword keys
inline constexpr std::int32_t kLinkSiteCapacity = 4000;     // later references are not recorded
// The most source bytes a site's 8-bit length takes from its arrow.
inline constexpr std::int32_t kMaxReferenceBytes = 255;
// Reference ends are written as block 1, offset 0 until the link pass.
inline constexpr std::uint32_t kPlaceholderBlock = 1;

// Target i is the i-th converted entry, the same entry as PositionMap entry i.
struct LinkTarget {
    std::int32_t keyOffset = 0;     // headwordKey: a zero-terminated string at stringPool[keyOffset]
    std::int32_t honmonOffset = 0;  // where the entry's converted text begins
};

struct LinkSite {
    std::int32_t arrowOffset = 0;        // source file offset of the arrow's first byte
    std::int32_t placeholderOffset = 0;  // HONMON offset of the 8-byte placeholder end reference
    std::int32_t entryOffset = 0;        // HONMON offset where the entry that holds it begins
    // Source bytes from the arrow up to, not including, the byte that ended
    // the reference, modulo 256.
    std::uint8_t referenceLength = 0;
    // Those bytes as the source holds them (the converter rewrites its copy
    // of the text): referenceCount of them at referencePool[referenceAt].
    std::uint8_t referenceCount = 0;
    std::int32_t referenceAt = 0;
};

// Filled during the body pass, sorted and read by the link pass.
struct LinkTable {
    LinkTarget targets[kLinkTargetCapacity] = {};
    std::uint8_t stringPool[kStringPoolSize] = {};
    LinkSite sites[kLinkSiteCapacity] = {};
    std::uint8_t referencePool[kLinkSiteCapacity * kMaxReferenceBytes] = {};
    std::int32_t targetCount = 0;     // targets captured; equals the PositionMap's mappedCount
    std::int32_t poolUsed = 0;        // where the next target's key starts
    std::int32_t siteCount = 0;       // sites recorded, 0 to kLinkSiteCapacity
    std::int32_t referencesUsed = 0;  // where the next site's reference bytes go
};

// Empties the table for the next book (the counts only: what lies beyond
// them is never read, and its pages stay untouched).
void clearLinkTable(LinkTable& table);

// ---- Body pass hooks ----------------------------------------------------------

// A reference the converter closed, its placeholder at an offset of the
// converter's own output.
struct ClosedReference {
    std::int32_t arrowOffset = 0;
    std::int64_t placeholderOffset = 0;
    std::uint8_t referenceLength = 0;  // as in LinkSite
};

struct ReferenceLog {
    std::int32_t openArrowOffset = 0;  // the last arrow's source offset
    std::vector<ClosedReference> closed;
};

// Records entry i as a link target, before anything of the entry is written:
// the headword key (headwordLength bytes of text from index 1, from index 2
// when index 1 is 0xFE; a zero or the text's end ends it early, the rest is
// zero-filled; one zero follows) and the HONMON offset where the entry
// begins. The text is textLength bytes; nothing past them is read. Ends the
// run with exit 1 when the pool cannot hold the key ("\n内部エラー: リンク先文字列バッファのサイズが
// 足りません\n"), when this is the 36,000th entry ("\n内部エラー: リンク先情報
// バッファのサイズが足りません\n") or when the offset is beyond 2^31 - 1.
void captureLinkTarget(LinkTable& table, const std::uint8_t* text, std::int32_t textLength,
                       std::int32_t headwordLength, std::int64_t honmonOffset);
// The same for the record about to be written at honmon's position.
void captureLinkTarget(LinkTable& table, const source::SourceRecord& record, book::OutputFile& honmon);

// The key as captureLinkTarget stores it (headwordLength bytes, at least 0,
// then a zero), written at to.
void writeLinkKey(std::uint8_t* to, const std::uint8_t* text, std::int32_t textLength, std::int32_t headwordLength);
// For an entry converted apart from the table: appends its key to keys, or
// returns false (keys unchanged) when keys would pass kStringPoolSize bytes.
// Such a key would not fit the pool either, so the capture ends the run
// before it would need it.
bool appendLinkKey(std::vector<std::uint8_t>& keys, const std::uint8_t* text, std::int32_t textLength,
                   std::int32_t headwordLength);
// captureLinkTarget with the key already made by appendLinkKey.
void captureLinkTargetKey(LinkTable& table, const std::uint8_t* key, std::int32_t headwordLength,
                          std::int64_t honmonOffset);

// Called at an arrow, right after its begin reference has been written;
// arrowOffset is the source file offset of the arrow's first byte. An arrow
// whose reference never closed is forgotten.
void openLinkSite(ReferenceLog& log, std::int32_t arrowOffset);

// Called where the pending reference ends, the byte at p of record's text:
// writes the placeholder end reference 1F 62 00 00 00 01 00 00 at out's
// position and logs it with the last arrow. The caller clears its pending flag.
void closeLinkSite(ReferenceLog& log, std::int32_t p, const source::SourceRecord& record, book::OutputFile& out);

// Source bytes at hand: size of them from the source file's offset fileOffset.
struct SourceBytes {
    const std::uint8_t* data = nullptr;
    std::int64_t fileOffset = 0;
    std::size_t size = 0;
};

// Adds the logged references to the table's sites while fewer than 4,000 are
// recorded (later ones keep their placeholder); outputBase is the HONMON
// offset of the converter's output offset 0, entryOffset the HONMON offset of
// the entry that holds the references (one entry's). Each site keeps its reference's
// bytes from source, which holds the text of the records that closed them
// (only what it holds is kept). Ends the run with exit 1 when a placeholder
// lies beyond 2^31 - 1.
void recordLinkSites(LinkTable& table, const ClosedReference* closed, std::size_t count, std::int64_t outputBase,
                     std::int64_t entryOffset, const SourceBytes& source);

}  // namespace lexoconv::body