#include "app/core/store/data_merge.h"

#include "app/core/store/account_key.h"
#include "app/core/store/name_table.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/texts/ascii_case.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kerbolt::store {

namespace {

// Views into the two documents' lines, which outlive the merge: a file of a hundred thousand
// records holds close to a million keys and values, none of which the merge needs to copy.
using Entry = Document::EntryView;
using Entries = std::vector<Entry>;

// How many names ahead a table's slot is fetched while names are looked up one after another.
constexpr std::size_t kFetchAhead = 16;

// A copy's sections by their names as stored, each once (the first one counts, as when reading).
// Names stay as stored: a damaged name that reads as nothing is still kept as it is. A section's
// keys are read from the document when they are needed, never all held at once: a file of a
// hundred thousand records holds close to a million keys.
class Copy {
public:
    explicit Copy(const Document& whole) {
        // A cut last line is damage, whichever copy it ends: a value cut inside ("01.03.2" of
        // "01.03.2025") must not win over the other copy's whole one, and a section name cut
        // inside could read as another section's.
        if (whole.EndsMidLine()) {
            trimmed_ = std::make_unique<Document>(whole);
            trimmed_->DropIncompleteLastLine();
        }
        doc_ = trimmed_ ? trimmed_.get() : &whole;
        const std::size_t count = doc_->SectionCount();
        table_.Reset(count);
        names_.reserve(count);
        sections_.reserve(count);
        // The document's hashes of the names serve: names equal as stored are equal without
        // regard to case. Each name's slot is fetched a few names before it is filled.
        for (std::size_t i = 0; i < count; ++i) {
            if (i + kFetchAhead < count) table_.Fetch(doc_->SectionHashAt(i + kFetchAhead));
            const std::string_view name = doc_->SectionNameAt(i);
            if (table_.Add(doc_->SectionHashAt(i), names_.size(), Named{names_, name})) continue;
            sections_.push_back(i);
            names_.push_back(name);
        }
        if (count > 0) last_ = Find(doc_->SectionNameAt(count - 1), doc_->SectionHashAt(count - 1));
        // The section the cut line stood in, or the one before a section name cut short, may
        // have held more keys after the cut.
        cut_ = whole.EndsMidLine();
    }

    // The names in file order, each once, and their hashes.
    const std::vector<std::string_view>& Names() const { return names_; }
    std::size_t HashAt(std::size_t at) const { return doc_->SectionHashAt(sections_[at]); }
    // The place of a name of that hash in `Names()`, or nothing.
    std::optional<std::size_t> Find(std::string_view name, std::size_t hash) const {
        return table_.Find(hash, Named{names_, name});
    }
    // Brings the slot where a name of that hash is looked for into the cache, for a look-up a
    // little later.
    void Fetch(std::size_t hash) const { table_.Fetch(hash); }
    // The keys of the name at `at` in `Names()`, as stored.
    Entries KeysAt(std::size_t at) const { return doc_->EntryViewsAt(sections_[at]); }
    // True when the section of the name at `at` was cut short with the copy's last line.
    bool CutAt(std::size_t at) const { return cut_ && last_ == at; }

private:
    // Names are told apart as stored.
    struct Named {
        const std::vector<std::string_view>& names;
        std::string_view name;
        bool operator()(std::size_t at) const { return names[at] == name; }
    };

