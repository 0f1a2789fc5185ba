// A file's content replaced in one step with the system's own calls: a temporary file beside it,
// written, flushed to the disk, then renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace kerbolt {

// What the temporary file's name adds to the file's name, before six random characters.
inline constexpr std::string_view kTemporarySuffix = ".~tmp";

// The file a write replaces: the target of a symbolic link, there or not yet (a link the user made
// to keep the file elsewhere stays a link), else the path itself.
std::string ResolvedTarget(const std::string& path);

// Replaces the content of `path` (of its link's target) atomically. `owner_only` gives the file
// the mode 0600 from its first byte; otherwise an existing file keeps its mode. A new file is
// always its owner's alone, whatever the file-creation mask: everything this program writes holds
// its user's data (Windows keeps a new file private through the profile folder's rights). False
// on any failure, which leaves no temporary file.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, bool owner_only);

// Makes the folder `path` (and the folders above it that are missing) for this program's files:
// the folder itself is its owner's alone, whatever the file-creation mask. True when the folder is
// there afterwards, made now or before.
bool MakePrivateFolder(const std::string& path);

// Writes `bytes` into a new file in `folder`, under a name that begins with `prefix`, ends with
// `suffix` and that no file had (a link planted under a name is never followed), readable by its
// owner alone; its path goes to `path`. False on any failure, which leaves no file.
bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix,
                         const std::string& suffix, std::string_view bytes, std::string& path);

} // namespace kerbolt
