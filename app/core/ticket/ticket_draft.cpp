/*
 * Builds the draft of a ticket from the program state and the user's entry. One snapshot of the
 * data file gives both the next number and the next reference number. The preview is built from
 * the state's ticket texts, the entry and that reference, and the record to store gets the same
 * place, time, plates, amount, account key and reference.
 */
#include "app/core/ticket/ticket_draft.h"

#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"

namespace kerbolt::ticket {

TicketDraft BuildTicketDraft(const store::State& state, const TicketEntry& entry,
                             const DateTime& now) {
    TicketDraft draft;
    draft.place_index = entry.place_index;
    // One look at the data file for the number and the spot: both come from the same content.
    const store::Snapshot data_file(state.DataFile);
    draft.number = store::NextIndemniteNumber(data_file);
    const std::int32_t reference = store::NextReferenceNumber(data_file);

    TicketInputs inputs;
    inputs.language = state.Language;
    inputs.title = state.TicketTitle;
    inputs.text = state.TicketText;
    inputs.amount = state.TicketAmount;
    inputs.footer = state.TicketFooter;
    // A negative place_index reads no spot address, and the input keeps its default.
    if (entry.place_index >= 0)
        inputs.spot_address = data_file.ReadIni(store::PlaceSection(entry.place_index), "adresse");
    inputs.plates = entry.plates;
    inputs.account_key = state.AccountKey;
    inputs.record_number = reference;
    inputs.previous_amount_label = entry.previous_amount_label;
    draft.preview = BuildTicketPreview(inputs);

    draft.record = store::MakeIndemniteRecord(entry.place_index, now, entry.plates,
                                              state.TicketAmount, state.AccountKey, reference);
    return draft;
}

} // namespace kerbolt::ticket
