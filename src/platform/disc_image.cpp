// What a source path names, the containers' tables of contents (cue sheet,
// Nero footer), the checks of an image's extents and the case-insensitive
// look-up in its tree: the parts of disc_image.h that need no library and
// are the same on both platforms. Reads only the file it is asked about.
#include "platform/disc_image.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lexoconv::platform {

namespace {

// "CD001" of the volume descriptor in sector 16, after its type byte.
constexpr std::int64_t kVolumeIdOffset = 16 * kImageSectorSize + 1;
constexpr std::string_view kVolumeId = "CD001";

bool isSeparator(char c) { return c == '/' || c == kSeparator; }

// Reads up to size bytes at offset; fewer at the end of the file.
std::string readAt(FileHandle file, std::int64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    if (!seekFile(file, offset)) return {};
    const std::int64_t got = readFile(file, bytes.data(), size);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

// Text as a cue sheet is written: no control bytes but tab and line ends
// (names in a local encoding are bytes from 0x80 on).
bool isText(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || byte == '\t' || byte == '\r' || byte == '\n';
    });
}

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < width; ++k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// The next word of a cue sheet's line, a quoted one without its quotes.
std::string_view nextWord(std::string_view& line) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) return {};
    std::size_t end = 0;
    std::string_view word;
    if (line.front() == '"') {
        end = line.find('"', 1);
        if (end == std::string_view::npos) end = line.size();
        word = line.substr(1, end - 1);
        line.remove_prefix(std::min(end + 1, line.size()));
        return word;
    }
    end = std::min(line.find_first_of(" \t"), line.size());
    word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
}

// "mm:ss:ff" in frames of 1/75 s; -1 for anything else.
std::int64_t cueTime(std::string_view text) {
    std::int64_t parts[3] = {};
    int part = 0;
    for (char c : text) {
        if (c == ':' && part < 2) {
            ++part;
        } else if (c >= '0' && c <= '9' && parts[part] < 100000) {
            parts[part] = parts[part] * 10 + (c - '0');
        } else {
            return -1;
        }
    }
    return part == 2 ? (parts[0] * 60 + parts[1]) * 75 + parts[2] : -1;
}

// A Nero image's chunks, from the footer's offset to the footer: each a
// four-letter id, a 32-bit big-endian length and that many bytes. The first
// track of a DAO image is described by DAOX (64-bit offsets) or DAOI (32),
// of a TAO image by ETN2 or ETNF.
//   DAOX/DAOI  offset  size  meaning
//              0       22    the disc: chunk size, catalog number, first and last track
//              22      12    first track: ISRC
//              34      2     sector size in the image
//              36      1     mode (0: MODE1)
//              40      8/4   index 0 (the pregap), byte offset in the image
//              48/44   8/4   index 1 (the track's data)
//              56/48   8/4   the track's end
//   ETN2/ETNF  0       8/4   byte offset in the image
//              8/4     8/4   length in bytes
//              16/8    4     mode (0: MODE1 of 2048-byte sectors)
constexpr std::size_t kDaoDiscSize = 22;
constexpr std::size_t kDaoSectorSizeOffset = kDaoDiscSize + 12;
constexpr std::size_t kDaoModeOffset = kDaoDiscSize + 14;
constexpr std::size_t kDaoIndexesOffset = kDaoDiscSize + 18;

bool readNeroChunk(std::string_view id, std::string_view data, bool wide, NeroTrack& track) {
    const std::size_t width = wide ? 8 : 4;
    if (id == (wide ? "DAOX" : "DAOI")) {
        if (data.size() < kDaoIndexesOffset + 3 * width) return false;
        track.sectorSize = static_cast<std::int32_t>(bigEndian(data, kDaoSectorSizeOffset, 2));
        track.mode = static_cast<unsigned char>(data[kDaoModeOffset]);
        const std::uint64_t index1 = bigEndian(data, kDaoIndexesOffset + width, width);
        const std::uint64_t end = bigEndian(data, kDaoIndexesOffset + 2 * width, width);
        if (end < index1 || end > static_cast<std::uint64_t>(INT64_MAX)) return false;
        track.start = static_cast<std::int64_t>(index1);
        track.length = static_cast<std::int64_t>(end - index1);
        return true;
    }
    if (id == (wide ? "ETN2" : "ETNF")) {
        if (data.size() < 2 * width + 4) return false;
        const std::uint64_t start = bigEndian(data, 0, width);
        const std::uint64_t length = bigEndian(data, width, width);
        if (start > static_cast<std::uint64_t>(INT64_MAX) || length > static_cast<std::uint64_t>(INT64_MAX) - start) {
            return false;
        }
        track.start = static_cast<std::int64_t>(start);
        track.length = static_cast<std::int64_t>(length);
        track.mode = static_cast<std::int32_t>(bigEndian(data, 2 * width, 4));
        track.sectorSize = track.mode == 0 ? static_cast<std::int32_t>(kImageSectorSize) : 0;
        return true;
    }
    return false;
}

