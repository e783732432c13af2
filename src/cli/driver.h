// The conversion driver: runs the stages of each book's conversion, or the
// deletion of books, strictly one after another.
#pragma once

namespace lexoconv::cli {

// Parses the arguments and runs the conversion of the books they name (or
// their deletion); returns the process exit code: 0, or the most severe
// code of the books that failed (each failed book is left out, the others
// go in). A failure that concerns the run (the arguments, the volume, the
// commit) ends it through its reporter.
int runConversion(int argc, char** argv);

}  // namespace lexoconv::cli
