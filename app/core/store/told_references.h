// The note beside the data file of the shared references the user was told of. That two tickets
// of the data file carry one reference is read from the data file itself (SharedReferences); what
// the user was told of it is kept here, apart. A program ended after a merge wrote both tickets
// into the file and before the user saw the message leaves them in the file and not in the note:
// the next synchronisation names them again, however the merge that found them ended. The window
// notes a reference only once its message was shown, so the user may be told twice (the program
// ended in between), never not at all.
//
// One line per reference: the reference, a tab, and how many tickets carried it when the user was
// told; a third ticket under a reference told of is named again. A note that is there but cannot
// be read (a folder in its place, a file its user may not read) tells nobody anything and is
// never replaced. It is written by the windows' thread alone, under the data file's lock
// (web::LockDataFile); a synchronisation only reads it.
#pragma once

#include <string>
#include <vector>

namespace kerbolt::store {

// The note's path: the data file's with ".told".
std::string ToldNotePath(const std::string& data_file);

// The references that more than one ticket of the data file carries and that the user was not
// told of with as many tickets, sorted. All of them when the note is missing or cannot be read.
std::vector<std::string> UntoldSharedReferences(const std::string& data_file);

// Notes that the user was shown `references` as each naming the tickets the data file now holds
// under it (two at least). False when the note could not be read or written: the references are
// then named again next time.
bool NoteSharedReferencesTold(const std::string& data_file,
                              const std::vector<std::string>& references);

} // namespace kerbolt::store
