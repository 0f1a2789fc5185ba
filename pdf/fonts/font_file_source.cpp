#include "pdf/fonts/font_file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pagora::detail {

namespace {

// A digest of a block's bytes, in four lanes so that it keeps pace with the copy: it tells a piece
// changed on disk from the same piece read again, not one chosen against it.
std::uint64_t Digest(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t kPrime = 0x9E3779B97F4A7C15ULL;
    std::array<std::uint64_t, 4> lanes = {1, 2, 3, 4};
    std::size_t at = 0;
    for (; at + 32 <= bytes.size(); at += 32) {
        for (std::size_t lane = 0; lane < 4; ++lane) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at + 8 * lane, 8);
            lanes[lane] = (lanes[lane] ^ word) * kPrime;
            lanes[lane] ^= lanes[lane] >> 29;
        }
    }
    std::uint64_t digest = bytes.size();
    for (const std::uint64_t lane : lanes)
        digest = (digest ^ lane) * kPrime;
    for (; at < bytes.size(); ++at)
        digest = (digest ^ bytes[at]) * kPrime;
    return digest ^ (digest >> 31);
}

thread_local FontReadSeam font_read_seam;

} // namespace

void SetFontReadSeam(FontReadSeam seam) {
    font_read_seam = std::move(seam);
}

FontFileSource::FontFileSource(const std::string& name, std::string_view operation)
    : name_(name), operation_(operation), file_(OpenCallerFile(name, operation)) {
    // The size is the open file's: the name may meanwhile give another.
    const std::uint64_t stated = StatedFileSize(file_.get());
    if (stated == 0) {
        // No size to read pieces against: the file is read to its end, as any caller's file is.
        unsized_ = ReadOpenCallerFile(file_.get(), kMaxFontFileBytes, operation);
        file_.reset();
        size_ = unsized_.size();
        whole_ = unsized_.data();
        return;
    }
    if (stated > kMaxFontFileBytes) RaiseError(kErrOutOfMemory, operation);
    size_ = stated;
    // The pieces go straight from the system into their slots, not through a buffer of the C
    // library's own.
    std::setvbuf(file_.get(), nullptr, _IONBF, 0);
    const std::uint64_t blocks = (size_ + kBlock - 1) / kBlock;
    digests_.assign(static_cast<std::size_t>(blocks), 0);
    seen_.assign(static_cast<std::size_t>(blocks), false);
}

std::size_t FontFileSource::BlockSize(std::uint64_t block) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size_ - block * kBlock));
}

void FontFileSource::ReadBlocks(std::uint64_t first, std::uint64_t count, std::uint8_t* place,
                                FontRead purpose) {
    const std::uint64_t offset = first * kBlock;
    if (font_read_seam) font_read_seam(name_, purpose, offset);
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count * kBlock, size_ - offset));
    errno = 0;
    // Pieces read one after the other need no seek between them.
    if (offset != position_ && SeekFile(file_.get(), static_cast<std::int64_t>(offset)) != 0) {
        position_ = UINT64_MAX;
        RaiseReadFailure(operation_);
    }
    const std::size_t got = std::fread(place, 1, want, file_.get());
    position_ = offset + got;
    if (got != want) {
        position_ = UINT64_MAX;
        if (std::ferror(file_.get()) != 0) RaiseReadFailure(operation_);
        RaiseError(kErrDeviceIo, operation_); // cut short since its size was taken
    }
    for (std::uint64_t block = first; block < first + count; ++block) {
        const std::uint64_t digest = Digest({place + (block - first) * kBlock, BlockSize(block)});
        const auto index = static_cast<std::size_t>(block);
        if (seen_[index] && digests_[index] != digest) RaiseError(kErrDeviceIo, operation_);
        digests_[index] = digest;
        seen_[index] = true;
    }
}

std::size_t FontFileSource::SlotOf(std::uint64_t block) {
    if (slots_[last_].block == block) return last_;
    std::size_t oldest = 0;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (slots_[i].block == block) {
            slots_[i].used = ++clock_;
            last_ = i;
            return i;
        }
        if (slots_[i].used < slots_[oldest].used) oldest = i;
    }
    if (!slot_bytes_) slot_bytes_.reset(new std::uint8_t[kSlots * kBlock]);
    // Marked empty first: a failed read leaves no slot claiming bytes it does not hold.
    slots_[oldest].block = UINT64_MAX;
    ReadBlocks(block, 1, slot_bytes_.get() + oldest * kBlock, FontRead::kTables);
    slots_[oldest] = {block, ++clock_};
    last_ = oldest;
    return oldest;
}

std::span<const std::uint8_t> FontFileSource::Get(std::uint64_t offset, std::size_t length) {
    if (whole_ != nullptr) return {whole_ + offset, length};
    if (length == 0) return {};
    const std::uint64_t first = offset / kBlock;
    const std::uint64_t last = (offset + length - 1) / kBlock;
    if (first == last) {
        const std::size_t slot = SlotOf(first);
        return {slot_bytes_.get() + slot * kBlock + (offset - first * kBlock), length};
    }
    // A piece across blocks (a glyph, a table) is joined from the blocks it spans.
    joined_.resize(length);
    std::size_t done = 0;
    for (std::uint64_t block = first; block <= last; ++block) {
        const std::uint64_t from = std::max(offset, block * kBlock);
        const std::uint64_t to = std::min(offset + length, block * kBlock + BlockSize(block));
        const std::size_t slot = SlotOf(block);
        std::memcpy(joined_.data() + done,
                    slot_bytes_.get() + slot * kBlock + (from - block * kBlock),
                    static_cast<std::size_t>(to - from));
        done += static_cast<std::size_t>(to - from);
    }
    return joined_;
}

std::optional<PdfError>
FontFileSource::CopyTo(const std::function<void(std::span<const std::uint8_t>)>& take) {
    if (whole_ != nullptr) {
        take({whole_, static_cast<std::size_t>(size_)});
        return std::nullopt;
    }
    // The file passes through the slots' room as a whole, several blocks at a time, each block
    // checked against the reading's.
    if (!slot_bytes_) slot_bytes_.reset(new std::uint8_t[kSlots * kBlock]);
    const std::uint64_t blocks = digests_.size();
    for (std::uint64_t block = 0; block < blocks; block += kSlots) {
        const std::uint64_t count = std::min<std::uint64_t>(kSlots, blocks - block);
        slots_.fill(Slot{});
        try {
            ReadBlocks(block, count, slot_bytes_.get(), FontRead::kProgram);
        } catch (const PdfError& error) {
            return error;
        }
        const std::uint64_t end = std::min<std::uint64_t>(size_, (block + count) * kBlock);
        take({slot_bytes_.get(), static_cast<std::size_t>(end - block * kBlock)});
    }
    return std::nullopt;
}

std::span<const std::uint8_t> FontFileSource::Whole() {
    if (whole_ == nullptr) {
        held_.reset(new std::uint8_t[static_cast<std::size_t>(size_)]);
        ReadBlocks(0, digests_.size(), held_.get(), FontRead::kProgram);
        whole_ = held_.get();
    }
    return {whole_, static_cast<std::size_t>(size_)};
}

} // namespace pagora::detail
