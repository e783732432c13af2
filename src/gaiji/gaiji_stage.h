// The last stage of a conversion: the book's gaiji fonts, chosen by the
// dictionary number. Writes the fonts into the book's GAIJI directory; reads
// RunSettings only.
#pragma once

#include <string>

#include "run/settings.h"

namespace lexoconv::gaiji {

// The gaiji fonts of settings' book: dictionary 24 the two full-width fonts
// made from the CHR fonts, and the four half-width fonts when the disc's
// half-width fonts are there; dictionaries 36 and 37 four of each; all
// others the four half-width fonts.
run::GaijiFonts bookGaijiFonts(const run::RunSettings& settings);

// Writes the fonts into gaijiDir. The full-width fonts first: dictionary
// 24's from the CHR fonts (progress 0, and 25 or 50), 36's and 37's copied
// (0, 12, 25, 37). Then the half-width fonts, from 50 with span 50 after
// full-width ones, else from 0 with span 100; drawn under -T, else made
// from the disc's fonts.
void makeGaijiFonts(const run::RunSettings& settings, const run::GaijiFonts& fonts, const std::string& gaijiDir);

}  // namespace lexoconv::gaiji