    std::unique_ptr<Document> trimmed_; // the copy without its cut last line
    const Document* doc_ = nullptr;
    std::vector<std::string_view> names_;
    std::vector<std::size_t> sections_; // the document's section for each name
    NameTable table_;                   // places in `names_` by their names
    std::optional<std::size_t> last_;   // the place in `names_` of the last section
    bool cut_ = false;                  // the copy ends mid-line
};

// A data file repeats a handful of key names in every section: each is unscrambled once per
// merge, not once per comparison (a file of thousands of records would take seconds otherwise).
class PlainKeys {
public:
    const std::string& Of(std::string_view stored) {
        const auto it = keys_.find(stored);
        if (it != keys_.end()) return it->second;
        std::string name(stored);
        std::string plain = texts::LowerAscii(DecodeText(name));
        return keys_.emplace(std::move(name), std::move(plain)).first->second;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> keys_;
};

// The keys that name a ticket beside its reference: its plates, date and time.
constexpr const char* kTicketNames[] = {"nplaques", "date", "heure"};

// Each entry of a section with its key unscrambled and lower-cased, looked up once: the merge
// compares every key of a section with every key of its other copy. Two names stored apart may
// read as one (a damaged file): each keeps its place among those, so that the n-th of them in one
// copy is merged with the n-th in the other and none takes another's value.
struct KeyedEntry {
    const Entry* entry;
    const std::string* key;
    std::size_t occurrence = 0; // how many entries before it read as the same name
};
using KeyedEntries = std::vector<KeyedEntry>;

KeyedEntries Keyed(PlainKeys& keys, const Entries& entries) {
    KeyedEntries keyed;
    keyed.reserve(entries.size());
    std::unordered_map<std::string_view, std::size_t> seen;
    for (const auto& e : entries) {
        const std::string& key = keys.Of(e.key);
        keyed.push_back({&e, &key, seen[key]++});
    }
    return keyed;
}

const Entry* FindKey(const KeyedEntries& entries, const std::string& plain_lower_key,
                     std::size_t occurrence = 0) {
    for (const KeyedEntry& e : entries) {
        if (e.occurrence == occurrence && *e.key == plain_lower_key) return e.entry;
    }
    return nullptr;
}

// A key's value in one copy of a section, as stored; nothing when the copy has no such key.
using Value = std::optional<std::string_view>;

// A section's keys in one copy, and which keys it lacks are gone. The operator deletes lines of
// its own keys in the server's copy; the program never deletes a key, so one missing from this
// computer's copy was lost (a copy cut short at a line's end, a damaged file, a file put back from
// the backups), and so is a key of the program's missing from the server's copy: neither says
// anything. Nor does a key of a section cut short mid-line (the last one of such a copy): the cut
// may have taken it.
struct Side {
    KeyedEntries entries;
    bool cut = false;
    bool mine = false; // this computer's copy: nothing it lacks was deleted

