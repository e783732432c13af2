// Cross-reference links: link targets and sites recorded during the body
// pass. For now only the placeholder end reference is written; the tables of
// targets and sites are not kept yet.
#include "body/links.h"

#include "body/escape.h"

namespace body {

void captureLinkTarget(const SourceRecord&, book::OutputFile&) {}

void openLinkSite(std::int32_t) {}

void closeLinkSite(std::int32_t, const SourceRecord&, book::OutputFile& honmon) {
    // Block 1, offset 0: the link pass overwrites it with the target's position.
    writeReferenceEnd(honmon, 1, 0);
}

}  // namespace body
