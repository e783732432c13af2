// Disc images of a sample tree; see sample_images.h.
#include "sample/sample_images.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "book/byte_order.h"
#include "sample/sample_builder.h"

// Turns a source tree into an ISO 9660 image by running genisoimage, wraps such an image as raw CD
// sectors with a cue sheet or as a Nero image, and patches directory records inside it. The
// wrappers take the image as bytes in memory, so one image can feed several containers. Raw
// sectors pass through the checksum first and the two parity layers after it, since each step
// covers what the earlier ones wrote. For patching, a record is first located by name, and its
// offset is then handed to the functions that read or rewrite its extent.
extern char** environ;

namespace lexoconv::sample {

namespace {

constexpr std::size_t kSectorBytes = 2048;

// GF(2^8) of x^8 + x^4 + x^3 + x^2 + 1: times x, and division by x + 1.
struct GaloisTables {
    std::array<std::uint8_t, 256> timesX{};
    std::array<std::uint8_t, 256> overXPlus1{};
    GaloisTables() {
        for (unsigned i = 0; i < 256; ++i) {
            timesX[i] = static_cast<std::uint8_t>((i << 1) ^ ((i & 0x80) != 0 ? 0x11D : 0));
            // The table is filled backwards: i ^ timesX[i] is i times (x + 1), a one-to-one
            // mapping in the field, so every slot gets a value. For i = 0x80, timesX is 0x1D and
            // slot 0x9D receives 0x80.
            overXPlus1[i ^ timesX[i]] = static_cast<std::uint8_t>(i);
        }
    }
};
const GaloisTables galois;

// The two parity bytes of each of `codes` codewords of `length` bytes
// from bytes, codeword c starting at (c / 2) * stride + c % 2 and stepping
// by step through the `codes` * `length` bytes; parity[c] and
// parity[codes + c]. Each codeword with its parity has the syndromes
// sum(b) = 0 and sum(b_k * x^(n - 1 - k)) = 0.
void computeParity(const std::uint8_t* bytes, std::size_t codes, std::size_t length, std::size_t stride,
                   std::size_t step, std::uint8_t* parity) {
    const std::size_t size = codes * length;
    for (std::size_t code = 0; code < codes; ++code) {
        std::size_t index = (code / 2) * stride + code % 2;
        std::uint8_t weighted = 0;
        std::uint8_t sum = 0;
        for (std::size_t k = 0; k < length; ++k) {
            const std::uint8_t byte = bytes[index];
            // The wrap matters for the diagonal Q codewords: with size 2236, codeword 51 starts at
            // 2151 and its next index is 2239 % 2236 = 3. The step and size are even, so a
            // codeword stays on even or on odd bytes.
            index = (index + step) % size;
            weighted = galois.timesX[weighted ^ byte];
            sum ^= byte;
        }
        // With W = weighted and S = sum, the two syndromes ask for first ^ second = S and x*W ^
        // x*first ^ second = 0. Substituting the second parity byte leaves first * (x + 1) = x*W ^
        // S, hence the division.
        const std::uint8_t first = galois.overXPlus1[galois.timesX[weighted] ^ sum];
        parity[code] = first;
        parity[codes + code] = static_cast<std::uint8_t>(first ^ sum);
    }
}

// Two decimal digits, one per nibble, for values from 0 to 99: 59 becomes 0x59.
std::uint8_t bcd(std::int64_t value) { return static_cast<std::uint8_t>((value / 10) << 4 | value % 10); }

std::string be64(std::uint64_t value) {
    std::string bytes(8, '\0');
    for (int k = 7; k >= 0; --k, value >>= 8) bytes[static_cast<std::size_t>(k)] = static_cast<char>(value & 0xFF);
    return bytes;
}

std::string be32(std::uint32_t value) {
    std::string bytes(4, '\0');
    book::putBE32(bytes.data(), value);
    return bytes;
}

// The length field counts the data alone, without the eight bytes of id and length.
std::string chunk(std::string_view id, const std::string& data) { return std::string(id) + be32(static_cast<std::uint32_t>(data.size())) + data; }

}  // namespace

bool writeIsoImage(const std::string& sourceDir, const std::string& imagePath, IsoNames names, std::string& error) {
    std::vector<std::string> args = {"genisoimage", "-quiet", "-o", imagePath};
    if (names == IsoNames::joliet) args.push_back("-J");
    if (names == IsoNames::rockRidge) args.push_back("-R");
    args.push_back(sourceDir);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must be complete before this loop and stay
    // unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "genisoimage", nullptr, nullptr, argv.data(), environ) != 0) {
        error = "cannot run genisoimage (Debian package genisoimage)";
        return false;
    }
    int status = 0;
    // A child killed by a signal counts as a failure too. Some systems report a program that
    // cannot be started only here, as exit status 127.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "genisoimage failed on " + sourceDir;
        return false;
    }
    return true;
}

