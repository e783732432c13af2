// The last stage of a conversion: the book's gaiji fonts, chosen by the
// dictionary number. Writes the fonts into the book's GAIJI directory; reads
// RunSettings only.
#pragma once

#include <string>

#include "run/settings.h"

namespace gaiji {

// Dictionary 24: the two full-width fonts from the CHR fonts. Dictionaries 36
// and 37: the four full-width fonts copied, then the half-width fonts (progress
// from 50, span 50). All others: the half-width fonts (from 0, span 100). The
// half-width fonts are drawn under -T, else made from the disc's fonts.
void makeGaijiFonts(const run::RunSettings& settings, const std::string& gaijiDir);

}  // namespace gaiji
