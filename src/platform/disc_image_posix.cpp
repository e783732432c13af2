// The POSIX side of disc_image.h: reads an image's directory tree with
// libcdio's ISO 9660 library, holds the table of its names and extents, and
// reads the files out of the image with pread on a descriptor of each open
// file's own (the next book's source index is read on a thread of its own).
//
// libcdio parses the volume and its directories, each where it reads them
// right: an .iso, the 2048-byte sectors of a cue sheet's .bin and of a Nero
// image through its ISO 9660 image reader (iso9660_open_ext), the raw
// sectors of a MODE1/2352 .bin through its cue sheet driver (its image
// reader takes a directory of several raw sectors as one piece, and its
// drivers read 2048-byte sectors of a .bin or an .nrg at the wrong place).
// So each data track is read from the start of its file. Where the sectors
// lie is read here (disc_image.cpp) and must agree with what libcdio read:
// the volume descriptor of sector 16 is compared byte for byte. libcdio's
// messages are kept off the console; one of its errors makes the image
// unreadable.
#ifndef _WIN32

#include "platform/disc_image.h"
#include "platform/last_error.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexoconv::platform {

struct ImageFileState {
    std::int64_t firstByte = 0;  // the image file's offset of the file's first sector's frame
    std::int32_t frameSize = 2048;
    std::int32_t dataOffset = 0;
    std::int64_t size = 0;
    std::int64_t position = 0;
};

