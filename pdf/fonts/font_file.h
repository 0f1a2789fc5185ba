// A font file read for loading and embedding: its bytes, mapped or read once into a buffer of
// their own, which the metrics are read from and the embedded program is written from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pagora::detail {

// No font program is larger: its length is written as a 32-bit number.
constexpr std::uint64_t kMaxFontFileBytes = std::numeric_limits<std::int32_t>::max();

// Room for a font file's bytes, given back to the system by the way it was taken.
struct FontFileRelease {
    std::size_t mapped_bytes = 0; // above 0 for a mapped file, else room from new[]
    void operator()(std::uint8_t* bytes) const;
};
using FontFileBuffer = std::unique_ptr<std::uint8_t[], FontFileRelease>;

class FontFile {
public:
    FontFile() = default;
    FontFile(FontFileBuffer bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}

    std::span<const std::uint8_t> Bytes() const { return {bytes_.get(), size_}; }
    bool Empty() const { return size_ == 0; }

private:
    FontFileBuffer bytes_;
    std::size_t size_ = 0;
};

// The whole file: mapped where the system allows it (the mapping lasts as long as the
// FontFile), else read to its end. Raises the errors of a file a caller names (52 for a name
// holding NUL, the number UnreadableFileNumber gives, the open's and the read's failure) and 7
// for a file of more than kMaxFontFileBytes.
FontFile ReadFontFile(const std::string& name, std::string_view operation);

} // namespace pagora::detail
