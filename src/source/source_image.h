// The source path as the run reads it: a folder, or a disc image held for
// the run (platform/disc_image.h), after which the stages read the image's
// files as they read a folder's. Fills the table of held images.
#pragma once

#include <string>

#include "book/reporters.h"

namespace lexoconv::source {

// What names the source in the run's messages: the folder as given, or the
// image file.
struct SourceName {
    book::FileRole role = book::FileRole::sourceDir;
    std::string path;
};

// Holds the image sourceDir names (normalised or not) for the run; a folder
// is left as it is. A file that is no image, an image this build cannot
// read and a damaged image end the run through their reporters, before
// anything else is read or written.
SourceName openSourceTree(const std::string& sourceDir);

}  // namespace lexoconv::source
