// What the data file's transfers (data_transfers.cpp) and its synchronisation
// (synchronisation.cpp) share beside the public interface.
#pragma once

#include "app/platform/ports.h"

#include <string>
#include <string_view>

namespace kerbolt::web::detail {

// The server's folder of the accounts' data files, named from the server's root. Downloads name
// it from the folder the login starts in, without the first slash, as they always have.
inline constexpr std::string_view kAccountsFolder = "/web/ctrl/KB/";

// The empty file whose date the server gives as its clock (IFtp::ServerTime), beside the data
// file: named as an upload of the account's under way, "<key>.<tag>.part", so that one a server
// would not let go is one of the account's leftovers, removed once stale like any other and
// skipped when leftovers are taken in, as it holds nothing.
inline constexpr std::string_view kClockProbeTag = ".clock.part";

// Writes or removes the mark that the server is owed the local file. False when the mark could
// not be written or removed: the caller names the file rather than let a debt go unrecorded (a
// program ended before its upload would forget it) or a paid one linger.
bool SetOwed(const std::string& data_file, bool owed);

// Keeps the local file's bytes as a dated copy before a synchronisation rewrites it, and only the
// newest copies. False when the copy could not be kept: the rewrite must not go on.
bool KeepBackup(IClock& clock, const std::string& data_file, const std::string& bytes);

} // namespace kerbolt::web::detail
