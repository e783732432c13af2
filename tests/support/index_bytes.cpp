#include "support/index_bytes.h"

#include <algorithm>

namespace testsupport {

void putBE32(std::string& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void putBE16(std::string& bytes, std::size_t at, std::uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value);
}

std::string indexPrelude(std::uint32_t directory, std::uint32_t streamBlock, std::uint16_t streamOffset) {
    std::string bytes(16, '\0');
    putBE32(bytes, 12, directory);
    putBE32(bytes, directory * 2048 + 12, streamBlock);
    putBE16(bytes, directory * 2048 + 16, streamOffset);
    bytes.resize(std::max<std::size_t>(bytes.size(), std::size_t{streamBlock} * 2048 + streamOffset), '\0');
    return bytes;
}

std::string indexEntry(std::uint8_t dictionary, std::uint32_t dataOffset, std::uint16_t kind, const std::string& key,
                       const std::string& text) {
    std::string bytes(23, '\0');
    bytes[0] = '\x11';  // the unused fields hold something; nothing reads them
    bytes[5] = static_cast<char>(dictionary);
    putBE32(bytes, 9, dataOffset);
    putBE16(bytes, 13, kind);
    putBE32(bytes, 17, 0x01020304);
    bytes[21] = static_cast<char>(key.size());
    bytes[22] = static_cast<char>(text.size());
    return bytes + key.substr(0, 255) + text.substr(0, 255);
}

}  // namespace testsupport