    // Whether the copy holds the key itself.
    bool Holds(const KeyedEntry& named) const {
        return FindKey(entries, *named.key, named.occurrence) != nullptr;
    }
    Value Of(const KeyedEntry& named, const Value& base) const {
        const std::string& plain_lower_key = *named.key;
        const Entry* e = FindKey(entries, plain_lower_key, named.occurrence);
        if (e != nullptr) return e->value;
        return cut || mine || !IsOperatorKey(plain_lower_key) ? base : Value();
    }
};

// A copy's section as a side of the merge. A section that lacks a key of the program's was cut
// short (at a line's end, where nothing shows it) or damaged: no key it lacks says anything, the
// operator's included.
Side SideOf(const Copy& copy, std::size_t at, KeyedEntries entries, const KeyedEntries& base,
            bool mine) {
    const bool lost_a_key = std::any_of(base.begin(), base.end(), [&](const KeyedEntry& agreed) {
        return !IsOperatorKey(*agreed.key) &&
               FindKey(entries, *agreed.key, agreed.occurrence) == nullptr;
    });
    return {std::move(entries), copy.CutAt(at) || lost_a_key, mine};
}

// The three-way rule for one key: a side that changed it since the base wins; when both did,
// the operator's keys take the server's value and the program's keys take this computer's. A
// deleted key is a change to nothing. Without a base (never agreed, or the base lost) every key
// that differs counts as changed on both sides and nothing counts as deleted: the rule then
// keeps whatever either side holds.
const Value& Pick(const std::string& plain_lower_key, const Value& mine, const Value& theirs,
                  const Value& base) {
    if (mine == theirs || theirs == base) return mine;
    if (mine == base) return theirs;
    return IsOperatorKey(plain_lower_key) ? theirs : mine;
}

// One key under the merge's rules: what the two copies hold of it (`held`: the copy holds the key
// itself, rather than standing in the base's value for a key it lost; `cut`: its section was cut
// short, so that what it lacks says nothing).
struct KeySides {
    Value mine;
    bool mine_held = false;
    Value theirs;
    bool held = false;
    bool server_cut = false;
    Value base;
};

// An operator's key. This computer never writes one: its copy holds what some server's copy held,
// and the server's copy, the one place the operator writes, holds them as they are now (a copy
// cut short stands in the base's value for what it lost). A copy left beside may be older than
// anything merged since, and changes none of them; the copy an upload of this computer moved
// aside gives what the operator changed in it since the base.
Value PickOperatorsKey(const MergeRules& rules, std::string_view section,
                       const std::string& plain_lower_key, const KeySides& k) {
    if (rules.operator_edits) return Pick(plain_lower_key, k.mine, k.theirs, k.base);
    if (rules.leftover) return k.mine;
    // Without a record of what this computer wrote, only the base tells the copies apart.
    if (!rules.writes) return Pick(plain_lower_key, k.mine, k.theirs, k.base);
    // What this computer took from a copy moved aside and has not seen the server hold (a value,
    // or a line deleted) goes up as its own change would, unless the operator changed the key
    // again since the base: the operator's later word wins.
    const Value own = k.mine_held ? k.mine : Value();
    if (rules.writes(section, plain_lower_key, own) == LocalWrite::Unsent)
        return k.theirs != k.base ? k.theirs : own;
    // A copy cut short may have lost the line with the rest: this computer's value stands.
    if (!k.held && k.server_cut) return k.mine;
    return k.held ? k.theirs : Value();
}

// A key of the program's.
Value PickProgramsKey(const MergeRules& rules, std::string_view section,
                      const std::string& plain_lower_key, const KeySides& k) {
    // A copy left beside the server's may be older than anything merged since: it fills gaps.
    if (rules.leftover) return k.mine ? k.mine : k.theirs;
    if (!rules.writes) return Pick(plain_lower_key, k.mine, k.theirs, k.base);
    const LocalWrite written =
        k.mine ? rules.writes(section, plain_lower_key, k.mine) : LocalWrite::None;
    switch (written) {
    case LocalWrite::Unsent:
        return k.mine;
    case LocalWrite::Sent:
        // Sent, and perhaps changed on the server after it arrived: a server that changed the
        // key since the base holds the later value, whichever computer wrote it. One that holds
        // an earlier value of this computer's, or the value its writes replaced, holds nothing
        // later (the base is older than this computer's writes when a program was ended before
        // it agreed).
        return k.theirs && k.theirs != k.base &&
                       rules.writes(section, plain_lower_key, k.theirs) == LocalWrite::None
                   ? k.theirs
                   : k.mine;
    case LocalWrite::None:
    case LocalWrite::Replaced:
        break;
    }
    // Taken from a server's copy: the server's copy now decides, unless it lost the key.
    return k.held && k.theirs ? k.theirs : k.mine;
}

// The keys of one section present in both copies, against the section as both last agreed on
// it (empty when they never did): this computer's order first, then the server's new keys, then
// the program's keys both copies lost, as the base holds them.
Entries MergeSection(std::string_view section, const Side& local, const Side& server,
                     const KeyedEntries& base, const MergeRules& rules) {
    Entries merged;
    merged.reserve(local.entries.size() + server.entries.size());
    const auto take = [&](const KeyedEntry& named) {
        const std::string& key = *named.key;
        const Entry* agreed = FindKey(base, key, named.occurrence);
        const Value base_value = agreed != nullptr ? Value(agreed->value) : Value();
        const Value mine = local.Of(named, base_value);
        const Value theirs = server.Of(named, base_value);
        const KeySides sides{mine,       local.Holds(named), theirs, server.Holds(named),
                             server.cut, base_value};
        const Value value = IsOperatorKey(key) ? PickOperatorsKey(rules, section, key, sides)
                                               : PickProgramsKey(rules, section, key, sides);
        // A name already written, as a reader tells names apart, would hide this line from
        // every reader: the one written first is the key.
        const auto written = [&](const Entry& e) {
            return texts::SameIgnoringAsciiCase(e.key, named.entry->key);
        };
        if (value && std::none_of(merged.begin(), merged.end(), written))
            merged.push_back({named.entry->key, *value, true});
    };
    for (const KeyedEntry& mine : local.entries)
        take(mine);
    for (const KeyedEntry& theirs : server.entries) {
        if (FindKey(local.entries, *theirs.key, theirs.occurrence) == nullptr) take(theirs);
    }
    for (const KeyedEntry& agreed : base) {
        if (!IsOperatorKey(*agreed.key) && !local.Holds(agreed) && !server.Holds(agreed))
            take(agreed);
    }
    return merged;
}

// Two sections under one ticket number hold the same ticket when every key the program wrote
// into both has one value. The reference alone may differ: the one computer that knows a ticket
// was never printed gives it a new reference when a paper carries its old one, and the ticket
// stays the one its plates, date and time name.
bool SameTicket(const KeyedEntries& local, const KeyedEntries& server) {
    bool reference_differs = false;
    for (const KeyedEntry& mine : local) {
        if (IsOperatorKey(*mine.key) || !mine.entry->complete) continue;
        const Entry* theirs = FindKey(server, *mine.key, mine.occurrence);
        if (theirs == nullptr || theirs->value == mine.entry->value) continue;
        if (*mine.key != "numindemn") return false;
        reference_differs = true;
    }
    if (!reference_differs) return true;
    return std::all_of(std::begin(kTicketNames), std::end(kTicketNames), [&](const char* key) {
        const Entry* a = FindKey(local, key);
        const Entry* b = FindKey(server, key);
        return a != nullptr && b != nullptr && a->complete && b->complete && !a->value.empty();
    });
}

// The kinds of section, in the order the program puts them: "INFOS", then the spots, then the
// tickets, then the rest (sections of later versions or of the operator, kept in their order).
enum class Group { Infos, Spots, Tickets, Others };

// Where the program puts a section: by its group, and by its number within the group.
struct Place {
    Group group = Group::Others;
    std::int32_t number = 0;
};

Place PlaceOf(std::string_view stored) {
    const std::string name = DecodeText(std::string(stored));
    if (name == kInfosSection) return {Group::Infos, 0};
    if (const std::int32_t n = SectionIndex(name, kPlacePrefix); n >= 0) return {Group::Spots, n};
    if (const std::int32_t n = SectionIndex(name, kIndemnitePrefix); n >= 0)
        return {Group::Tickets, n};
    return {Group::Others, 0};
}

// The number in a ticket reference, "KEY-n".
std::int32_t NumberOf(std::string_view reference) {
    const std::size_t dash = reference.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == reference.size()) return -1;
    std::int32_t n = 0;
    const char* first = reference.data() + dash + 1;
    const char* last = reference.data() + reference.size();
    const auto [end, ec] = std::from_chars(first, last, n);
    return ec == std::errc() && end == last && n >= 0 ? n : -1;
}

// Decides the references of the result's tickets: which the staying tickets carry, the new ones
// the local tickets that leave their number to one of the server's take, and the tickets this
// computer never printed that give up a reference another ticket carries. A reference on paper
// names one ticket; one that nobody holds a paper of yields.
class TicketReferences {
public:
    TicketReferences(PlainKeys& keys, const std::vector<TicketIdentity>& unprinted,
                     MergeReport* report)
        : keys_(keys), unprinted_(unprinted), report_(report) {}