// Bitwise CRC, lowest bit first, starting at 0 and without a final inversion. It covers sync
// pattern and header as well as the data, so these must already be in the frame.
std::uint32_t rawSectorEdc(const std::uint8_t* frame) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < kRawEdcOffset; ++i) {
        crc ^= frame[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xD8018001u : 0);
    }
    return crc;
}

void encodeRawSector(const std::uint8_t* data, std::int64_t sector, std::uint8_t* frame) {
    // Clearing the frame also supplies the zero bytes at both ends of the sync pattern and the
    // reserved ones after the checksum, which the parity covers.
    std::memset(frame, 0, kRawSectorBytes);
    std::memset(frame + 1, 0xFF, 10);
    // Disc addresses count 75 sectors to the second and start two seconds in: sector 0 is
    // 00:02:00, and sector 16 gives 166, stored as 00 02 16.
    const std::int64_t address = sector + 150;
    frame[12] = bcd(address / (60 * 75));
    frame[13] = bcd(address / 75 % 60);
    frame[14] = bcd(address % 75);
    frame[15] = 1;
    std::memcpy(frame + 16, data, kSectorBytes);
    const std::uint32_t edc = rawSectorEdc(frame);
    for (int k = 0; k < 4; ++k) frame[kRawEdcOffset + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(edc >> (8 * k));
    std::uint8_t* covered = frame + kRawParityOffset;
    computeParity(covered, 86, 24, 2, 86, frame + kRawPOffset);
    // Q must follow P: its 52 * 43 = 2236 bytes are the 2064 that P covers plus the 172 parity
    // bytes of P.
    computeParity(covered, 52, 43, 86, 88, frame + kRawQOffset);
}

std::string rawSectors(std::string_view image) {
    // Only whole sectors are encoded; an image of 5000 bytes gives two and leaves out the last 904
    // bytes.
    const std::size_t count = image.size() / kSectorBytes;
    std::string raw(count * kRawSectorBytes, '\0');
    for (std::size_t n = 0; n < count; ++n) {
        encodeRawSector(reinterpret_cast<const std::uint8_t*>(image.data()) + n * kSectorBytes,
                        static_cast<std::int64_t>(n), reinterpret_cast<std::uint8_t*>(raw.data()) + n * kRawSectorBytes);
    }
    return raw;
}

std::string cueSheetText(const std::string& binName, CueMode mode) {
    return "FILE \"" + binName + "\" BINARY\r\n  TRACK 01 " + (mode == CueMode::raw2352 ? "MODE1/2352" : "MODE1/2048") +
           "\r\n    INDEX 01 00:00:00\r\n";
}

bool writeCueImage(std::string_view image, const std::string& directory, const std::string& name, CueMode mode,
                   std::string& error) {
    const std::string track = mode == CueMode::raw2352 ? rawSectors(image) : std::string(image);
    // The sheet is written only once the track file is. It names the track without a directory, so
    // both files must stay together.
    return writeSampleFile(directory + "/" + name + ".bin", track, error) &&
           writeSampleFile(directory + "/" + name + ".cue", cueSheetText(name + ".bin", mode), error);
}

std::string neroImage(std::string_view image, NeroLayout layout) {
    // A disc-at-once image carries 150 empty sectors, 307200 bytes, before the data, and the
    // track's offsets below count them.
    const std::uint64_t pregap = layout == NeroLayout::discAtOnce ? 150 * kSectorBytes : 0;
    std::string bytes(pregap, '\0');
    bytes += image;
    const std::uint64_t chunks = bytes.size();
    if (layout == NeroLayout::trackAtOnce) {
        bytes += chunk("ETN2", be64(0) + be64(image.size()) + be32(0) + be32(0) + be64(0));
        bytes += chunk("SINF", be32(1));
    } else {
        std::string disc = std::string("\0\0\0\0", 4) + std::string(13, '\0') + std::string(3, '\0') + "\x01\x01";
        // The explicit length keeps the zero byte, at which a plain literal would end.
        std::string track = std::string(12, '\0') + std::string("\x08\x00", 2) + std::string(4, '\0') + be64(0) +
                            be64(pregap) + be64(pregap + image.size());
        bytes += chunk("DAOX", disc + track);
    }
    bytes += chunk("END!", "");
    // The last twelve bytes are the entry point for readers: the mark, then the offset of the
    // first chunk.
    return bytes + "NER5" + be64(chunks);
}

// An ISO 9660 directory record:
//   offset  size  meaning
//   0       1     length of the record
//   2       8     extent: first sector, little-endian then big-endian
//   10      8     size in bytes, the same
//   32      1     length of the name
//   33      n     the name
// The root directory's record stands at byte 156 of the volume descriptor
// in sector 16.
std::size_t isoRecordOffset(std::string_view image, std::string_view path, std::string_view name) {
    std::size_t record = 16 * kSectorBytes + 156;
    // path needs a slash at both ends: "/a/" with name "b" finds a in the root and then b inside
    // it, while "/" searches the root itself.
    std::string_view rest = path.substr(1);
    for (;;) {
        if (record + 33 > image.size()) return std::string::npos;
        const std::size_t start = isoExtentOf(image, record) * kSectorBytes;
        const std::size_t size = book::readBE32(reinterpret_cast<const std::uint8_t*>(image.data()) + record + 14);
        const std::size_t slash = rest.find('/');
        const std::string_view wanted = slash == std::string_view::npos ? name : rest.substr(0, slash);
        std::size_t found = std::string::npos;
        for (std::size_t at = start; at + 33 < std::min(image.size(), start + size);) {
            const auto length = static_cast<unsigned char>(image[at]);
            // Records do not cross sectors, so a zero length means padding up to the next one:
            // from 40000 the scan goes on at 20 * 2048 = 40960.
            if (length == 0) {
                at = (at / kSectorBytes + 1) * kSectorBytes;
                continue;
            }
            const auto nameLength = static_cast<unsigned char>(image[at + 32]);
            // Names must match byte for byte, including case and any version suffix such as ";1".
            if (image.substr(at + 33, nameLength) == wanted) {
                found = at;
                break;
            }
            at += length;
        }
        if (found == std::string::npos || slash == std::string_view::npos) return found;
        record = found;
        rest.remove_prefix(slash + 1);
    }
}

// Redirects the record without moving file data. Both byte orders are written so that they agree:
// sector 20 becomes 14 00 00 00 00 00 00 14. The caller must pass a record lying wholly inside the
// image.
void setIsoExtent(std::string& image, std::size_t record, std::uint32_t sector, std::uint32_t size) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(image.data()) + record;
    for (int k = 0; k < 4; ++k) {
        bytes[2 + k] = static_cast<std::uint8_t>(sector >> (8 * k));
        bytes[10 + k] = static_cast<std::uint8_t>(size >> (8 * k));
    }
    book::putBE32(bytes + 6, sector);
    book::putBE32(bytes + 14, size);
}

std::uint32_t isoExtentOf(std::string_view image, std::size_t record) {
    return book::readBE32(reinterpret_cast<const std::uint8_t*>(image.data()) + record + 6);
}

}  // namespace lexoconv::sample
