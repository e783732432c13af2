// A check of converted body text shared by the harnesses that convert
// entries: every byte belongs either to one of the escape sequences the
// converter writes (with its parameters) or to a two-byte character code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lexoconv::fuzz {

// Returns an empty string when text (a piece of converted body) holds only
// escape sequences and whole character codes, else what is wrong and where.
std::string checkBodyText(const std::uint8_t* text, std::size_t size);

}  // namespace lexoconv::fuzz