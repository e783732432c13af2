// The choice of gaiji stages by dictionary; see gaiji_stage.h.
#include "gaiji/gaiji_stage.h"

#include "gaiji/rendered_gaiji.h"
#include "gaiji/source_gaiji.h"

namespace lexoconv::gaiji {

// The counts are full-width, then half-width. The driver enters them in the catalog before any
// font is made and later hands the same value to makeGaijiFonts, so both must agree on what the
// book holds. Without a dictionary the number is 0, which takes the last case.
run::GaijiFonts bookGaijiFonts(const run::RunSettings& settings) {
    const int number = settings.dictionary != nullptr ? settings.dictionary->number : 0;
    if (number == run::kCharacterFontDictionary) return {2, hasHalfwidthSourceFonts(settings) ? 4 : 0};
    if (number == 36 || number == 37) return {4, 4};
    return {0, 4};
}

void makeGaijiFonts(const run::RunSettings& settings, const run::GaijiFonts& fonts, const std::string& gaijiDir) {
    const int number = settings.dictionary != nullptr ? settings.dictionary->number : 0;
    const bool halfwidth = fonts.halfWidth > 0;
    if (number == run::kCharacterFontDictionary) {
        convertChrGaiji(settings, gaijiDir, halfwidth);
    } else if (fonts.fullWidth > 0) {
        copyFullwidthGaiji(settings, gaijiDir);
    }
    // Stands before the -T choice, so a book counted without half-width fonts gets none, drawn or
    // converted.
    if (!halfwidth) return;
    const int start = fonts.fullWidth > 0 ? 50 : 0;
    const int span = 100 - start;
    if (settings.gaijiFromTrueType) {
        renderHalfwidthGaiji(settings, gaijiDir, start, span);
    } else {
        convertHalfwidthGaiji(settings, gaijiDir, start, span);
    }
}

}  // namespace lexoconv::gaiji
