// The last stage of a conversion: the book's gaiji fonts, chosen by the
// dictionary number. Writes the fonts of GAIJI; reads RunSettings only.
#pragma once

#include "cli/settings.h"

namespace gaiji {

// Dictionary 24: the two full-width fonts from the CHR fonts, then, when the
// disc's half-width fonts are there, the half-width fonts (progress 0, 25 and
// from 50, span 50). Dictionaries 36 and 37: the four full-width fonts copied,
// then the half-width fonts (from 50, span 50). All others: the half-width
// fonts (from 0, span 100). The half-width fonts are drawn under -T, else made
// from the disc's fonts.
void makeGaijiFonts(const cli::RunSettings& settings);

}  // namespace gaiji
