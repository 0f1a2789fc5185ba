// Print and save, without the printing: the refusals, the compensation record and its upload.
#pragma once

#include "app/core/store/app_state.h"
#include "app/core/store/data_merge.h"
#include "app/core/store/records.h"
#include "app/core/ticket/ticket_draft.h"
#include "app/core/web/data_transfers.h"
#include "app/platform/ports.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kerbolt::ticket {

// The number of the message that refuses the entry (1: no plates, 2: no spot), 0 when it may
// be printed. Plates of blanks only are plates.
int CheckPrintEntry(const std::string& plates, int place_index);

struct SavedTicket {
    std::int32_t number = 0;
    std::string reference; // the account key, "-" and the number
    bool written = false;
    bool uploaded = false;
};

// A ticket numbered, recorded and sent: the draft that is printed and what became of it.
struct ClaimedTicket {
    TicketDraft draft;
    SavedTicket saved;
    // References printed on two tickets that the user is to be told of (see SyncResult).
    std::vector<std::string> shared_references;
    // True when the server was refused for its certificate: the user is told why.
    std::optional<CertificateFault> server_refused;
    // Tickets never printed that took a new reference (see SyncResult).
    std::vector<store::RenumberedTicket> renumbered;
    // A file beside the data file that could not be read or written (see SyncResult); empty
    // when none.
    std::string unusable_file;
    // What the server refused, and the copies of the account's data it keeps (see SyncResult).
    web::ServerRefusal refusal = web::ServerRefusal::None;
    std::vector<std::string> kept_on_server;
};

// What tells a recorded ticket apart in the note of tickets not yet printed.
store::TicketIdentity Identity(const store::IndemniteRecord& record);

// Notes, before the ticket's page is handed to the printer, that it may be on paper from now on:
// whatever becomes of the program, its reference is never given to another ticket. False when the
// note could not be written: the page must not be handed over.
bool TicketHandedOver(const std::string& data_file, const store::IndemniteRecord& record);

// Takes a ticket out of the note of tickets not yet printed: its page went to the printer. False
// when the note could not be written (the ticket then stays noted as handed over).
bool TicketPrinted(const std::string& data_file, const store::IndemniteRecord& record);

// The ticket recorded for a print will not be handed to the printer by this program after all.
void TicketNotHandedOver(const store::IndemniteRecord& record);

// Each of these holds the data file's lock while it changes the note: the transfer thread notes
// tickets under it too.

// A print's claim that the user may stop waiting for: the synchronisation records the ticket on
// the merged file (Run, on the transfer thread), or, when the user goes on without the server
// first, the window records it on the local file alone (WithoutServer, as a print without the
// server does); the ticket is recorded once either way.
class TicketClaim {
public:
    TicketClaim(store::State state, TicketEntry entry, DateTime now)
        : state_(std::move(state)), entry_(std::move(entry)), now_(now) {}

    // Records the ticket and uploads the data file, in one synchronisation: the server's copy is
    // merged in first and the ticket takes the next number of the merged file, so that two
    // computers of one account never print one reference while both reach the server. Every
    // value is computed before the first key is written, and the keys go to the file in one
    // replacement, so that a record is either written whole or not at all; without it nothing
    // new is uploaded.
    ClaimedTicket Run(IFtp& ftp, IClock& clock);
    // The ticket as recorded, by the synchronisation if it came first, else now on the local
    // file, the upload owed; `saved.written` is false when it could not be recorded.
    ClaimedTicket WithoutServer();
    // True once WithoutServer was called: the synchronisation's own result prints nothing.
    bool WentWithoutServer();

private:
    // Under the data file's lock.
    bool Record(const std::string& data_file);

    const store::State state_;
    const TicketEntry entry_;
    const DateTime now_;
    std::mutex mutex_;
    bool recorded_ = false;
    bool without_server_ = false;
    ClaimedTicket claimed_;
};

} // namespace kerbolt::ticket