    // A ticket that keeps its number `number`, carrying `reference` in the result. True when this
    // computer recorded it and never printed it.
    bool Stays(const Entries& ticket, const std::string& reference, std::int32_t number) {
        const std::int32_t n = NumberOf(reference);
        // A ticket without a reference of its own may have been printed with its number's.
        top_ = std::max(top_, n >= 0 ? n : number);
        if (reference.empty()) return false;
        ++carriers_[reference];
        if (NeverPrinted(Identity(ticket, reference))) return true;
        on_paper_.insert(reference);
        return false;
    }

    // A ticket that will move: a new reference given to any ticket must not be its reference.
    void Sees(const Entries& ticket) {
        top_ = std::max(top_, NumberOf(Value(ticket, "numindemn")));
    }

    // A ticket that moves to the section `name`: the new "NumIndemn" it takes (stored in
    // `store`), or null when it keeps its keys.
    const std::string* Moves(const Entries& ticket, std::string_view name,
                             std::deque<std::string>& store) {
        const TicketIdentity identity = Identity(ticket, Value(ticket, "numindemn"));
        if (NeverPrinted(identity)) return Renumber(identity, name, store);
        // Its reference is on paper and stays: it names two tickets only when another paper
        // carries it too.
        if (!on_paper_.insert(identity.reference).second && report_ != nullptr)
            report_->shared_references.push_back(identity.reference);
        ++carriers_[identity.reference];
        return nullptr;
    }

    // A ticket that stays under `name` and was never printed: the new "NumIndemn" it takes when
    // another ticket carries its reference too, or null.
    const std::string* Frees(const Entries& ticket, const std::string& reference,
                             std::string_view name, std::deque<std::string>& store) {
        std::size_t& carriers = carriers_[reference];
        if (carriers < 2) return nullptr;
        --carriers;
        return Renumber(Identity(ticket, reference), name, store);
    }

private:
    // Nobody holds a paper with its reference: it takes the next one nobody carries.
    const std::string* Renumber(const TicketIdentity& identity, std::string_view name,
                                std::deque<std::string>& store) {
        const std::size_t dash = identity.reference.rfind('-');
        std::string renumbered = identity.reference.substr(0, dash) + "-" + std::to_string(++top_);
        ++carriers_[renumbered];
        if (report_ != nullptr) {
            report_->renumbered.push_back({identity.reference, renumbered, identity.plates,
                                           identity.date, identity.time,
                                           DecodeText(std::string(name))});
        }
        return &store.emplace_back(EncodeText(renumbered));
    }

    bool NeverPrinted(const TicketIdentity& identity) const {
        return std::find(unprinted_.begin(), unprinted_.end(), identity) != unprinted_.end();
    }

    TicketIdentity Identity(const Entries& ticket, const std::string& reference) {
        return {reference, Value(ticket, "nplaques"), Value(ticket, "date"),
                Value(ticket, "heure")};
    }

    std::string Value(const Entries& ticket, const char* plain_key) {
        for (const Entry& e : ticket) {
            if (e.complete && keys_.Of(e.key) == plain_key) return DecodeText(std::string(e.value));
        }
        return {};
    }

