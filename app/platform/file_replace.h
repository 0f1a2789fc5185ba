// A file's content replaced in one step with the system's own calls: a temporary file beside it,
// written, flushed to the disk, then renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace kerbolt {

// What the temporary file's name adds to the file's name, before six random characters.
inline constexpr std::string_view kTemporarySuffix = ".~tmp";

// Replaces the content of `path` atomically: a new file beside it, renamed over it. What stands
// under the name is replaced, never written through: a symbolic link planted in the file's place
// is replaced by the file, and its target stays as it was, so that the account's data go nowhere
// but into the data folder (Windows keeps the path as it is). `owner_only` gives the file the
// mode 0600 from its first byte; otherwise an existing plain file keeps its mode. A new file is
// always its owner's alone, whatever the file-creation mask: everything this program writes holds
// its user's data (Windows keeps a new file private through the profile folder's rights). False
// on any failure, which leaves no temporary file; WriteFaultOf(path) then says why.
bool ReplaceFileContent(const std::string& path, std::string_view bytes, bool owner_only);

// Why a write of this program's files failed, as far as the user can do something about it.
enum class WriteFault {
    None,       // the last write of the file succeeded, or none failed
    DiskFull,   // no room left on the disk (or the user's quota is reached)
    NotAllowed, // the folder is read-only, or the user may not write in it
    InTheWay,   // something that is no plain file (a folder) stands under the name
    Other,      // any other cause
};

// Why the last write of `path` by this process failed (ReplaceFileContent, MakePrivateFolder,
// MakeNewPrivateFile): a file named to the user as unusable is named with its cause.
WriteFault WriteFaultOf(const std::string& path);

// Makes the folder `path` (and the folders above it that are missing) for this program's files:
// the folder itself is its owner's alone, whatever the file-creation mask, and one that was made
// open to others (by an earlier release) is closed to them. True when the folder is there
// afterwards, made now or before.
bool MakePrivateFolder(const std::string& path);

// Makes `path` a new, empty, plain file readable by its owner alone, for a writer that opens it by
// name next: whatever stood under the name (a link planted there, a file left over) goes first
// and is never followed, so the writer's content lands in a private file of the folder, whatever
// the file-creation mask. False when it cannot (WriteFaultOf says why). Windows keeps the path as
// it is.
bool MakeNewPrivateFile(const std::string& path);

// Writes `bytes` into a new file in `folder`, under a name that begins with `prefix`, ends with
// `suffix` and that no file had (a link planted under a name is never followed), readable by its
// owner alone; its path goes to `path`. False on any failure, which leaves no file.
bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix,
                         const std::string& suffix, std::string_view bytes, std::string& path);

} // namespace kerbolt
