/*
 * Builds index bytes by zero-filling a string and patching big-endian numbers in at fixed offsets,
 * so fields left alone stay zero. When the stream start lies past the directory fields, the
 * prelude ends exactly there and entries can be appended to it.
 */
#include "support/index_bytes.h"

#include <algorithm>

#include "book/byte_order.h"

using namespace lexoconv;

namespace lexoconv::testsupport {

std::string indexPrelude(std::uint32_t directory, std::uint32_t streamBlock, std::uint16_t streamOffset) {
    const std::size_t directoryAt = std::size_t{directory} * 2048;
    // The largest end wins, so the fields written below fit: the defaults give 16, 2048 + 18 =
    // 2066 and 4096, hence 4096 bytes.
    std::string bytes(std::max({std::size_t{16}, directoryAt + 18, std::size_t{streamBlock} * 2048 + streamOffset}),
                      '\0');
    book::putBE32(bytes.data() + 12, directory);
    book::putBE32(bytes.data() + directoryAt + 12, streamBlock);
    book::putBE16(bytes.data() + directoryAt + 16, streamOffset);
    return bytes;
}

std::string indexEntry(std::uint8_t dictionary, std::uint32_t dataOffset, std::uint16_t kind, const std::string& key,
                       const std::string& text) {
    std::string bytes(23, '\0');
    bytes[0] = '\x11';  // the unused fields hold something; nothing reads them
    bytes[5] = static_cast<char>(dictionary);
    book::putBE32(bytes.data() + 9, dataOffset);
    book::putBE16(bytes.data() + 13, kind);
    book::putBE32(bytes.data() + 17, 0x01020304);
    bytes[21] = static_cast<char>(key.size());
    bytes[22] = static_cast<char>(text.size());
    return bytes + key.substr(0, 255) + text.substr(0, 255);
}

}  // namespace lexoconv::testsupport
