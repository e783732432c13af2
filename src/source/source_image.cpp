// Opens the source path as a folder or a disc image; see source_image.h.
#include "source/source_image.h"

#include "platform/disc_image.h"
#include "platform/platform.h"

namespace lexoconv::source {

SourceName openSourceTree(const std::string& sourceDir) {
    const platform::SourceKind kind = platform::sourceKind(sourceDir);
    // A folder keeps the path as given, and nothing is held for it.
    if (kind == platform::SourceKind::folder) return {book::FileRole::sourceDir, sourceDir};
    const std::string path = platform::sourceFilePath(sourceDir);
    if (kind == platform::SourceKind::otherFile) {
        platform::FileHandle file;
        // The file is opened only to tell two failures apart: one that cannot be opened gets the
        // open error, one that can is reported as no disc image.
        if (!platform::openFile(file, path, platform::OpenMode::read)) book::reportOpenError(book::FileRole::sourceImage, path);
        platform::closeFile(file);
        book::reportNotDiscImage(path);
    }
    // Asked before the image is touched, so a build without image reading never tries to hold one.
    if (!platform::readsDiscImages()) book::reportImageNeedsDrive(path);

    const platform::ImageProblem problem = platform::holdSourceImage(path);
    // The reporters end the run, so their cases need no break; only none goes on to the return. A
    // new fault needs its own reporter here, or it would pass as success.
    switch (problem.fault) {
        case platform::ImageFault::none: break;
        case platform::ImageFault::unreadable: book::reportReadError(book::FileRole::sourceImage, problem.where);
        case platform::ImageFault::noVolume: book::reportDamagedImage(problem.where);
        case platform::ImageFault::unsupportedTrack: book::reportUnsupportedTrack(problem.where);
        case platform::ImageFault::trackFileMissing: book::reportMissingTrackFile(problem.where, problem.other);
        case platform::ImageFault::cutShort: book::reportCutShort(book::FileRole::sourceImage, problem.where);
        case platform::ImageFault::directoryOutside: book::reportImageDirectoryOutside(problem.where);
        case platform::ImageFault::extentsOverlap:
            book::reportOverlappingExtents(problem.where, problem.other);
        case platform::ImageFault::notHere: book::reportImageNeedsDrive(problem.where);
    }
    // The name is the image file's path from sourceFilePath, not sourceDir, which may carry the
    // final separator of a normalised directory.
    return {book::FileRole::sourceImage, path};
}

}  // namespace lexoconv::source
