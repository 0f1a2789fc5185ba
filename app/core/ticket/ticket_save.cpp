#include "app/core/ticket/ticket_save.h"

#include "app/core/store/records.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/core/web/data_transfers.h"

#include <limits>

namespace kerbolt::ticket {

int CheckPrintEntry(const std::string& plates, int place_index) {
    if (plates.empty()) return 1;
    if (place_index < 0) return 2;
    return 0;
}

store::TicketIdentity Identity(const store::IndemniteRecord& record) {
    return {record.NumIndemn, record.nPlaques, record.date, record.heure};
}

void TicketPrinted(const std::string& data_file, const store::IndemniteRecord& record) {
    store::NotePrinted(data_file, Identity(record));
}

ClaimedTicket ClaimTicket(const store::State& state, IFtp& ftp, const TicketEntry& entry,
                          const DateTime& now) {
    ClaimedTicket claimed;
    // Runs under the data file's lock, on the merged file when the server answered.
    const auto record = [&](const std::string& data_file) {
        claimed.draft = BuildTicketDraft(state, entry, now);
        SavedTicket& saved = claimed.saved;
        saved.number = claimed.draft.number;
        // A record under the largest 32-bit number would leave no number for the next one.
        if (saved.number == std::numeric_limits<std::int32_t>::max()) return false;
        saved.reference = claimed.draft.record.NumIndemn;
        // Noted before it is recorded: a program ended before the page went to the printer
        // leaves a record whose reference nobody holds on paper, and the note says so.
        const store::TicketIdentity identity = Identity(claimed.draft.record);
        if (!store::NoteUnprinted(data_file, identity)) return false;
        saved.written = store::WriteIndemnite(data_file, saved.number, claimed.draft.record);
        if (!saved.written) store::NotePrinted(data_file, identity);
        return saved.written;
    };
    const web::SyncResult sync =
        web::SyncDataFile(ftp, nullptr, state.DataFile, state.AccountKey, /*upload=*/false, record);
    claimed.saved.uploaded = claimed.saved.written && sync.uploaded;
    claimed.shared_references = sync.shared_references;
    claimed.server_untrusted = sync.outcome == web::SyncOutcome::Untrusted;
    claimed.renumbered = sync.renumbered;
    return claimed;
}

} // namespace kerbolt::ticket
