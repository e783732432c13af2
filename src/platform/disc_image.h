// A disc image as the source: an ISO 9660 image (.iso), a cue sheet with its
// raw image (.cue naming a .bin of MODE1/2352 or MODE1/2048 sectors) or a
// Nero image (.nrg), read in place, without mounting it and without a copy.
//
// holdSourceImage reads the image's directory tree once (libcdio's ISO 9660
// library, which gives the Joliet and Rock Ridge names where the image has
// them) into a table of names and extents, checks the table, and holds it
// for the process. From then on the source calls of platform.h take the
// image like a folder: resolveSourcePath finds a name below it whatever its
// case (a level-1 name with or without its ";1"), giving the path messages
// show, "disc.iso:/KENDATA/VODIRI37.DAT;1"; openFile opens such a path for
// reading, and readFile, seekFile, fileSize and closeFile read the file's
// bytes out of the image with positioned reads of a descriptor of its own.
// So the stages read an image as they read a folder.
//
// The container of the sectors (where sector n's 2048 data bytes lie) is
// read here, not by libcdio's image drivers: a cue sheet's first track and a
// Nero image's first track, each a data track at the start of its file
// (disc_image_posix.cpp says why only there). The Windows build has no libcdio:
// readsDiscImages() is false there and holdSourceImage refuses.
//
// The table of held images changes only before the books of a run, when no
// other thread opens files; afterwards it is only read, so it has no lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lexoconv::platform {

// What a source path names, by its content (its name does not matter). A
// normalised path ("disc.iso/") names what the path without its separator
// names. Anything that is no regular file (a folder, or nothing at all) is
// a folder here: the run looks for dictionaries below it.
enum class SourceKind {
    folder,
    isoImage,   // "CD001" at byte 32769: sector 16 holds a volume descriptor
    cueSheet,   // text with a FILE and a TRACK line
    neroImage,  // "NER5" or "NERO" and the offset of its chunks at its end
    otherFile,  // a regular file of none of these kinds, or one that cannot be read
};
SourceKind sourceKind(std::string_view sourcePath);
// The source path without the separator normalisation appended ("disc.iso/"
// gives "disc.iso"); as it is when it names a folder.
std::string sourceFilePath(std::string_view sourcePath);

// Whether this build reads disc images (not the Windows build).
bool readsDiscImages();

// ---- The container: where the sectors lie ----------------------------------------

inline constexpr std::int64_t kImageSectorSize = 2048;  // the data bytes of a sector
inline constexpr std::int32_t kRawSectorSize = 2352;    // sync 12, header 4, data 2048, EDC/ECC 288
inline constexpr std::int32_t kRawDataOffset = 16;

// Sector n's data: kImageSectorSize bytes at start + n * frameSize + dataOffset of file.
struct DataTrack {
    std::string file;
    std::int64_t start = 0;
    std::int32_t frameSize = 2048;  // 2048, or kRawSectorSize
    std::int32_t dataOffset = 0;    // 0, or kRawDataOffset
};

// A cue sheet's first track, as read from its text: the file it names (as
// written there), its mode ("MODE1/2352") and where INDEX 01 begins, in
// frames of 1/75 s (-1 when the track has none).
struct CueTrack {
    std::string file;
    std::string mode;
    std::int64_t index1 = -1;
};
// False when the text holds no FILE line followed by a TRACK line.
bool readCueSheet(std::string_view text, CueTrack& track);
// A cue sheet is a short text; a longer file is none.
inline constexpr std::int64_t kMaxCueSheetSize = 64 * 1024;

// A Nero image's first track, from the chunks its footer points to: where
// its data sectors begin in the image, their size in bytes and the track's
// mode (0 for MODE1), as the chunk gives them.
struct NeroTrack {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int32_t sectorSize = 0;
    std::int32_t mode = -1;
};
// tail is the end of an image of imageSize bytes, at least its footer and
// the chunks the footer points to. False when the footer or the chunks do
// not describe a first track.
bool readNeroFooter(std::string_view tail, std::int64_t imageSize, NeroTrack& track);
// How much of an image's end readNeroFooter is given: the chunks of a disc's
// few tracks take a few hundred bytes.
inline constexpr std::int64_t kNeroTailSize = 64 * 1024;

// ---- The directory tree ------------------------------------------------------------

// A file or directory of the image, as the disc names it from its root
// ("/KENDATA/VODIRI37.DAT;1"), with its extent.
struct ImageEntry {
    std::string path;
    std::int64_t sector = 0;  // the first sector of its extent
    std::int64_t size = 0;    // in bytes
    bool directory = false;
};

// What is wrong with an image; where names the image, or the image and the
// file inside it ("disc.iso:/KENDATA/VODIRI37.DAT;1"); other is the file
// another one overlaps.
enum class ImageFault {
    none,
    unreadable,        // the image file cannot be opened or read (where: the file)
    noVolume,          // no ISO 9660 volume that the library can read
    unsupportedTrack,  // a first track of another kind than the data tracks read here
    trackFileMissing,  // the cue sheet's track file cannot be opened (other: that file)
    cutShort,          // a file's extent ends past the image's end
    directoryOutside,  // a directory's extent lies past the image's end
    extentsOverlap,    // two extents share sectors (other: the one first met)
    notHere,           // this build reads no disc images (Windows)
};
struct ImageProblem {
    ImageFault fault = ImageFault::none;
    std::string where;
    std::string other;
};

// The entries' extents against the sectors the track holds, in the order of
// the checks: a directory past the end, a file past the end, two extents
// that share a sector (two files of the same extent and size are one file
// under two names, as Rock Ridge links make them; empty files have no
// extent). where and other name the inner paths; fault none when all is well.
ImageProblem checkImageEntries(const std::vector<ImageEntry>& entries, std::int64_t sectorCount);

// The entry of entries whose path is the disc's spelling of relative below
// directory ("/" or "/KENDATA/"): per component the exact name, else the
// same letters in any case, else the same with the disc's ";<version>" (and
// the "." before it of a name without extension) left out. nullptr when a
// component matches nothing.
const ImageEntry* findImageEntry(const std::vector<ImageEntry>& entries, std::string_view relative,
                                 char separator);

// Reads the image at path (as sourceFilePath gives it), checks it and holds
// it. An image already held under path is read anew.
ImageProblem holdSourceImage(const std::string& path);
// Lets every held image go (the tests and the fuzz harness hold many).
void releaseSourceImages();
// The table of the image held under path, in the order of the tree's
// listing; empty when none is held there.
std::vector<ImageEntry> heldImageEntries(const std::string& path);

// ---- Behind platform.h's source calls (platform_posix.cpp) --------------------------

// resolveSourcePath below a held image: base is its path or its path and a
// separator; false when base names no held image.
bool resolveInImage(std::string_view base, std::string_view relative, std::string& resolved);
// Whether path names a file or directory inside a held image.
bool isImagePath(const std::string& path);
// openFile for reading a path inside a held image: false when path is none,
// else opened says whether it opened (file.image set).
bool openImageFile(FileHandle& file, const std::string& path, bool& opened);
std::int64_t readImageFile(FileHandle file, void* buffer, std::size_t size);
bool seekImageFile(FileHandle file, std::int64_t offset);
std::int64_t imageFileSize(FileHandle file);
bool closeImageFile(FileHandle& file);

}  // namespace lexoconv::platform
