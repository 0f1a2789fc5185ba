// Messages about the desktop around the windows: a document or page that did not open, and a
// setting that could not be kept.
#pragma once

#include "app/platform/file_replace.h"

#include <string>

namespace kerbolt::texts {

// A document the desktop could not open: the user learns where the file is, to open it himself.
std::string DocumentNotOpenedMessage(int language, const std::string& path);

// A page the desktop could not open: the user learns its address.
std::string PageNotOpenedMessage(int language, const std::string& url);

// A setting the settings file could not take: it holds until the program ends, not after.
std::string SettingNotSavedMessage(int language, const std::string& settings_path);

// A file of the user's data that could not be read or written: the user learns where it is, and
// why when its last write failed for a cause he can remedy (a full disk, a folder he may not
// write in, something else in its place); otherwise what may stand in its way.
std::string FileNotUsableMessage(int language, const std::string& path, WriteFault fault);
// The same, with the cause the last write of `path` failed for.
std::string FileNotUsableMessage(int language, const std::string& path);

// Added when a print was refused for it.
std::string NothingPrintedText(int language);

} // namespace kerbolt::texts