std::int64_t sectorsOf(const ImageEntry& entry) {
    const std::int64_t sectors = (entry.size + kImageSectorSize - 1) / kImageSectorSize;
    return entry.directory ? std::max<std::int64_t>(sectors, 1) : sectors;
}

// 0 for the disc's name itself, 1 for its letters in another case, 2 for
// the same without its version (";1") and the "." a name without extension
// keeps before it; 3 for another name.
int matchRank(std::string_view discName, std::string_view wanted) {
    if (discName == wanted) return 0;
    if (sameLetters(discName, wanted)) return 1;
    std::string_view bare = discName;
    if (std::size_t version = bare.rfind(';'); version != std::string_view::npos) {
        bare = bare.substr(0, version);
        if (!bare.empty() && bare.back() == '.') bare.remove_suffix(1);
        if (sameLetters(bare, wanted)) return 2;
    }
    return 3;
}

}  // namespace

std::string sourceFilePath(std::string_view sourcePath) {
    std::string path(sourcePath);
    if (path.size() > 1 && isSeparator(path.back())) {
        std::string bare = path.substr(0, path.size() - 1);
        if (!isDirectory(bare) && pathExists(bare)) return bare;
    }
    return path;
}

SourceKind sourceKind(std::string_view sourcePath) {
    const std::string path = sourceFilePath(sourcePath);
    if (isDirectory(path)) return SourceKind::folder;
    FileHandle file;
    if (!openFile(file, path, OpenMode::read)) return pathExists(path) ? SourceKind::otherFile : SourceKind::folder;
    const std::int64_t size = fileSize(file);
    SourceKind kind = SourceKind::otherFile;
    const std::string head = readAt(file, 0, static_cast<std::size_t>(kVolumeIdOffset) + kVolumeId.size());
    const std::string tail = size >= 12 ? readAt(file, size - 12, 12) : std::string();
    CueTrack cue;
    // A Nero image whose data begins at its start has the volume descriptor
    // of an .iso too: its footer decides.
    if (tail.size() == 12 && (tail.compare(0, 4, "NER5") == 0 || tail.compare(4, 4, "NERO") == 0)) {
        kind = SourceKind::neroImage;
    } else if (head.size() == kVolumeIdOffset + kVolumeId.size() && head.substr(kVolumeIdOffset) == kVolumeId) {
        kind = SourceKind::isoImage;
    } else if (size <= kMaxCueSheetSize && isText(head) && readCueSheet(head, cue)) {
        kind = SourceKind::cueSheet;
    }
    closeFile(file);
    return kind;
}

bool readCueSheet(std::string_view text, CueTrack& track) {
    track = {};
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
    bool inTrack = false;
    while (!text.empty()) {
        std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view command = nextWord(line);
        if (sameLetters(command, "FILE")) {
            if (!track.file.empty()) break;  // the first track's file is over
            track.file = std::string(nextWord(line));
        } else if (sameLetters(command, "TRACK") && !track.file.empty()) {
            if (inTrack) break;
            inTrack = true;
            (void)nextWord(line);
            std::string mode(nextWord(line));
            std::transform(mode.begin(), mode.end(), mode.begin(), [](char c) {
                return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            });
            track.mode = mode;
        } else if (sameLetters(command, "INDEX") && inTrack && track.index1 < 0) {
            const std::string_view number = nextWord(line);
            if (number == "01" || number == "1") track.index1 = cueTime(nextWord(line));
        }
    }
    return !track.file.empty() && !track.mode.empty();
}

