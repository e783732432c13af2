// Byte-level pieces of a source headword index for unit tables: the file
// header and directory block, and single entries with chosen fields.
#pragma once

#include <cstdint>
#include <string>

namespace lexoconv::testsupport {

// A file header naming directory block `directory` (counted from 0), whose
// fields name the entry stream at block `streamBlock`, byte `streamOffset`;
// padded with zeros up to the stream start.
std::string indexPrelude(std::uint32_t directory = 1, std::uint32_t streamBlock = 2, std::uint16_t streamOffset = 0);

// One entry: the 23-byte fixed part, then key and text (each at most 255 bytes).
std::string indexEntry(std::uint8_t dictionary, std::uint32_t dataOffset, std::uint16_t kind, const std::string& key,
                       const std::string& text);

}  // namespace lexoconv::testsupport