// The pieces of a Windows metafile that the drawing benchmarks write: little-endian words,
// records, and the 18-byte header in front of the records.
#pragma once

#include <cstdint>
#include <string>

namespace bench_support {

inline void Word(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Record(std::string& body, int function, const std::string& params) {
    const auto words = static_cast<std::uint32_t>(3 + params.size() / 2);
    Word(body, static_cast<int>(words & 0xFFFF));
    Word(body, static_cast<int>(words >> 16));
    Word(body, function);
    body += params;
}

// The header of a metafile whose records are body.
inline std::string WmfHeader(const std::string& body) {
    std::string header;
    Word(header, 1);
    Word(header, 9);
    Word(header, 0x300);
    const auto size = static_cast<std::uint32_t>((18 + body.size()) / 2);
    Word(header, static_cast<int>(size & 0xFFFF));
    Word(header, static_cast<int>(size >> 16));
    Word(header, 2);
    Word(header, 24);
    Word(header, 0);
    Word(header, 0);
    return header;
}

} // namespace bench_support
