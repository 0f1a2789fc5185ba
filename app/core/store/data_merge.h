// Bringing two copies of the data file together, this computer's and the server's, against the
// copy both last agreed on (the base): what either side changed since then is kept. The operator
// writes only "Mandat" and "datepaiement" into the server's copy and may delete their lines; the
// program writes everything else and never deletes a key or a section.
#pragma once

#include "app/core/store/ini_file.h"

#include <cstdint>
#include <functional>
#include <optional>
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
// ticket of the server's copy (it took a new number and a new reference), or its reference to a
// ticket on paper (it took a new reference).
struct RenumberedTicket {
    std::string reference;     // the reference it was recorded under
    std::string new_reference; // the reference it is recorded under now
    std::string plates;
    std::string date;
    std::string time;
    std::string section; // the section that holds it now, in plain text
};

// What a merge found beside the merged bytes.
struct MergeReport {
    // Printed references that now name two different tickets (one of them moved to a free
    // number, keeping the reference printed on its paper).
    std::vector<std::string> shared_references;
    // Tickets never printed whose number another ticket of the server's copy holds.
    std::vector<RenumberedTicket> renumbered;
};

// Where the values of this computer's copy came from, for a merge that must not count what this
// computer took from a server's copy as its own change.
enum class LocalWrite {
    None,   // the value came from a server's copy (or was there before anything was recorded)
    Unsent, // this computer wrote this very value, and it has not been sent since
    Sent,   // this computer wrote it and sent it, but never saw the server hold it
    // Not this computer's: the value its file held when it wrote the one it has noted. A server's
    // copy that holds it holds nothing written after this computer's value.
    Replaced,
};
// Asked with a section's name as stored, the key's plain name in lower case, and this computer's
// value as stored, or none when its copy has no line for the key (an operator's line it deleted
// on the operator's behalf, see OwnWrites).
using LocalWrites = std::function<LocalWrite(std::string_view section, const std::string& key,
                                             std::optional<std::string_view> value)>;

// How the two copies of a merge stand to each other.
struct MergeRules {
    // When set, only what it names as written here counts as this computer's change: any other
    // value of this computer's copy yields to the server's. A value it sent and never saw on the
    // server also yields when the server's copy changed it since the base (the upload may have
    // arrived and been changed after). When empty, a value that differs from the base is this
    // computer's change.
    LocalWrites writes;
    // The server's side is a copy left beside the server's copy by a broken upload, as old as it
    // may be: it only fills in keys and sections this computer's copy lacks. It changes no value
    // (the operator's included: one it holds may have been deleted on the server since), deletes
    // nothing, and a ticket of it under a number this computer's copy gives another ticket stays
    // out (the computer that uploaded it brings it again, knowing whether it was printed).
    bool leftover = false;
    // With `leftover`: the copy is one an upload of this computer moved aside, the server's copy
    // that upload was made from (`base`) with what the operator wrote into it since. The
    // operator's keys it changed or deleted since the base are taken as the server's; the rest is
    // as for any copy left beside.
    bool operator_edits = false;
    // An operator's key this computer's copy lacks was lost (the copy may be older than the
    // base: a file put back from the backups), never deleted here. False only where this
    // computer's copy is known to descend from the base, the deletion of a server's copy merged
    // in since included (the copy an upload of this synchronisation replaced).
    bool lacking_is_lost = true;
};

// The merged file's bytes:
// - every section of both copies: a section one copy lacks is kept as the other holds it (a
//   copy cut short or damaged must never take sections away);
// - within a section both hold, each key by the three-way rule against the same section of
//   `base`: a side that changed or deleted the key since the base wins; when both changed it,
//   "Mandat" and "datepaiement" take the server's value (or its deletion) and every other key
//   takes this computer's (see MergeRules for what counts as this computer's change). Emptying a
//   value is a change. Only the server deletes a key, and only one of the operator's: a key of
//   the program's that a copy lacks was lost, not deleted, and keeps the other side's value or
//   the base's (also when both copies lack it); an operator's key this computer's copy lacks was
//   lost too, as the program never deletes one;
// - the last line of either copy cut short mid-line (a save or an upload broken off) counts for
//   nothing, and neither do the keys its section lacks after it: a cut section name makes no
//   section;
// - two different tickets under one "INDEMNITE" number: the server's keeps the number, the local
//   one moves to the next free number. A ticket named in `unprinted` (recorded but never handed
//   to the printer) takes the next free reference as well and goes to the report's
//   `renumbered`; any other keeps its keys, since its reference is on paper, and its reference
//   goes to `shared_references` when another ticket on paper carries it too. Two sections under
//   one number that differ only by their reference hold one ticket whose reference changed;
// - a ticket named in `unprinted` that carries a reference another ticket of the result carries
//   too (one on paper, moved to a free number by a computer that could not see this one) takes
//   the next free reference and goes to `renumbered`;
// - sections in the order the program writes them: "INFOS", the spots, the tickets by number,
//   then any other section.
// Merging the result again with the same server copy and base, or with itself, gives the same
// bytes.
std::string MergeDataFiles(const Document& local, const Document& server, const Document& base,
                           MergeReport* report = nullptr,
                           const std::vector<TicketIdentity>& unprinted = {},
                           const MergeRules& rules = {});
// The same without a base (the copies never agreed, or the base was lost): nothing can be told
// deleted, and every key the copies hold differently counts as changed on both sides.
std::string MergeDataFiles(const Document& local, const Document& server,
                           MergeReport* report = nullptr,
                           const std::vector<TicketIdentity>& unprinted = {});
// The same bytes handed to `take` a section at a time, in order, until it returns false: a caller
// that only compares them with a file's needs no buffer of the file's size.
void MergeDataFiles(const Document& local, const Document& server, const Document& base,
                    MergeReport* report, const std::vector<TicketIdentity>& unprinted,
                    const std::function<bool(std::string_view)>& take,
                    const MergeRules& rules = {});

// True for the operator's keys, "Mandat" and "datepaiement" (plain, in lower case): the program
// itself never writes one.
bool IsOperatorKey(const std::string& plain_lower_key);

// The number in a ticket reference "KEY-n", or -1 when it is none.
std::int32_t ReferenceNumber(std::string_view reference);

// True when the two copies hold the same program's sections with the same program's keys and
// values: they differ at most by what the operator wrote (the operator's keys, sections of its
// own), so that one descends from the other by the operator's edits alone.
bool SameProgramContent(const Document& a, const Document& b);
// True when the two copies hold the same operator's keys with the same values in the program's
// sections, and the same sections of the operator's own: what the operator wrote is alike.
bool SameOperatorContent(const Document& a, const Document& b);

// True when `copy` holds every section and key of `mine` with the same value (a last line cut
// short in `copy` holds nothing): the server's copy then lacks nothing this computer has.
bool HoldsAll(const Document& copy, const Document& mine);

} // namespace kerbolt::store
