// The entry converter: one source entry's markup into EPWING text.
#pragma once

#include <string>

#include "body/link_table.h"
#include "source/source_record.h"
#include "book/block_file.h"
#include "run/settings.h"

namespace body {

// What a conversion leaves besides its text, for the caller to apply in entry
// order: the references it closed (-l) and the console messages it reports.
// The converter touches nothing shared, so entries may be converted at once
// on several threads, each with its own record, output and log.
struct ConversionLog {
    ReferenceLog references;
    std::string messages;  // Shift_JIS system text, appended in order
};

// Writes the whole converted entry at out's current position; under -l the
// entry's link target is the caller's to capture, before. May rewrite bytes
// of record.recordText in place; the caller does not use them after.
void convertEntry(source::SourceRecord& record, book::OutputFile& out, const run::RunSettings& settings,
                  ConversionLog& log);

// One entry converted at honmon's position with its log applied at once:
// under -l the target and the sites go to links; the messages go to the
// console.
void convertEntry(source::SourceRecord& record, book::OutputFile& honmon, const run::RunSettings& settings,
                  LinkTable& links);

}  // namespace body
