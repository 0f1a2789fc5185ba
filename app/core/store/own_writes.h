// The record beside the data file of the values this computer wrote into it itself (contact
// details, spots, tickets) that the server may not hold yet. A synchronisation counts only these
// as this computer's changes: a value taken from a server's copy never does, whatever was ended
// or refused after it was taken. Each value is noted before the data file is written, so a
// program ended in between notes a value the file does not hold, which counts for nothing; the
// value noted before it, which the file still holds, stays noted beside it. A
// value leaves the record once a server's copy is seen to hold it; one that was sent and never
// seen there is noted as sent.
//
// The record is read and written under the data file's lock (web::LockDataFile), as the data file
// itself. It is in the data file's own form: a section per section of the data file, a key per
// key, each value preceded by one character saying whether it was sent.
#pragma once

#include "app/core/store/data_merge.h"
#include "app/core/store/scrambled_ini.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kerbolt::store {

// The record's path: the data file's with ".mine".
std::string OwnWritesPath(const std::string& data_file);

class OwnWrites {
public:
    // The record as it stands. `known()` is false when there is none (a data folder of the
    // previous release, or one that never wrote) or it cannot be read: nobody can then tell which
    // values were written here.
    static OwnWrites Load(const std::string& data_file);

    bool known() const { return known_; }
    bool empty() const { return values_.empty(); }
    // True when the record holds program values that were sent and that this computer's copy
    // `mine` still holds, and `copy` holds every one of them: an upload of this computer's (or
    // one that merged it) is in place there.
    bool SentHeldBy(const Document& copy, const Document& mine) const;
    // What the record says of this computer's value of a key (section as stored, key plain and in
    // lower case, value as stored); of a value it did not write, whether its write replaced it.
    // Asked with no value, it says whether the deletion of the key's line was noted.
    LocalWrite Of(std::string_view section, const std::string& key,
                  std::optional<std::string_view> value) const;

private:
    friend bool NoteOwnWrites(const std::string&, const std::vector<IniSection>&);
    friend bool NoteOwnWritesSent(const std::string&);
    friend bool NoteOwnWritesRefused(const std::string&, const OwnWrites&);
    friend bool NoteOperatorEditsUnsent(const std::string&, const Document&);
    friend bool ForgetOwnWritesHeld(const std::string&, const Document&);
    friend bool NoteOperatorEdits(const std::string&, const Document&, const Document&);
    bool Save(const std::string& data_file) const;

    struct Noted {
        std::string value; // as stored
        bool sent = false;
        bool deleted = false; // the key's line was deleted (an operator's, on its behalf)
    };
    bool known_ = false;
    // By section as stored and plain key in lower case.
    std::map<std::pair<std::string, std::string>, Noted> values_;
};

// Notes values about to be written into the data file by this computer (plain names and values,
// as the records' writers give them). False when the record could not be written: the value must
// then not be written either, or it would later read as taken from the server.
bool NoteOwnWrites(const std::string& data_file, const std::vector<IniSection>& sections);
// Notes every value of the record as sent, just before an upload.
bool NoteOwnWritesSent(const std::string& data_file);
// The upload the record was noted sent for was refused, and nothing of it reached the server:
// the values `before` (the record as it was just before) held unsent are unsent again, so that
// no server's copy counts as having perhaps changed them since.
bool NoteOwnWritesRefused(const std::string& data_file, const OwnWrites& before);
// Notes the operator's edits taken into the data file from a copy an upload of this computer moved
// aside (the copy the upload was made from, written to by the operator meanwhile), going from
// `before` to `after`: the server's copy in place may have been made before them, and the next
// uploads bring them as they bring this computer's own values. False when the record could not
// be written: the file must then not take them either.
bool NoteOperatorEdits(const std::string& data_file, const Document& before, const Document& after);
// A copy an upload moved aside, or a temporary upload left over, that holds operator's edits the
// record has as sent: the upload that was to bring them did not take its place (it did not move
// that copy aside, or it was left under its temporary name). They are unsent again: a server's
// copy that differs holds no later word of the operator's on them.
bool NoteOperatorEditsUnsent(const std::string& data_file, const Document& aside);
// Drops from the record the values `server_copy` holds, and writes the record even when empty:
// from then on this computer's changes are known. False when it could not be written.
bool ForgetOwnWritesHeld(const std::string& data_file, const Document& server_copy);

} // namespace kerbolt::store
