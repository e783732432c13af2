// The entry converter: one source entry's markup into EPWING text.
#pragma once

#include <cstdint>

#include "body/conversion_log.h"
#include "source/source_record.h"
#include "book/block_file.h"
#include "run/settings.h"

namespace lexoconv::body {

// How the converter takes an ASCII letter or digit in single-byte text: by
// the letter run (letter_run.h), which converts the word and the text after
// it in one go, or as one character of convertSingleByte, as every other
// byte is taken. The two write the same bytes and log the same; the run is
// the faster, the per-byte path the plain reading of the rules that the
// tests and the entry fuzz target hold the run to.
enum class LetterPath : std::uint8_t { run, perByte };

// Writes the whole converted entry at out's current position; under -l the
// entry's link target is the caller's to capture, before, and the closed
// references are logged for it. May rewrite bytes of record.recordText in
// place; the caller does not use them after.
void convertEntry(source::SourceRecord& record, book::OutputFile& out, const run::RunSettings& settings,
                  ConversionLog& log, LetterPath letters);

}  // namespace lexoconv::body