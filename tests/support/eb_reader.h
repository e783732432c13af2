// A reader of converted volumes through the EB library, the library that
// EPWING viewers build on: opens a volume, lists its books, runs word searches
// and reads headings and texts, all converted to UTF-8. Gaiji, narrow runs and
// references come out as plain markers:
//   <gaiji=hA121> narrow gaiji, <gaiji=zB121> wide gaiji,
//   <narrow> ... </narrow>, <reference> ... </reference=BLOCK:OFFSET>,
//   newline as "\n".
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lexoconv::testsupport {

struct EbPosition {
    int block = 0;
    int offset = 0;
    bool operator==(const EbPosition&) const = default;
};

struct EbHit {
    EbPosition text;
    EbPosition heading;
};

struct EbBookInfo {
    std::string directory;  // as the catalog names it
    std::string title;      // UTF-8
};

struct EbVolumeState;

struct EbVolume {
    std::unique_ptr<EbVolumeState> state;
    std::string error;  // the EB library's message when something failed
    EbVolume();
    ~EbVolume();
    EbVolume(const EbVolume&) = delete;
    EbVolume& operator=(const EbVolume&) = delete;
};

// Binds the volume at path (the directory holding CATALOGS); false with
// volume.error set when the library refuses it.
bool openEbVolume(EbVolume& volume, const std::string& path);
std::vector<EbBookInfo> listEbBooks(EbVolume& volume);
// Selects book number `index` (from 0, catalog order); false when refused.
bool selectEbBook(EbVolume& volume, int index);
// Whether the selected book offers word search.
bool hasWordSearch(EbVolume& volume);
// Word search (keys that begin with the query) for a UTF-8 query, which the
// library folds as viewers do. Returns every hit; sets volume.error when the
// search itself fails.
std::vector<EbHit> searchWord(EbVolume& volume, const std::string& utf8Query);
// The same for the exact-word search: keys equal to the folded query.
std::vector<EbHit> searchExactWord(EbVolume& volume, const std::string& utf8Query);
// The heading (candidate line) and the text at a position, up to maxBytes of
// UTF-8 with the markers above.
std::string readHeading(EbVolume& volume, const EbPosition& position, std::size_t maxBytes = 4096);
std::string readText(EbVolume& volume, const EbPosition& position, std::size_t maxBytes = 16384);

// Every glyph of the selected book's font of that height (16, 24, 30 or 48),
// half-width or full-width, from its first code to its last, each as the
// library draws it; empty when the book has no such font.
std::vector<std::string> readGlyphs(EbVolume& volume, int height, bool wide);

// JIS X 0208 bytes (row byte first) as UTF-8, the way the reader shows them.
std::string jisToUtf8(const std::string& jis);

}  // namespace lexoconv::testsupport