// The entry converter: one source entry's markup into EPWING text.
#pragma once

#include "body/source_record.h"
#include "book/block_file.h"
#include "cli/settings.h"

namespace body {

// Writes the whole converted entry at honmon's current position. May rewrite
// bytes of record.recordText in place; the caller does not use them after.
void convertEntry(SourceRecord& record, book::OutputFile& honmon, const cli::RunSettings& settings);

}  // namespace body
