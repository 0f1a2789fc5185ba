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
    const std::uintptr_t first = (at + page - 1) / page * page;
    const std::uintptr_t end = (at + size) / page * page;
    if (bytes != nullptr && first < end)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
#endif
}

} // namespace pagora::detail
