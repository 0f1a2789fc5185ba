// The encoder behind the /ASCIIHexDecode stream filter.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pagora::detail {

// Two upper-case hexadecimal digits per byte, high digit first, nothing between them and no end
// marker (the file identifier's writer adds its own brackets).
std::vector<std::uint8_t> EncodeASCIIHex(std::span<const std::uint8_t> data);
// The same appended to out, whose room a coder going piece by piece uses again: a fresh buffer
// per piece is mapped and unmapped by the system once it is large.
void AppendASCIIHex(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

} // namespace pagora::detail