bool readNeroFooter(std::string_view tail, std::int64_t imageSize, NeroTrack& track) {
    track = {};
    const auto size = static_cast<std::int64_t>(tail.size());
    if (size < 12 || size > imageSize) return false;
    const std::int64_t base = imageSize - size;  // the image's offset of tail[0]
    bool wide = false;
    std::uint64_t chunks = 0;
    std::int64_t footer = 0;
    if (tail.compare(tail.size() - 12, 4, "NER5") == 0) {
        wide = true;
        chunks = bigEndian(tail, tail.size() - 8, 8);
        footer = imageSize - 12;
    } else if (tail.compare(tail.size() - 8, 4, "NERO") == 0) {
        chunks = bigEndian(tail, tail.size() - 4, 4);
        footer = imageSize - 8;
    } else {
        return false;
    }
    if (chunks < static_cast<std::uint64_t>(base) || chunks >= static_cast<std::uint64_t>(footer)) return false;
    auto at = static_cast<std::size_t>(static_cast<std::int64_t>(chunks) - base);
    const auto end = static_cast<std::size_t>(footer - base);
    while (end - at >= 8) {
        const std::string_view id = tail.substr(at, 4);
        const std::uint64_t length = bigEndian(tail, at + 4, 4);
        at += 8;
        if (id == "END!" || length > end - at) break;
        if (readNeroChunk(id, tail.substr(at, static_cast<std::size_t>(length)), wide, track)) {
            // The track's data lies before the chunks.
            return track.start + track.length <= static_cast<std::int64_t>(chunks);
        }
        at += static_cast<std::size_t>(length);
    }
    return false;
}

ImageProblem checkImageEntries(const std::vector<ImageEntry>& entries, std::int64_t sectorCount) {
    auto outside = [sectorCount](const ImageEntry& entry) {
        return entry.sector < 0 || entry.sector > sectorCount || sectorsOf(entry) > sectorCount - entry.sector;
    };
    for (const ImageEntry& entry : entries) {
        if (entry.directory && outside(entry)) return {ImageFault::directoryOutside, entry.path, {}};
    }
    for (const ImageEntry& entry : entries) {
        if (!entry.directory && entry.size > 0 && outside(entry)) return {ImageFault::cutShort, entry.path, {}};
    }
    std::vector<const ImageEntry*> extents;
    for (const ImageEntry& entry : entries) {
        if (sectorsOf(entry) > 0) extents.push_back(&entry);
    }
    std::stable_sort(extents.begin(), extents.end(), [](const ImageEntry* a, const ImageEntry* b) {
        return a->sector != b->sector ? a->sector < b->sector : a->size < b->size;
    });
    const ImageEntry* reaching = nullptr;  // of the extents so far, the one that reaches furthest
    for (const ImageEntry* entry : extents) {
        if (reaching != nullptr && entry->sector < reaching->sector + sectorsOf(*reaching)) {
            const bool sameFile = !entry->directory && !reaching->directory && entry->sector == reaching->sector &&
                                  entry->size == reaching->size;
            if (!sameFile) return {ImageFault::extentsOverlap, entry->path, reaching->path};
        }
        if (reaching == nullptr || entry->sector + sectorsOf(*entry) > reaching->sector + sectorsOf(*reaching)) {
            reaching = entry;
        }
    }
    return {};
}

const ImageEntry* findImageEntry(const std::vector<ImageEntry>& entries, std::string_view relative,
                                 char separator) {
    std::string directory = "/";
    const ImageEntry* found = nullptr;
    while (!relative.empty()) {
        const std::size_t end = std::min(relative.find(separator), relative.size());
        const std::string_view component = relative.substr(0, end);
        relative.remove_prefix(std::min(end + 1, relative.size()));
        if (component.empty()) continue;
        if (found != nullptr && !found->directory) return nullptr;
        const ImageEntry* best = nullptr;
        int bestRank = 3;
        for (const ImageEntry& entry : entries) {
            if (entry.path.size() <= directory.size() || entry.path.compare(0, directory.size(), directory) != 0 ||
                entry.path.find('/', directory.size()) != std::string::npos) {
                continue;
            }
            const int rank = matchRank(std::string_view(entry.path).substr(directory.size()), component);
            if (rank < bestRank) {
                best = &entry;
                bestRank = rank;
            }
        }
        if (best == nullptr) return nullptr;
        found = best;
        directory = best->path + "/";
    }
    return found;
}

#ifdef _WIN32
bool readsDiscImages() { return false; }
ImageProblem holdSourceImage(const std::string& path) { return {ImageFault::notHere, path, {}}; }
void releaseSourceImages() {}
std::vector<ImageEntry> heldImageEntries(const std::string&) { return {}; }
#else
bool readsDiscImages() { return true; }
#endif

}  // namespace lexoconv::platform
