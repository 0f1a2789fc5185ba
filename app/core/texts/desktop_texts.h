// Messages about the desktop around the windows: a document or page that did not open, and a
// setting that could not be kept.
#pragma once

#include <string>

namespace kerbolt::texts {

// A document the desktop could not open: the user learns where the file is, to open it himself.
std::string DocumentNotOpenedMessage(int language, const std::string& path);

// A page the desktop could not open: the user learns its address.
std::string PageNotOpenedMessage(int language, const std::string& url);

// A setting the settings file could not take: it holds until the program ends, not after.
std::string SettingNotSavedMessage(int language, const std::string& settings_path);

// A file the program keeps beside the data file that could not be read or written: the user
// learns where it is, and what may stand in its way.
std::string FileNotUsableMessage(int language, const std::string& path);

// Added when a print was refused for it.
std::string NothingPrintedText(int language);

} // namespace kerbolt::texts