    PlainKeys& keys_;
    const std::vector<TicketIdentity>& unprinted_;
    MergeReport* report_;
    std::int32_t top_ = -1;
    std::unordered_map<std::string, std::size_t> carriers_; // tickets by reference
    std::unordered_set<std::string> on_paper_;              // references a paper may carry
};

} // namespace

bool IsOperatorKey(const std::string& plain_lower_key) {
    return plain_lower_key == "mandat" || plain_lower_key == "datepaiement";
}

std::int32_t ReferenceNumber(std::string_view reference) {
    return NumberOf(reference);
}

bool IsAccountDataFile(const Document& copy, const std::string& account_key) {
    const auto mail = copy.Value(EncodeText(kInfosSection), EncodeText("mail"));
    if (!mail) return false;
    const std::string address = DecodeText(*mail);
    return !address.empty() && ComputeAccountKey(address) == account_key;
}

namespace {

// One merge of two copies, in its steps: which sections the result holds under each name, where
// the local tickets that leave their number go, the order of the sections, then their bytes.
class Merge {
public:
    Merge(const Document& local_doc, const Document& server_doc, const Document& base_doc,
          const MergeRules& rules)
        : rules_(rules), local_(local_doc), server_(server_doc), base_(base_doc) {
        merged_.reserve(local_.Names().size() + server_.Names().size());
        local_moved_.assign(local_.Names().size(), false);
        of_server_.resize(server_.Names().size());
        joined_.assign(server_.Names().size(), false);
    }

    // The local sections first: they decide which of the server's sections stay as they are.
    void TakeLocal() {
        for (std::size_t at = 0; at < local_.Names().size(); ++at) {
            if (at + kFetchAhead < local_.Names().size())
                server_.Fetch(local_.HashAt(at + kFetchAhead));
            const std::string_view name = local_.Names()[at];
            const Place place = PlaceOf(name);
            const std::optional<std::size_t> theirs = server_.Find(name, local_.HashAt(at));
            if (!theirs) {
                if (place.group == Group::Others) local_others_.push_back(merged_.size());
                merged_.push_back({name, place, From::Local, at, 0});
                continue;
            }
            if (place.group == Group::Tickets &&
                !SameTicket(Keyed(keys_, local_.KeysAt(at)),
                            Keyed(keys_, server_.KeysAt(*theirs)))) {
                if (rules_.leftover) {
                    // A copy left beside yields its number: its ticket is the computer's that
                    // uploaded it, which alone knows whether it was printed, and brings it again.
                    of_server_[*theirs] = merged_.size();
                    merged_.push_back({name, place, From::Local, at, 0});
                    continue;
                }
                local_moved_[at] = true;
                if (const std::optional<std::size_t> same = ServerCopyOf(at)) {
                    joined_[*same] = true;
                    of_server_[*same] = merged_.size();
                    const std::string_view theirs_name = server_.Names()[*same];
                    merged_.push_back({theirs_name, PlaceOf(theirs_name), From::Both, at, *same});
                    continue;
                }
                moved_.push_back(at);
                continue;
            }
            of_server_[*theirs] = merged_.size();
            merged_.push_back({name, place, From::Both, at, *theirs});
        }
    }

    // Then the server's sections the local ones did not merge with.
    void TakeServer() {
        for (std::size_t at = 0; at < server_.Names().size(); ++at) {
            if (at + kFetchAhead < server_.Names().size())
                local_.Fetch(server_.HashAt(at + kFetchAhead));
            const std::string_view name = server_.Names()[at];
            const std::optional<std::size_t> mine = local_.Find(name, server_.HashAt(at));
            if ((mine && !local_moved_[*mine]) || joined_[at]) continue; // merged above
            of_server_[at] = merged_.size();
            merged_.push_back({name, PlaceOf(name), From::Server, 0, at});
        }
    }

