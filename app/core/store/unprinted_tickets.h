// The note beside the data file of the tickets recorded but not yet handed to the printer. A
// ticket goes into it before its record is written and leaves it once its page went to the
// printer, so that after the program was ended in between, the next synchronisation knows that
// nobody holds a paper with its reference. The data file itself stays as the operator's server
// reads it.
#pragma once

#include "app/core/store/data_merge.h"

#include <string>
#include <vector>

namespace kerbolt::store {

// The note's path: the data file's with ".unprinted".
std::string UnprintedNotePath(const std::string& data_file);

// The tickets the note names; none when there is no note.
std::vector<TicketIdentity> ReadUnprinted(const std::string& data_file);

// Adds a ticket to the note; false when the note could not be written.
bool NoteUnprinted(const std::string& data_file, const TicketIdentity& ticket);

// Takes a ticket out of the note (its page went to the printer, or its record was never
// written); the note goes when it names none.
void NotePrinted(const std::string& data_file, const TicketIdentity& ticket);

// A ticket that took a new reference stays unprinted under it.
void NoteRenumbered(const std::string& data_file, const std::vector<RenumberedTicket>& tickets);

} // namespace kerbolt::store
