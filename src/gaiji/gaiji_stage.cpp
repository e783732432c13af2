// The choice of gaiji stages by dictionary; see gaiji_stage.h.
#include "gaiji/gaiji_stage.h"

#include "gaiji/rendered_gaiji.h"
#include "gaiji/source_gaiji.h"

namespace gaiji {

void makeGaijiFonts(const cli::RunSettings& settings) {
    int number = settings.dictionary != nullptr ? settings.dictionary->number : 0;
    int start = 0;
    int span = 100;
    if (number == 24) {
        bool halfwidth = hasHalfwidthSourceFonts(settings);
        convertChrGaiji(settings, halfwidth);
        if (!halfwidth) return;
        start = 50;
        span = 50;
    } else if (number == 36 || number == 37) {
        copyFullwidthGaiji(settings);
        start = 50;
        span = 50;
    }
    if (settings.gaijiFromTrueType) {
        renderHalfwidthGaiji(settings, start, span);
    } else {
        convertHalfwidthGaiji(settings, start, span);
    }
}

}  // namespace gaiji