    // The tickets' references: the moved tickets follow the highest number of either copy, in
    // their local order; then a ticket this computer never printed gives up a reference that
    // another ticket carries.
    void SettleReferences(const std::vector<TicketIdentity>& unprinted, MergeReport* report) {
        if (moved_.empty() && unprinted.empty()) return;
        std::int32_t next = -1;
        TicketReferences tickets(keys_, unprinted, report);
        std::vector<std::pair<std::size_t, std::string>> never_printed; // place, reference
        for (std::size_t i = 0; i < merged_.size(); ++i) {
            const Section& section = merged_[i];
            if (section.place.group != Group::Tickets) continue;
            next = std::max(next, section.place.number);
            std::string reference = ReferenceOf(section);
            if (tickets.Stays(TicketKeysOf(section), reference, section.place.number))
                never_printed.emplace_back(i, std::move(reference));
        }
        // A ticket given a new reference takes one above every reference of the result, those
        // of the tickets that move included (its own as well).
        for (const std::size_t at : moved_)
            tickets.Sees(local_.KeysAt(at));
        for (const std::size_t at : moved_) {
            // A name no section of either copy has: it reads as a ticket number above them all.
            const std::string_view name =
                new_names_.emplace_back(EncodeText(IndemniteSection(++next)));
            const std::string* reference = tickets.Moves(local_.KeysAt(at), name, new_names_);
            merged_.push_back({name, PlaceOf(name), From::Local, at, 0, reference});
        }
        for (const auto& [i, reference] : never_printed) {
            Section& section = merged_[i];
            section.reference =
                tickets.Frees(TicketKeysOf(section), reference, section.name, new_names_);
        }
    }

    // The program's sections by their places, those of a name in order of their names; then
    // the other sections, the server's in its order, then this computer's.
    std::vector<std::size_t> Order() const {
        std::vector<std::size_t> order = PlacedInOrder();
        for (const std::size_t i : of_server_) {
            if (merged_[i].place.group == Group::Others) order.push_back(i);
        }
        order.insert(order.end(), local_others_.begin(), local_others_.end());
        return order;
    }

    // Hands the sections' bytes to `take` in `order` until it returns false.
    void Write(const std::vector<std::size_t>& order,
               const std::function<bool(std::string_view)>& take) {
        std::string piece;
        for (const std::size_t i : order) {
            const Section& section = merged_[i];
            piece.clear();
            piece.append("[").append(section.name).append("]\r\n");
            for (const auto& e : KeysOf(section)) {
                const bool renumbered =
                    section.reference != nullptr && keys_.Of(e.key) == "numindemn";
                piece.append(e.key).append("=").append(renumbered ? *section.reference : e.value);
                piece.append("\r\n");
            }
            if (!take(piece)) return;
        }
    }

private:
    // What the result holds under each name, worked out once per name; the keys themselves are
    // merged only when the section is written.
    enum class From { Local, Server, Both };
    struct Section {
        std::string_view name; // a view into a copy, or into `new_names_` for a moved ticket
        Place place;
        From from = From::Local;
        std::size_t local = 0; // places in the copies' names
        std::size_t server = 0;
        const std::string* reference = nullptr; // a new "NumIndemn" value, stored form
    };

    static bool Before(const std::pair<Place, std::size_t>& a,
                       const std::pair<Place, std::size_t>& b) {
        const Place &pa = a.first, &pb = b.first;
        return pa.group != pb.group ? pa.group < pb.group : pa.number < pb.number;
    }

    std::vector<std::size_t> PlacedInOrder() const {
        std::vector<std::pair<Place, std::size_t>> placed;
        for (std::size_t i = 0; i < merged_.size(); ++i) {
            if (merged_[i].place.group != Group::Others) placed.emplace_back(merged_[i].place, i);
        }
        std::sort(placed.begin(), placed.end(), Before);
        // Sections of one place (a number written twice, as "7" and "07") come in the order the
        // sort leaves them when it starts from the sections in order of their names. Only then
        // are the names sorted: with every place taken once, the order is the same from any
        // start.
        const auto same_place = [](const auto& a, const auto& b) { return !Before(a, b); };
        if (std::adjacent_find(placed.begin(), placed.end(), same_place) != placed.end()) {
            std::sort(placed.begin(), placed.end(), [&](const auto& a, const auto& b) {
                return merged_[a.second].name < merged_[b.second].name;
            });
            std::sort(placed.begin(), placed.end(), Before);
        }
        std::vector<std::size_t> order;
        order.reserve(merged_.size());
        for (const auto& [p, i] : placed)
            order.push_back(i);
        return order;
    }

    // A local ticket that must leave its number, when the server's copy holds the same ticket
    // under another number (moved there by a computer that took it in from a copy left beside
    // before this one brought it): the place of that one, which it merges with, as one record.
    // Only a ticket named whole (reference, plates, date and time) is looked for, and never one
    // this computer's copy holds under that number too. A ticket of another computer's, whose
    // reference this computer never wrote, is looked for without its reference: its computer
    // may have given it the next free number and reference since this copy of it was taken (a
    // ticket never printed does), and the copy must follow, or its old reference would name two
    // records. Two alike on the server leave it where it is.
    std::optional<std::size_t> ServerCopyOf(std::size_t local_at) {
        const Entries local = local_.KeysAt(local_at);
        const KeyedEntries mine = Keyed(keys_, local);
        const bool with_reference = !OthersTicket(local_at, mine);
        const std::string identity = IdentityOf(mine, with_reference);
        if (identity.empty()) return std::nullopt;
        const TicketIndex& index = ServerTickets(with_reference);
        const auto [first, last] = index.equal_range(identity);
        std::optional<std::size_t> same;
        for (auto it = first; it != last; ++it) {
            if (!Joinable(it->second, mine)) continue;
            if (same) return std::nullopt;
            same = it->second;
        }
        return same;
    }

