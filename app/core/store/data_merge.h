// Bringing two copies of the data file together, this computer's and the server's, against the
// copy both last agreed on (the base): what either side changed since then is kept. The operator
// writes only "Mandat" and "datepaiement" into the server's copy and may delete their lines; the
// program writes everything else and never deletes a key or a section.
#pragma once

#include "app/core/store/ini_file.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kerbolt::store {

// True when the copy is a data file of this account: its "INFOS" section names an address whose
// key is `account_key`. An error page or junk sent in place of the file is none.
bool IsAccountDataFile(const Document& copy, const std::string& account_key);

// A ticket as this computer recorded it, told apart from any other by what the program wrote
// into it (plain texts, as the record readers give them).
struct TicketIdentity {
    std::string reference; // "NumIndemn"
    std::string plates;    // "nPlaques"
    std::string date;
    std::string time; // "heure"
    bool operator==(const TicketIdentity& other) const {
        return reference == other.reference && plates == other.plates && date == other.date &&
               time == other.time;
    }
};

// A ticket of this computer that was never printed and had to leave its number to another
// ticket of the server's copy: it took a new number and a new reference.
struct RenumberedTicket {
    std::string reference;     // the reference it was recorded under
    std::string new_reference; // the reference it is recorded under now
    std::string plates;
    std::string date;
    std::string time;
};

// What a merge found beside the merged bytes.
struct MergeReport {
    // Printed references that now name two different tickets (one of them moved to a free
    // number, keeping the reference printed on its paper).
    std::vector<std::string> shared_references;
    // Tickets never printed whose number another ticket of the server's copy holds.
    std::vector<RenumberedTicket> renumbered;
};

// The merged file's bytes:
// - every section of both copies: a section one copy lacks is kept as the other holds it (a
//   copy cut short or damaged must never take sections away);
// - within a section both hold, each key by the three-way rule against the same section of
//   `base`: a side that changed or deleted the key since the base wins; when both changed it,
//   "Mandat" and "datepaiement" take the server's value (or its deletion) and every other key
//   takes this computer's. Emptying a value is a change. Only the operator's keys are ever
//   deleted: a key of the program's that a copy lacks was lost, not deleted, and keeps the
//   other side's value or the base's;
// - the last line of either copy cut short mid-line (a save or an upload broken off) counts for
//   nothing, and neither do the keys its section lacks after it: a cut section name makes no
//   section;
// - two different tickets under one "INDEMNITE" number: the server's keeps the number, the local
//   one moves to the next free number. A ticket named in `unprinted` (recorded but never handed
//   to the printer) takes the next free reference as well and goes to the report's
//   `renumbered`; any other keeps its keys, since its reference is on paper, and its reference
//   goes to `shared_references` when another ticket carries it too;
// - sections in the order the program writes them: "INFOS", the spots, the tickets by number,
//   then any other section.
// Merging the result again with the same server copy and base, or with itself, gives the same
// bytes.
std::string MergeDataFiles(const Document& local, const Document& server, const Document& base,
                           MergeReport* report = nullptr,
                           const std::vector<TicketIdentity>& unprinted = {});
// The same without a base (the copies never agreed, or the base was lost): nothing can be told
// deleted, and every key the copies hold differently counts as changed on both sides.
std::string MergeDataFiles(const Document& local, const Document& server,
                           MergeReport* report = nullptr,
                           const std::vector<TicketIdentity>& unprinted = {});
// The same bytes handed to `take` a section at a time, in order, until it returns false: a caller
// that only compares them with a file's needs no buffer of the file's size.
void MergeDataFiles(const Document& local, const Document& server, const Document& base,
                    MergeReport* report, const std::vector<TicketIdentity>& unprinted,
                    const std::function<bool(std::string_view)>& take);

// The number in a ticket reference "KEY-n", or -1 when it is none.
std::int32_t ReferenceNumber(std::string_view reference);

// True when `copy` holds every section and key of `mine` with the same value (a last line cut
// short in `copy` holds nothing): the server's copy then lacks nothing this computer has.
bool HoldsAll(const Document& copy, const Document& mine);

} // namespace kerbolt::store
