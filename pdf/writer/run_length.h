// The run-length encoder behind the /RunLengthDecode stream filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pagora::detail {

// Runs of 2 to 128 equal bytes become a length byte (257 - count) and the byte; everything else
// goes out in literal runs of 1 to 128 bytes (length byte count - 1). Ends with the marker 128.
std::vector<std::uint8_t> EncodeRunLength(std::span<const std::uint8_t> data);
// The same for one piece of a longer input, appended to out: returns how many bytes it coded.
// A piece that is not the last leaves its final bytes (at most 129) for the next piece, and the
// end marker for the last; the pieces' output is then that of the whole input.
std::size_t EncodeRunLengthPiece(std::span<const std::uint8_t> data, bool last,
                                 std::vector<std::uint8_t>& out);

} // namespace pagora::detail