    // True when the local ticket's reference is not this computer's own value.
    bool OthersTicket(std::size_t local_at, const KeyedEntries& mine) const {
        const Entry* reference = FindKey(mine, "numindemn");
        return rules_.writes && reference != nullptr &&
               rules_.writes(local_.Names()[local_at], "numindemn", reference->value) ==
                   LocalWrite::None;
    }

    // The server's tickets named whole (see IdentityOf), made once per merge.
    using TicketIndex = std::unordered_multimap<std::string, std::size_t>;
    const TicketIndex& ServerTickets(bool with_reference) {
        std::optional<TicketIndex>& index = server_tickets_[with_reference ? 1 : 0];
        if (index) return *index;
        index.emplace();
        for (std::size_t at = 0; at < server_.Names().size(); ++at) {
            if (PlaceOf(server_.Names()[at]).group != Group::Tickets) continue;
            const Entries keys = server_.KeysAt(at);
            if (std::string id = IdentityOf(Keyed(keys_, keys), with_reference); !id.empty())
                index->emplace(std::move(id), at);
        }
        return *index;
    }

    // Whether the server's ticket at `theirs` is the local one: not merged with another local
    // ticket already, alike but for its reference, and not held here under its number too.
    bool Joinable(std::size_t theirs, const KeyedEntries& mine) {
        if (joined_[theirs]) return false;
        const Entries server = server_.KeysAt(theirs);
        const KeyedEntries their_keys = Keyed(keys_, server);
        if (!SameTicket(mine, their_keys)) return false;
        const std::optional<std::size_t> held_here =
            local_.Find(server_.Names()[theirs], server_.HashAt(theirs));
        if (!held_here) return true;
        const Entries here = local_.KeysAt(*held_here);
        return !SameTicket(Keyed(keys_, here), their_keys);
    }

    // The stored values that name a ticket whole (with or without its reference), or nothing when
    // one is missing or empty.
    static std::string IdentityOf(const KeyedEntries& ticket, bool with_reference) {
        std::string identity;
        const auto add = [&](const char* key) {
            const Entry* e = FindKey(ticket, key);
            if (e == nullptr || !e->complete || e->value.empty()) return false;
            identity.append(e->value).push_back('\n');
            return true;
        };
        if (with_reference && !add("numindemn")) return {};
        for (const char* key : kTicketNames) {
            if (!add(key)) return {};
        }
        return identity;
    }

    // A ticket section's keys in the copy it comes from (this computer's when both hold it).
    Entries TicketKeysOf(const Section& section) const {
        return section.from == From::Server ? server_.KeysAt(section.server)
                                            : local_.KeysAt(section.local);
    }

    // The reference a ticket carries in the result, in plain text.
    std::string ReferenceOf(const Section& section) {
        const auto reference_in = [&](const Entries& keys) -> std::optional<std::string_view> {
            for (const Entry& e : keys) {
                if (e.complete && keys_.Of(e.key) == "numindemn") return e.value;
            }
            return std::nullopt;
        };
        std::optional<std::string_view> reference = reference_in(TicketKeysOf(section));
        // Two copies of one ticket under two references: the merge of its keys tells which.
        if (section.from == From::Both && reference != reference_in(server_.KeysAt(section.server)))
            reference = reference_in(KeysOf(section));
        return reference ? DecodeText(std::string(*reference)) : std::string();
    }

    Entries KeysOf(const Section& section) {
        switch (section.from) {
        case From::Local:
            return local_.KeysAt(section.local);
        case From::Server:
            return server_.KeysAt(section.server);
        case From::Both:
            break;
        }
        // The keyed entries point into these.
        const Entries local = local_.KeysAt(section.local);
        const Entries server = server_.KeysAt(section.server);
        const std::optional<std::size_t> agreed =
            base_.Find(section.name, server_.HashAt(section.server));
        const Entries base = agreed ? base_.KeysAt(*agreed) : Entries();
        const KeyedEntries base_keys = Keyed(keys_, base);
        return MergeSection(
            section.name,
            SideOf(local_, section.local, Keyed(keys_, local), base_keys, rules_.lacking_is_lost),
            SideOf(server_, section.server, Keyed(keys_, server), base_keys, false), base_keys,
            rules_);
    }

