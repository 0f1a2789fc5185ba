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

bool TicketHandedOver(const std::string& data_file, const store::IndemniteRecord& record) {
    const auto lock = web::LockDataFile();
    return store::NoteHandedOver(data_file, Identity(record));
}

bool TicketPrinted(const std::string& data_file, const store::IndemniteRecord& record) {
    const auto lock = web::LockDataFile();
    return store::NotePrinted(data_file, Identity(record));
}

void TicketNotHandedOver(const store::IndemniteRecord& record) {
    store::ForgetPrinting(Identity(record));
}

bool TicketClaim::Record(const std::string& data_file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (recorded_) return claimed_.saved.written;
    recorded_ = true;
    claimed_.draft = BuildTicketDraft(state_, entry_, now_);
    SavedTicket& saved = claimed_.saved;
    saved.number = claimed_.draft.number;
    // A record under the largest 32-bit number would leave no number for the next one.
    if (saved.number == std::numeric_limits<std::int32_t>::max()) return false;
    saved.reference = claimed_.draft.record.NumIndemn;
    // Noted before it is recorded: a program ended before the page went to the printer leaves a
    // record whose reference nobody holds on paper, and the note says so.
    const store::TicketIdentity identity = Identity(claimed_.draft.record);
    if (!store::NoteUnprinted(data_file, identity)) {
        claimed_.unusable_file = store::UnprintedNotePath(data_file);
        return false;
    }
    saved.written = store::WriteIndemnite(data_file, saved.number, claimed_.draft.record);
    if (!saved.written) {
        store::NotePrinted(data_file, identity);
        // The user learns which file refused the record, and why when its write said.
        if (claimed_.unusable_file.empty()) claimed_.unusable_file = data_file;
    }
    return saved.written;
}

ClaimedTicket TicketClaim::Run(IFtp& ftp, IClock& clock) {
    // Runs under the data file's lock, on the merged file when the server answered.
    const auto record = [this](const std::string& data_file) { return Record(data_file); };
    const web::SyncResult sync =
        web::SyncDataFile(ftp, clock, nullptr, state_.DataFile, state_.AccountKey,
                          /*upload=*/false, record);
    const std::lock_guard<std::mutex> lock(mutex_);
    ClaimedTicket claimed = claimed_;
    claimed.saved.uploaded = claimed.saved.written && sync.uploaded;
    claimed.shared_references = sync.shared_references;
    claimed.server_refused = web::RefusedCertificate(sync);
    claimed.renumbered = sync.renumbered;
    claimed.refusal = sync.refusal;
    claimed.kept_on_server = sync.kept_on_server;
    if (claimed.unusable_file.empty()) claimed.unusable_file = sync.unusable_file;
    return claimed;
}

ClaimedTicket TicketClaim::WithoutServer() {
    const auto lock = web::LockDataFile();
    bool recorded_before = false;
    {
        const std::lock_guard<std::mutex> claim(mutex_);
        without_server_ = true;
        recorded_before = recorded_;
    }
    // The synchronisation goes on beside: it finds the ticket recorded, and sends it if it can.
    const bool unowed =
        !recorded_before && Record(state_.DataFile) && !web::OweUpload(state_.DataFile);
    const std::lock_guard<std::mutex> claim(mutex_);
    ClaimedTicket claimed = claimed_;
    if (unowed && claimed.unusable_file.empty())
        claimed.unusable_file = web::OwedMark(state_.DataFile);
    claimed.saved.uploaded = false;
    return claimed;
}

bool TicketClaim::WentWithoutServer() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return without_server_;
}

} // namespace kerbolt::ticket
