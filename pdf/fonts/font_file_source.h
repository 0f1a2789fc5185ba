// A caller's font file read in pieces: the reader of its tables takes the few pieces it needs, and
// the program is copied to the document piece by piece, so that a font of megabytes never stands
// in memory whole. Every piece the reading saw is checked again as it is copied: the program
// embedded is the one that was read.
#pragma once

#include "pdf/fonts/truetype.h"
#include "pdf/writer/writer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::detail {

// What a read of a font file's bytes is for: the reading of its tables, or the program copied to
// the document (or read whole to be coded).
enum class FontRead : std::uint8_t { kTables, kProgram };
// A stand-in for another program that writes a font file while it is read, for the tests that
// check what such a file leaves: when set, it is called before every read of the file's bytes
// from the system, with the file's name, what the read is for and the offset it begins at. It
// belongs to the thread that sets it and is unset in every real run; an empty one unsets it.
using FontReadSeam =
    std::function<void(const std::string& name, FontRead purpose, std::uint64_t offset)>;
void SetFontReadSeam(FontReadSeam seam);

class FontFileSource final : public FontBytes {
public:
    // Opens a caller's font file with the checks and numbers of OpenCallerFile; a file larger than
    // kMaxFontFileBytes is 7. A file that states no size (those of the system's own folders) is
    // read whole at once, as ReadCallerFile reads it.
    FontFileSource(const std::string& name, std::string_view operation);

    std::uint64_t Size() const override { return size_; }
    // Raises the error of a failed read (RaiseReadFailure), and 57 for a file that changed while
    // it was read (cut short, or a piece read again that differs).
    std::span<const std::uint8_t> Get(std::uint64_t offset, std::size_t length) override;

    // Hands the whole file to take in pieces, in order. A failed read, or a piece that differs from
    // what the reading saw, ends the copy and is returned; take's own errors pass.
    std::optional<PdfError> CopyTo(const std::function<void(std::span<const std::uint8_t>)>& take);
    // The whole file in memory, checked as CopyTo checks it (raising its errors); valid as long
    // as the source.
    std::span<const std::uint8_t> Whole();

private:
    static constexpr std::size_t kBlock = std::size_t{16} << 10;
    // The slots' room stays under the C library's threshold for mapping an allocation afresh
    // (128 KiB): a mapping is zeroed by the system when touched and unmapped when freed, and in
    // a fresh process those costs weigh more than all the reading.
    static constexpr std::size_t kSlots = 7;

    struct Slot {
        std::uint64_t block = UINT64_MAX;
        std::uint64_t used = 0;
    };

    std::size_t BlockSize(std::uint64_t block) const;
    // The slot holding a block, read into the one used longest ago when none does.
    std::size_t SlotOf(std::uint64_t block);
    // Reads count blocks from first on into place and checks each against what an earlier read
    // of it gave.
    void ReadBlocks(std::uint64_t first, std::uint64_t count, std::uint8_t* place,
                    FontRead purpose);

    std::string name_;
    std::string operation_;
    OutputFile file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0; // where the file stands, UINT64_MAX when not known
    // The whole file, once read whole (null before): a file that states no size is read whole
    // into unsized_, any other into held_, left uninitialised until read into so that its pages
    // are touched once.
    const std::uint8_t* whole_ = nullptr;
    std::vector<std::uint8_t> unsized_;
    std::unique_ptr<std::uint8_t[]> held_;
    std::unique_ptr<std::uint8_t[]> slot_bytes_;
    std::array<Slot, kSlots> slots_{};
    std::uint64_t clock_ = 0;
    std::size_t last_ = 0;
    std::vector<std::uint8_t> joined_; // a piece that spans two blocks
    // A digest of each block as first read, with a bit saying it was read.
    std::vector<std::uint64_t> digests_;
    std::vector<bool> seen_;
};

} // namespace pagora::detail
