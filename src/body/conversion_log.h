// What a conversion of one entry leaves besides its text, for the caller to
// apply in entry order: the references it closed (-l) and the console
// messages it reports.
#pragma once

#include <string>

#include "body/link_table.h"

namespace lexoconv::body {

// The converter touches nothing shared, so entries may be converted at once
// on several threads, each with its own record, output and log.
struct ConversionLog {
    ReferenceLog references;
    std::string messages;  // Shift_JIS system text, appended in order
};

}  // namespace lexoconv::body