namespace {

struct HeldImage {
    std::string path;  // as the user named it
    DataTrack track;
    std::vector<ImageEntry> entries;
};
std::vector<HeldImage> heldImages;

// Deep enough for any Rock Ridge tree; a deeper one is a loop.
constexpr int kMaxDirectoryDepth = 64;
// Far more names than a CD-ROM holds: a table past it is no disc's.
constexpr std::size_t kMaxImageEntries = 1 << 20;

// libcdio's messages: its default handler prints warnings on standard
// output and ends the process on an error. Here they are counted.
int libraryErrors = 0;
void countLibraryMessage(cdio_log_level_t level, const char*) {
    if (level == CDIO_LOG_ERROR || level == CDIO_LOG_ASSERT) ++libraryErrors;
}

std::int64_t preadAll(int descriptor, void* buffer, std::size_t size, std::int64_t offset) {
    auto* at = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(descriptor, at + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

int openRead(const std::string& path) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    struct stat info{};
    if (descriptor >= 0 && (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::string readWhole(const std::string& path, std::int64_t from, std::int64_t limit) {
    std::string bytes;
    const int descriptor = openRead(path);
    if (descriptor < 0) return bytes;
    bytes.resize(static_cast<std::size_t>(limit));
    const std::int64_t got = preadAll(descriptor, bytes.data(), bytes.size(), from);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(descriptor);
    return bytes;
}

// The directory of path, with its separator ("" for a name alone).
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The ISO 9660 volume as libcdio reads it: an image reader or a disc driver.
struct Volume {
    iso9660_t* image = nullptr;
    CdIo_t* disc = nullptr;
    Volume() = default;
    Volume(const Volume&) = delete;
    Volume& operator=(const Volume&) = delete;
    ~Volume() {
        if (image != nullptr) iso9660_close(image);
        if (disc != nullptr) cdio_destroy(disc);
    }
    CdioList_t* list(const std::string& directory) const {
        return image != nullptr ? iso9660_ifs_readdir(image, directory.c_str())
                                : iso9660_fs_readdir(disc, directory.c_str());
    }
    bool readDescriptor(iso9660_pvd_t& descriptor) const {
        return image != nullptr ? iso9660_ifs_read_pvd(image, &descriptor) : iso9660_fs_read_pvd(disc, &descriptor);
    }
};

struct ListGuard {
    CdioList_t* list;
    ~ListGuard() {
        if (list != nullptr) iso9660_filelist_free(list);
    }
};

// Where the image's sectors lie, from its kind: the track and the cue sheet
// when there is one (for libcdio's driver); fault none when found.
ImageProblem findDataTrack(const std::string& path, DataTrack& track, std::int64_t& trackBytes) {
    track = {path, 0, static_cast<std::int32_t>(kImageSectorSize), 0};
    trackBytes = -1;  // to the end of the file
    switch (sourceKind(path)) {
        case SourceKind::isoImage: return {};
        case SourceKind::cueSheet: {
            CueTrack cue;
            if (!readCueSheet(readWhole(path, 0, kMaxCueSheetSize), cue)) return {ImageFault::noVolume, path, {}};
            // The data track at the start of its file, as a data disc's copy has it.
            if (cue.index1 != 0) return {ImageFault::unsupportedTrack, path, {}};
            if (cue.mode == "MODE1/2352") {
                track.frameSize = kRawSectorSize;
                track.dataOffset = kRawDataOffset;
            } else if (cue.mode != "MODE1/2048") {
                return {ImageFault::unsupportedTrack, path, {}};
            }
            const std::string named = !cue.file.empty() && cue.file.front() == '/' ? cue.file
                                                                                   : directoryOf(path) + cue.file;
            track.file = resolveSourcePath("", named);
            const int descriptor = openRead(track.file);
            if (descriptor < 0) return {ImageFault::trackFileMissing, path, track.file};
            ::close(descriptor);
            return {};
        }
        case SourceKind::neroImage: {
            const int descriptor = openRead(path);
            struct stat info{};
            if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
                if (descriptor >= 0) ::close(descriptor);
                return {ImageFault::unreadable, path, {}};
            }
            ::close(descriptor);
            const std::int64_t size = info.st_size;
            const std::int64_t from = std::max<std::int64_t>(0, size - kNeroTailSize);
            NeroTrack nero;
            if (!readNeroFooter(readWhole(path, from, size - from), size, nero)) return {ImageFault::noVolume, path, {}};
            // libcdio reads the volume of 2048-byte sectors from the image's
            // start only (its search for a volume further on stops after 16
            // sectors, and its Nero driver takes 16 bytes of each such
            // sector for a header): so not behind the pregap of a DAO image.
            if (nero.sectorSize != kImageSectorSize || nero.mode != 0 || nero.start != 0) {
                return {ImageFault::unsupportedTrack, path, {}};
            }
            trackBytes = nero.length;
            return {};
        }
        case SourceKind::folder:
        case SourceKind::otherFile: break;
    }
    return {ImageFault::noVolume, path, {}};
}

// Opens the volume with libcdio where it reads the track right.
bool openVolume(Volume& volume, const std::string& imagePath, const DataTrack& track) {
    if (track.frameSize == kRawSectorSize) {
        volume.disc = cdio_open_cue(imagePath.c_str());
        return volume.disc != nullptr && iso9660_fs_read_superblock(volume.disc, ISO_EXTENSION_ALL);
    }
    volume.image = iso9660_open_ext(track.file.c_str(), ISO_EXTENSION_ALL);
    return volume.image != nullptr;
}

// The image's sectors as read here, for the checks libcdio's reading needs.
struct Sectors {
    int descriptor = -1;
    const DataTrack* track = nullptr;
    std::int64_t count = 0;
    bool read(std::int64_t sector, char* into) const {
        return sector >= 0 && sector < count &&
               preadAll(descriptor, into, kImageSectorSize, track->start + sector * track->frameSize + track->dataOffset) ==
                   kImageSectorSize;
    }
};

// A directory's records, checked before libcdio lists it: its listing
// through a disc driver copies a name without looking at the record's end.
// ISO 9660 directory record, within one sector:
//   offset  size  meaning
//   0       1     length of the record (0: the rest of the sector is unused)
//   32      1     length of the name
//   33      n     the name, one byte of padding after an even length
//   then          system use entries to the record's end (Rock Ridge): each a
//                 two-letter signature, its length (libcdio stops at one
//                 shorter than 3) and a version
bool wellFormedDirectory(const Sectors& sectors, std::int64_t sector, std::int64_t size) {
    char bytes[kImageSectorSize];
    for (std::int64_t done = 0; done < size; done += kImageSectorSize) {
        if (!sectors.read(sector + done / kImageSectorSize, bytes)) return false;
        const auto* record = reinterpret_cast<const unsigned char*>(bytes);
        for (std::int64_t at = 0; at < kImageSectorSize && record[at] != 0;) {
            const std::int64_t length = record[at];
            if (length < 34 || at + length > kImageSectorSize) return false;
            const std::int64_t nameLength = record[at + 32];
            if (33 + nameLength > length) return false;
            for (std::int64_t use = 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0); use + 3 <= length;) {
                const std::int64_t entry = record[at + use + 2];
                if (entry < 3) break;
                if (use + entry > length) return false;
                use += entry;
            }
            at += length;
        }
    }
    return true;
}

// The root directories of the volume descriptors from sector 16 on (the
// primary one and those of Joliet names), each inside the image and
// well-formed: libcdio lists one of them as the root.
//   volume descriptor  offset  size  meaning
//                      0       1     type: 1 primary, 2 supplementary, 255 the last
//                      1       5     "CD001"
//                      156     34    the root directory's record (extent at 2, size at 10,
//                                    little-endian)
ImageProblem checkRoots(const Sectors& sectors) {
    char bytes[kImageSectorSize];
    for (std::int64_t sector = 16; sector < 16 + 64 && sectors.read(sector, bytes); ++sector) {
        const auto* descriptor = reinterpret_cast<const unsigned char*>(bytes);
        if (std::memcmp(bytes + 1, "CD001", 5) != 0 || descriptor[0] == 255) break;
        if (descriptor[0] != 1 && descriptor[0] != 2) continue;
        auto little = [descriptor](int at) {
            return static_cast<std::int64_t>(descriptor[at] | descriptor[at + 1] << 8 | descriptor[at + 2] << 16 |
                                             static_cast<std::uint32_t>(descriptor[at + 3]) << 24);
        };
        const ImageEntry root{"/", little(156 + 2), little(156 + 10), true};
        if (checkImageEntries({root}, sectors.count).fault != ImageFault::none) return {ImageFault::directoryOutside, "/", {}};
        if (!wellFormedDirectory(sectors, root.sector, root.size)) return {ImageFault::noVolume, "", {}};
    }
    return {};
}

// Reads the tree below the root into entries, each directory's extent
// checked, and its records, before libcdio reads it.
ImageProblem readTree(const Volume& volume, const Sectors& sectors, std::vector<ImageEntry>& entries) {
    const std::int64_t sectorCount = sectors.count;
    if (ImageProblem problem = checkRoots(sectors); problem.fault != ImageFault::none) return problem;
    struct Pending {
        std::string path;  // "/" or "/KENDATA/"
        int depth;
    };
    std::vector<Pending> pending = {{"/", 0}};
    std::set<std::int64_t> directorySectors;
    while (!pending.empty()) {
        const Pending directory = pending.back();
        pending.pop_back();
        const ListGuard listing{volume.list(directory.path)};
        if (listing.list == nullptr) {
            // A root that cannot be listed is no volume; another directory is damage inside it.
            return {ImageFault::noVolume, directory.depth == 0 ? std::string() : directory.path, {}};
        }
        std::set<std::string> names;
        CdioListNode_t* node;
        _CDIO_LIST_FOREACH(node, listing.list) {
            const auto* stat = static_cast<const iso9660_stat_t*>(_cdio_list_node_data(node));
            // The cue sheet driver's listing keeps a record it could not read as nothing.
            if (stat == nullptr) return {ImageFault::noVolume, directory.path, {}};
            const std::string name = stat->filename;
            if (name == "..") continue;
            ImageEntry entry{directory.path + name, stat->lsn, stat->size, stat->type == iso9660_stat_s::_STAT_DIR};
            if (name == ".") {
                // The directory's own extent: the root's is met only here.
                if (directory.depth == 0) {
                    entry.path = "/";
                    if (checkImageEntries({entry}, sectorCount).fault != ImageFault::none) {
                        return {ImageFault::directoryOutside, "/", {}};
                    }
                    directorySectors.insert(entry.sector);
                }
                continue;
            }
            // A name the tree cannot hold is no name of a disc's file; of a
            // name given twice the first counts, as libcdio finds it.
            if (name.empty() || name.find('/') != std::string::npos || !names.insert(name).second) continue;
            if (entries.size() >= kMaxImageEntries) return {ImageFault::noVolume, entry.path, {}};
            if (entry.directory) {
                if (checkImageEntries({entry}, sectorCount).fault != ImageFault::none) {
                    return {ImageFault::directoryOutside, entry.path, {}};
                }
                // A directory met twice (a loop, or two names of one) is a
                // damaged tree: its extent overlaps another's.
                if (!directorySectors.insert(entry.sector).second || directory.depth + 1 > kMaxDirectoryDepth) {
                    return {ImageFault::extentsOverlap, entry.path, {}};
                }
                if (!wellFormedDirectory(sectors, entry.sector, entry.size)) return {ImageFault::noVolume, entry.path, {}};
                pending.push_back({entry.path + "/", directory.depth + 1});
            }
            entries.push_back(std::move(entry));
        }
    }
    return {};
}

// Reads and checks the image at path into image.
ImageProblem readImage(const std::string& path, HeldImage& image) {
    std::int64_t trackBytes = -1;
    if (ImageProblem problem = findDataTrack(path, image.track, trackBytes); problem.fault != ImageFault::none) {
        return problem;
    }
    const DataTrack& track = image.track;
    const int descriptor = openRead(track.file);
    struct stat info{};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) {
        if (descriptor >= 0) ::close(descriptor);
        return {ImageFault::unreadable, track.file, {}};
    }
    // The sectors whose data the file holds whole.
    std::int64_t bytes = static_cast<std::int64_t>(info.st_size) - track.start;
    if (trackBytes >= 0) bytes = std::min(bytes, trackBytes);
    const std::int64_t sectorCount =
        bytes < track.dataOffset + kImageSectorSize ? 0 : (bytes - track.dataOffset - kImageSectorSize) / track.frameSize + 1;
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    const Sectors sectors{descriptor, &track, sectorCount};
    char descriptorSector[kImageSectorSize] = {};
    if (!sectors.read(16, descriptorSector) || std::memcmp(descriptorSector + 1, "CD001", 5) != 0) {
        return {ImageFault::noVolume, path, {}};
    }

    libraryErrors = 0;
    const cdio_log_handler_t previous = cdio_log_set_handler(countLibraryMessage);
    ImageProblem problem;
    {
        Volume volume;
        iso9660_pvd_t read{};
        static_assert(sizeof read == kImageSectorSize);
        if (!openVolume(volume, path, track) || !volume.readDescriptor(read) ||
            std::memcmp(&read, descriptorSector, sizeof read) != 0) {
            problem = {ImageFault::noVolume, path, {}};
        } else {
            problem = readTree(volume, sectors, image.entries);
            if (problem.fault == ImageFault::none) problem = checkImageEntries(image.entries, sectorCount);
            if (problem.fault != ImageFault::none) {
                problem.where = problem.where.empty() ? path : path + ":" + problem.where;
                if (!problem.other.empty()) problem.other = path + ":" + problem.other;
            }
        }
    }
    cdio_log_set_handler(previous);
    if (problem.fault == ImageFault::none && libraryErrors > 0) problem = {ImageFault::noVolume, path, {}};
    return problem;
}

// The held image that path lies in, and the path inside it; nullptr for none.
const HeldImage* imageHolding(std::string_view path, std::string_view& inner) {
    for (const HeldImage& image : heldImages) {
        if (path.size() > image.path.size() && path.compare(0, image.path.size(), image.path) == 0 &&
            path[image.path.size()] == ':') {
            inner = path.substr(image.path.size() + 1);
            return &image;
        }
    }
    return nullptr;
}

ImageFileState& stateOf(FileHandle file) { return *file.image; }

}  // namespace

ImageProblem holdSourceImage(const std::string& path) {
    HeldImage image;
    image.path = path;
    ImageProblem problem = readImage(path, image);
    if (problem.fault != ImageFault::none) return problem;
    std::erase_if(heldImages, [&](const HeldImage& held) { return held.path == path; });
    heldImages.push_back(std::move(image));
    return {};
}

void releaseSourceImages() { heldImages.clear(); }

std::vector<ImageEntry> heldImageEntries(const std::string& path) {
    for (const HeldImage& image : heldImages) {
        if (image.path == path) return image.entries;
    }
    return {};
}

bool resolveInImage(std::string_view base, std::string_view relative, std::string& resolved) {
    std::string_view bare = base;
    if (!bare.empty() && bare.back() == kSeparator) bare.remove_suffix(1);
    for (const HeldImage& image : heldImages) {
        if (bare != image.path) continue;
        const ImageEntry* entry = findImageEntry(image.entries, relative, kSeparator);
        if (entry != nullptr) {
            resolved = image.path + ":" + entry->path;
        } else {
            // Nothing matches: the name as given, so that the open that
            // follows fails with the path the user would expect.
            resolved = image.path + ":/" + std::string(relative);
        }
        return true;
    }
    return false;
}

bool isImagePath(const std::string& path) {
    std::string_view inner;
    const HeldImage* image = imageHolding(path, inner);
    return image != nullptr && findImageEntry(image->entries, inner, '/') != nullptr;
}

bool openImageFile(FileHandle& file, const std::string& path, bool& opened) {
    std::string_view inner;
    const HeldImage* image = imageHolding(path, inner);
    if (image == nullptr) return false;
    opened = false;
    const ImageEntry* entry = findImageEntry(image->entries, inner, '/');
    if (entry == nullptr || entry->directory) return true;
    const int descriptor = openRead(image->track.file);
    if (descriptor < 0) return true;
    const DataTrack& track = image->track;
    file.value = descriptor;
    file.image = new ImageFileState{track.start + entry->sector * track.frameSize, track.frameSize, track.dataOffset,
                                    entry->size, 0};
    opened = true;
    return true;
}

std::int64_t readImageFile(FileHandle file, void* buffer, std::size_t size) {
    ImageFileState& state = stateOf(file);
    if (state.position >= state.size) return 0;
    const std::int64_t wanted = std::min<std::int64_t>(static_cast<std::int64_t>(size), state.size - state.position);
    auto* at = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < wanted) {
        // A piece within one sector, or with 2048-byte frames the rest at once.
        const std::int64_t sector = (state.position + done) / kImageSectorSize;
        const std::int64_t within = (state.position + done) % kImageSectorSize;
        const std::int64_t piece =
            state.frameSize == kImageSectorSize ? wanted - done : std::min(wanted - done, kImageSectorSize - within);
        const std::int64_t got = preadAll(static_cast<int>(file.value), at + done, static_cast<std::size_t>(piece),
                                          state.firstByte + sector * state.frameSize + state.dataOffset + within);
        if (got < 0) {
            recordFailure();
            return -1;
        }
        done += got;
        if (got < piece) break;  // the image is shorter than it was when held
    }
    state.position += done;
    return done;
}

bool seekImageFile(FileHandle file, std::int64_t offset) {
    if (offset < 0) return false;
    stateOf(file).position = offset;
    return true;
}

std::int64_t imageFileSize(FileHandle file) { return stateOf(file).size; }

bool closeImageFile(FileHandle& file) {
    delete file.image;
    file.image = nullptr;
    const int result = ::close(static_cast<int>(file.value));
    file.value = -1;
    return result == 0 || recordFailure();
}

}  // namespace lexoconv::platform
#endif  // !_WIN32
