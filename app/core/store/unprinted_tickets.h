// The note beside the data file of the tickets recorded but not yet printed. A ticket goes into
// it before its record is written; it is noted as handed over just before its page is handed to
// the printer, and leaves the note once the printer took the page. After the program was ended
// in between, the next synchronisation knows which tickets nobody holds a paper of (never handed
// over: they may take a free reference) and which may be on paper (their reference stays). A
// ticket never handed over stays noted once the user was told of it: a paper another computer
// printed under its reference may turn up at any later synchronisation. A
// note the previous release wrote says nothing of the hand-over: each of its tickets may be on
// paper, and keeps its reference. The data file itself stays as the operator's server reads it.
//
// The note is read and written with the care of the data file: a note that is there but cannot
// be read (a folder in its place, a file its user may not read) is never taken for an empty one
// and never replaced; each change says whether it was written. Its writers hold the data file's
// lock (web::LockDataFile): the windows' thread and the transfer thread both change it.
#pragma once

#include "app/core/store/data_merge.h"

#include <string>
#include <vector>

namespace kerbolt::store {

// The note's path: the data file's with ".unprinted".
std::string UnprintedNotePath(const std::string& data_file);

// A ticket of the note and whether its page may have reached the printer (or nobody knows).
struct NotedTicket {
    TicketIdentity ticket;
    bool handed_over = false;
    bool told = false; // never handed over, and the user was told so
};

struct UnprintedNote {
    // False when the note is there but could not be read: it names nobody for sure.
    bool readable = true;
    std::vector<NotedTicket> tickets;
    // Lines this release does not read (written by a later one, or changed by hand): each change
    // writes them back as they stand, and they name no ticket to renumber.
    std::vector<std::string> unknown_lines;
};

// The note as it stands; no tickets when there is none. A last line cut short names nobody, as
// the data file's last line cut short counts for nothing.
UnprintedNote ReadNote(const std::string& data_file);

// Every ticket the note names, handed over or not; none when there is no readable note.
std::vector<TicketIdentity> ReadUnprinted(const std::string& data_file);

// The tickets a merge may give a free reference when another ticket took their number: noted,
// never handed over to the printer, and not about to be printed by this program. None when the
// note cannot be read: a ticket that may be on paper keeps its reference.
std::vector<TicketIdentity> Renumberable(const std::string& data_file);

// Adds a ticket to the note, as about to be printed by this program; false when the note could
// not be read or written.
bool NoteUnprinted(const std::string& data_file, const TicketIdentity& ticket);

// Notes that the ticket's page is about to be handed to the printer: from now on it may be on
// paper, whatever becomes of this program. False when the note could not be read or written.
bool NoteHandedOver(const std::string& data_file, const TicketIdentity& ticket);

// Takes a ticket out of the note (its page went to the printer, or its record was never
// written); the note goes when it names none. False when the note could not be read or written.
bool NotePrinted(const std::string& data_file, const TicketIdentity& ticket);

// A ticket that took a new reference stays unprinted under it: noted under the new one beside the
// old, before the data file takes it. False when the note could not be read or written.
bool NoteRenumbered(const std::string& data_file, const std::vector<RenumberedTicket>& tickets);
// Once the data file holds the new references: the old ones leave the note. False when the note
// could not be read or written (the old ones then stay, naming no ticket of the file).
bool ForgetFormerReferences(const std::string& data_file,
                            const std::vector<RenumberedTicket>& tickets);

// Ends this program's claim on a ticket it recorded and will not print after all (the window
// went before the page was made): from now on a merge may give it a free reference.
void ForgetPrinting(const TicketIdentity& ticket);

// At start-up, once the server holds the data file: the tickets recorded and never handed over
// to the printer keep their reference from now on unless a paper carries it; they stay in the
// note, noted as told. The tickets that may have been printed leave it. Gives the tickets never
// handed over that were not told before; `written` is false when the note could not be read or
// rewritten (it then stays as it was, and nobody is named).
std::vector<TicketIdentity> SettleNote(const std::string& data_file, bool& written);

} // namespace kerbolt::store
