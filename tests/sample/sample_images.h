// Disc images of a sample tree, as users have them: an ISO 9660 image made
// by Debian's genisoimage (level-1 names, with Joliet or Rock Ridge names
// as asked), its sectors as a raw MODE1/2352 image (sync, address, mode,
// data, EDC and ECC, as a drive reads them) or as 2048-byte sectors, each
// with a cue sheet, and a Nero image of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lexoconv::sample {

enum class IsoNames { plain, joliet, rockRidge };

// Runs genisoimage on the tree below sourceDir; false with error when it
// cannot be run or fails.
bool writeIsoImage(const std::string& sourceDir, const std::string& imagePath, IsoNames names, std::string& error);

// ---- Raw sectors -------------------------------------------------------------
// A MODE1 sector as a drive reads it raw, 2352 bytes:
//   offset  size  meaning
//   0       12    sync: 00, ten FF, 00
//   12      3     address: minute, second, frame (BCD) of sector + 150 (the lead-in's 2 s)
//   15      1     mode: 1
//   16      2048  the data
//   2064    4     EDC: CRC-32 (x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, bits
//                 reflected) of bytes 0 to 2063, least significant byte first
//   2068    8     zeros
//   2076    172   ECC P: 86 columns of a Reed-Solomon code over bytes 12 to 2075
//   2248    104   ECC Q: 52 diagonals over bytes 12 to 2247
inline constexpr std::size_t kRawSectorBytes = 2352;
inline constexpr std::size_t kRawEdcOffset = 2064;
inline constexpr std::size_t kRawParityOffset = 12;  // P and Q cover the bytes from here
inline constexpr std::size_t kRawPOffset = 2076;
inline constexpr std::size_t kRawQOffset = 2248;

// Writes the raw sector of the 2048 data bytes of sector `sector` into frame.
void encodeRawSector(const std::uint8_t* data, std::int64_t sector, std::uint8_t* frame);
// The EDC of bytes 0 to 2063 of a raw sector.
std::uint32_t rawSectorEdc(const std::uint8_t* frame);

// An image's bytes, whole 2048-byte sectors, as raw sectors.
std::string rawSectors(std::string_view image);

enum class CueMode { raw2352, cooked2048 };
// Writes directory/name.bin (the image's sectors in the mode) and
// directory/name.cue naming it; false with error when it cannot.
bool writeCueImage(std::string_view image, const std::string& directory, const std::string& name, CueMode mode,
                   std::string& error);
// The cue sheet's text for a track file of that mode.
std::string cueSheetText(const std::string& binName, CueMode mode);

// A Nero image of the image's sectors: the track at the start (TAO, chunk
// ETN2) or behind a pregap of 150 sectors (DAO, chunk DAOX), the chunks and
// the footer "NER5".
enum class NeroLayout { trackAtOnce, discAtOnce };
std::string neroImage(std::string_view image, NeroLayout layout);

// ---- Damage ------------------------------------------------------------------
// The offset in image of the directory record of name ("KENDATA",
// "VODIRI37.DAT;1") in the directory at path ("/", "/KENDATA/") of the
// primary volume's tree; std::string::npos when there is none.
std::size_t isoRecordOffset(std::string_view image, std::string_view path, std::string_view name);
// Sets a record's extent (first sector) and size, in both byte orders.
void setIsoExtent(std::string& image, std::size_t record, std::uint32_t sector, std::uint32_t size);
// The extent (first sector) of a record.
std::uint32_t isoExtentOf(std::string_view image, std::size_t record);

}  // namespace lexoconv::sample
