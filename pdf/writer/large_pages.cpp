#include "pdf/writer/large_pages.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pagora::detail {

void AdviseLargePages([[maybe_unused]] void* bytes, [[maybe_unused]] std::size_t size) {
#ifdef __linux__
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    // The whole large pages inside the range, found by moving the pointer itself.
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(bytes);
    const auto before = static_cast<std::size_t>((kLarge - at % kLarge) % kLarge);
    const auto after = static_cast<std::size_t>((at + size) % kLarge);
    if (bytes != nullptr && before + after < size)
        madvise(static_cast<std::uint8_t*>(bytes) + before, size - before - after, MADV_HUGEPAGE);
#endif
}

void ReleasePages([[maybe_unused]] void* bytes, [[maybe_unused]] std::size_t size) {
#ifdef __linux__
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(bytes);
    // Only the whole pages inside the buffer go back: the ones at its ends hold other data.
    const std::uintptr_t before = (page - at % page) % page;
    const std::uintptr_t after = (at + size) % page;
    if (bytes != nullptr && before + after < size)
        madvise(static_cast<std::uint8_t*>(bytes) + before, size - before - after, MADV_DONTNEED);
#endif
}

} // namespace pagora::detail
