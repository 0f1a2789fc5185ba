// Large pages under a long buffer: its first writes then cost a fault per 2 MB, not per 4 KB.
#pragma once

#include <cstddef>

namespace pagora::detail {

// Advises the system to back the whole 2 MB pages inside the range with large pages, where it
// offers them: a hundred megabytes first touched by a read, a copy or an encoder then cost fifty
// faults, not twenty-five thousand. A hint: a system without large pages leaves the buffer on
// small ones, and a range holding no whole large page is left alone.
void AdviseLargePages(void* bytes, std::size_t size);

// Gives the whole pages inside the range back to the system while the buffer stays allocated:
// they read as zeros when next touched. For a buffer about to be freed that the heap would keep
// resident for later use. Does nothing where the system offers no such call.
void ReleasePages(void* bytes, std::size_t size);

} // namespace pagora::detail
