// The choice of gaiji stages by dictionary; see gaiji_stage.h.
#include "gaiji/gaiji_stage.h"

#include "gaiji/rendered_gaiji.h"
#include "gaiji/source_gaiji.h"

namespace gaiji {

void makeGaijiFonts(const run::RunSettings& settings, const std::string& gaijiDir) {
    int number = settings.dictionary != nullptr ? settings.dictionary->number : 0;
    if (number == 24) {
        convertChrGaiji(settings, gaijiDir);
        return;
    }
    int start = 0;
    int span = 100;
    if (number == 36 || number == 37) {
        copyFullwidthGaiji(settings, gaijiDir);
        start = 50;
        span = 50;
    }
    if (settings.gaijiFromTrueType) {
        renderHalfwidthGaiji(settings, gaijiDir, start, span);
    } else {
        convertHalfwidthGaiji(settings, gaijiDir, start, span);
    }
}

}  // namespace gaiji
