// Cross-reference links: the hooks through which the entry converter records
// link targets (every entry) and link sites (every arrow) under -l.
#pragma once

#include <cstdint>

#include "body/source_record.h"
#include "book/block_file.h"

namespace body {

// Called first thing for every entry under -l, before anything of the entry
// is written: honmon's position is where the entry begins.
void captureLinkTarget(const SourceRecord& record, book::OutputFile& honmon);
// Called at an arrow, right after its begin reference has been written;
// arrowOffset is the source file offset of the arrow's first byte.
void openLinkSite(std::int32_t arrowOffset);
// Called where the pending reference ends, the byte at p of record's text:
// writes the placeholder end reference at honmon's position. The caller
// clears its pending flag.
void closeLinkSite(std::int32_t p, const SourceRecord& record, book::OutputFile& honmon);

}  // namespace body
