// A file's content replaced in one step with the system's own calls: a temporary file beside it,
// written, flushed to the disk, then renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace kerbolt {

// What the temporary file's name adds to the file's name, before six random characters.
inline constexpr std::string_view kTemporarySuffix = ".~tmp";

// The file a write replaces: the target of a symbolic link (a link the user made to keep the
// file elsewhere stays a link), else the path itself.
std::string ResolvedTarget(const std::string& path);

// Replaces the content of `path` (of its link's target) atomically. `owner_only` gives the file
// the mode 0600 from its first byte; otherwise an existing file keeps its mode and a new one gets
// the usual mode (Windows keeps a new file private through the profile folder's rights). False on
// any failure, which leaves no temporary file.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, bool owner_only);

} // namespace kerbolt