    const MergeRules& rules_;
    PlainKeys keys_;
    const Copy local_;
    const Copy server_;
    const Copy base_;
    std::deque<std::string> new_names_;
    std::vector<Section> merged_;
    std::vector<bool> local_moved_;
    std::vector<bool> joined_; // server tickets a local one under another number merged with
    // The server's tickets named whole, with their references and without (see ServerCopyOf).
    std::optional<TicketIndex> server_tickets_[2];
    std::vector<std::size_t> of_server_; // each server name's place in `merged_`
    std::vector<std::size_t> local_others_;
    std::vector<std::size_t> moved_; // local tickets whose number the server's copy holds another
};

} // namespace

void MergeDataFiles(const Document& local_doc, const Document& server_doc, const Document& base_doc,
                    MergeReport* report, const std::vector<TicketIdentity>& unprinted,
                    const std::function<bool(std::string_view)>& take, const MergeRules& rules) {
    Merge merge(local_doc, server_doc, base_doc, rules);
    merge.TakeLocal();
    merge.TakeServer();
    merge.SettleReferences(unprinted, report);
    merge.Write(merge.Order(), take);
}

std::string MergeDataFiles(const Document& local, const Document& server, const Document& base,
                           MergeReport* report, const std::vector<TicketIdentity>& unprinted,
                           const MergeRules& rules) {
    // The result is at most both copies together: its buffer is made once, not copied over and
    // over while it grows.
    std::string bytes;
    bytes.reserve(local.SerializedSize() + server.SerializedSize());
    MergeDataFiles(
        local, server, base, report, unprinted,
        [&](std::string_view piece) {
            bytes.append(piece);
            return true;
        },
        rules);
    return bytes;
}

std::string MergeDataFiles(const Document& local, const Document& server, MergeReport* report,
                           const std::vector<TicketIdentity>& unprinted) {
    return MergeDataFiles(local, server, Document::Parse({}), report, unprinted);
}

namespace {

// One side of a copy's content, as stored, by section and key: the program's keys of its program
// sections, or what the operator wrote (the operator's keys of the program's sections, and the
// sections of its own whole). A program section with nothing of that side counts as none.
std::vector<std::pair<std::string_view, std::vector<std::pair<std::string, std::string_view>>>>
ContentOf(const Copy& copy, PlainKeys& keys, bool operators) {
    std::vector<std::pair<std::string_view, std::vector<std::pair<std::string, std::string_view>>>>
        content;
    for (std::size_t at = 0; at < copy.Names().size(); ++at) {
        const bool own = PlaceOf(copy.Names()[at]).group == Group::Others;
        if (own && !operators) continue;
        std::vector<std::pair<std::string, std::string_view>> section;
        const Entries entries = copy.KeysAt(at); // the keyed entries point into these
        for (const KeyedEntry& e : Keyed(keys, entries)) {
            if (!own && IsOperatorKey(*e.key) != operators) continue;
            section.emplace_back(*e.key + "#" + std::to_string(e.occurrence), e.entry->value);
        }
        if (section.empty() && operators && !own) continue;
        std::sort(section.begin(), section.end());
        content.emplace_back(copy.Names()[at], std::move(section));
    }
    std::sort(content.begin(), content.end());
    return content;
}

} // namespace

bool SameProgramContent(const Document& a_doc, const Document& b_doc) {
    PlainKeys keys;
    const Copy a(a_doc);
    const Copy b(b_doc);
    return ContentOf(a, keys, /*operators=*/false) == ContentOf(b, keys, /*operators=*/false);
}

bool SameOperatorContent(const Document& a_doc, const Document& b_doc) {
    PlainKeys keys;
    const Copy a(a_doc);
    const Copy b(b_doc);
    return ContentOf(a, keys, /*operators=*/true) == ContentOf(b, keys, /*operators=*/true);
}

bool HoldsAll(const Document& copy_doc, const Document& mine_doc) {
    const Copy copy(copy_doc);
    const Copy mine(mine_doc);
    for (std::size_t at = 0; at < mine.Names().size(); ++at) {
        if (at + kFetchAhead < mine.Names().size()) copy.Fetch(mine.HashAt(at + kFetchAhead));
        const std::optional<std::size_t> theirs = copy.Find(mine.Names()[at], mine.HashAt(at));
        if (!theirs) return false;
        const Entries their_keys = copy.KeysAt(*theirs);
        for (const auto& e : mine.KeysAt(at)) {
            const auto same = [&](const Entry& t) { return t.key == e.key && t.value == e.value; };
            if (std::none_of(their_keys.begin(), their_keys.end(), same)) return false;
        }
    }
    return true;
}

} // namespace kerbolt::store
