// The conversion driver: runs the stages of a conversion, or the deletion of
// a book, strictly one after another.
#pragma once

namespace lexoconv::cli {

// Parses the arguments and runs the whole conversion (or deletion); returns
// the process exit code (0, or -1 for a full PositionMap). Every other failure
// ends the process inside the stage that meets it.
int runConversion(int argc, char** argv);

}  // namespace lexoconv::cli