// Helpers for tests that read books back with the EB library: a minimal
// CATALOGS naming one book, and the UTF-8 forms of what the reader returns
// for the full-width JIS text the converter writes.
#pragma once

#include <cstdint>
#include <string>

namespace lexoconv::testsupport {

// Writes destDir/CATALOGS holding one book: type, directory name (8 ASCII
// bytes) and an ASCII title, index table in HONMON block 1, no gaiji fonts.
void writeSingleBookCatalog(const std::string& destDir, std::uint8_t bookType, const std::string& directory,
                            const std::string& asciiTitle);

// The full-width UTF-8 form of printable ASCII (space as U+3000), as the EB
// library returns the JIS codes that stand for it.
std::string fullWidth(const std::string& ascii);

// The JIS X 0208 bytes of printable ASCII in full width (row byte first).
std::string fullWidthJis(const std::string& ascii);

}  // namespace lexoconv::testsupport