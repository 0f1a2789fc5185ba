// A test's hand on every replacement of a file by the store: the simulation of the
// synchronisation ends a computer at any of its writes, before or after the file is replaced
// (from then on none of its writes reaches the disk), and starts it again from what its files
// hold. The program itself sets none.
#pragma once

#include <functional>
#include <string>

namespace kerbolt::store {

// Called with the file's path before its content is replaced (`done` false; false from it refuses
// the write, as a full disk would) and after a replacement that succeeded (`done` true).
using WriteWatch = std::function<bool(const std::string& path, bool done)>;
// Sets the watch for the calling thread; an empty one removes it.
void SetWriteWatch(WriteWatch watch);

} // namespace kerbolt::store
