#include "app/core/store/own_writes.h"

#include "app/core/store/ini_file.h"
#include "app/core/texts/ascii_case.h"

#include <map>
#include <optional>
#include <string>

namespace kerbolt::store {

namespace {

// The first character of a value in the record.
constexpr char kUnsent = '0';
constexpr char kSent = '1';
constexpr char kDeletedUnsent = '2';
constexpr char kDeletedSent = '3';

// The name under which a key's earlier value is kept beside its latest (see NoteOwnWrites): no
// key of the data file has a blank in its name.
constexpr std::string_view kEarlier = " earlier";

std::string EarlierOf(const std::string& key) {
    return key + std::string(kEarlier);
}

// Beside a key, the value the file held when this computer first wrote the key since the server
// last held its value: a server's copy that holds it holds nothing written after.
constexpr std::string_view kReplaced = " replaced";

std::string ReplacedOf(const std::string& key) {
    return key + std::string(kReplaced);
}

bool EndsWith(const std::string& entry, std::string_view suffix) {
    return entry.size() > suffix.size() &&
           entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The key an entry beside a key (an earlier or a replaced value) belongs to, or the key itself.
std::string OwnerOf(const std::string& entry) {
    if (EndsWith(entry, kReplaced)) return entry.substr(0, entry.size() - kReplaced.size());
    if (EndsWith(entry, kEarlier)) return entry.substr(0, entry.size() - kEarlier.size());
    return entry;
}

// The key an entry of the record is about.
std::string KeyOf(const std::string& entry) {
    return EndsWith(entry, kEarlier) ? entry.substr(0, entry.size() - kEarlier.size()) : entry;
}

std::string PlainLower(std::string_view stored_key) {
    return texts::LowerAscii(DecodeText(std::string(stored_key)));
}

// A key's value in a section's entries, by its plain name in lower case: the first whole line of
// that name counts, as for every reader of the data file.
std::optional<std::string_view> ValueIn(const std::vector<Document::EntryView>& entries,
                                        const std::string& key) {
    for (const auto& e : entries) {
        if (e.complete && PlainLower(e.key) == key) return e.value;
    }
    return std::nullopt;
}

} // namespace

std::string OwnWritesPath(const std::string& data_file) {
    return data_file + ".mine";
}

OwnWrites OwnWrites::Load(const std::string& data_file) {
    OwnWrites record;
    const FileContent content = ReadFileContent(OwnWritesPath(data_file));
    if (content.state != FileRead::Read) return record;
    Document doc = Document::ParseOwned(content.bytes);
    // A line cut short by a program ended while writing says nothing.
    doc.DropIncompleteLastLine();
    record.known_ = true;
    for (std::size_t at = 0; at < doc.SectionCount(); ++at) {
        const std::string section(doc.SectionNameAt(at));
        for (const auto& e : doc.EntryViewsAt(at)) {
            if (!e.complete || e.value.empty()) continue;
            const char kind = e.value.front();
            record.values_[{section, PlainLower(e.key)}] =
                Noted{std::string(e.value.substr(1)), kind == kSent || kind == kDeletedSent,
                      kind == kDeletedUnsent || kind == kDeletedSent};
        }
    }
    return record;
}

LocalWrite OwnWrites::Of(std::string_view section, const std::string& key,
                         std::optional<std::string_view> value) const {
    for (const std::string& entry : {key, EarlierOf(key)}) {
        const auto it = values_.find({std::string(section), entry});
        if (it == values_.end()) continue;
        const Noted& noted = it->second;
        const bool same = value ? !noted.deleted && noted.value == *value : noted.deleted;
        if (same) return noted.sent ? LocalWrite::Sent : LocalWrite::Unsent;
    }
    const auto replaced = values_.find({std::string(section), ReplacedOf(key)});
    if (value && replaced != values_.end() && replaced->second.value == *value)
        return LocalWrite::Replaced;
    return LocalWrite::None;
}

bool OwnWrites::SentHeldBy(const Document& copy, const Document& mine) const {
    const auto holds = [](const Document& doc, const std::string& section, const std::string& key,
                          const std::string& value) {
        return ValueIn(doc.EntryViews(section), key) == std::string_view(value);
    };
    bool any = false;
    for (const auto& [where, noted] : values_) {
        const auto& [section, key] = where;
        // The operator's values may have changed since, and a value the file took from a
        // server's copy since went up in its place.
        if (!noted.sent || noted.deleted || IsOperatorKey(key) || OwnerOf(key) != key ||
            !holds(mine, section, key, noted.value))
            continue;
        any = true;
        if (!holds(copy, section, key, noted.value)) return false;
    }
    return any;
}

bool OwnWrites::Save(const std::string& data_file) const {
    std::string bytes;
    std::string section;
    for (const auto& [where, noted] : values_) {
        if (section != where.first || bytes.empty()) {
            section = where.first;
            bytes.append("[").append(section).append("]\r\n");
        }
        bytes.append(EncodeText(where.second))
            .append("=")
            .append(1, noted.deleted ? (noted.sent ? kDeletedSent : kDeletedUnsent)
                                     : (noted.sent ? kSent : kUnsent))
            .append(noted.value)
            .append("\r\n");
    }
    return WriteFileAtomically(OwnWritesPath(data_file), bytes, /*owner_only=*/true);
}

bool NoteOwnWrites(const std::string& data_file, const std::vector<IniSection>& sections) {
    OwnWrites record = OwnWrites::Load(data_file);
    // A record that is there but cannot be read is never written over.
    if (!record.known_ && ReadFileContent(OwnWritesPath(data_file)).state == FileRead::Unreadable)
        return false;
    // A value written as the file already holds it is no change of this computer's: the contact
    // window writes every key of its section, most of them as the server's copy gave them, and
    // an empty field where the file has no line yet (a value the server's copy holds and this
    // computer has not taken in yet) is no change either.
    const std::optional<std::string> bytes = ReadFileBytes(data_file);
    const Document current = Document::Parse(bytes ? *bytes : std::string());
    bool changed = false;
    for (const auto& [section, keys] : sections) {
        const std::string stored_section = EncodeText(section);
        for (const auto& [key, value] : keys) {
            const std::string stored = EncodeText(value);
            const std::string in_file =
                current.Value(stored_section, EncodeText(key)).value_or(std::string());
            if (in_file == stored) continue;
            // The value noted before, while the file still holds it, stays noted beside the new
            // one: a program ended before the file takes the new value keeps its earlier save.
            const std::string plain = texts::LowerAscii(key);
            const auto holds = [&](const std::string& entry) {
                const auto noted = record.values_.find({stored_section, entry});
                return noted != record.values_.end() && !noted->second.deleted &&
                               noted->second.value == in_file
                           ? noted
                           : record.values_.end();
            };
            if (const auto latest = holds(plain); latest != record.values_.end())
                record.values_[{stored_section, EarlierOf(plain)}] = latest->second;
            else if (holds(EarlierOf(plain)) == record.values_.end())
                record.values_.erase({stored_section, EarlierOf(plain)});
            record.values_[{stored_section, plain}] = OwnWrites::Noted{stored, false};
            record.values_.try_emplace({stored_section, ReplacedOf(plain)},
                                       OwnWrites::Noted{in_file, false});
            changed = true;
        }
    }
    return !changed || record.Save(data_file);
}

bool NoteOwnWritesSent(const std::string& data_file) {
    OwnWrites record = OwnWrites::Load(data_file);
    if (!record.known_ || record.values_.empty()) return true;
    bool changed = false;
    for (auto& [where, noted] : record.values_) {
        changed = changed || !noted.sent;
        noted.sent = true;
    }
    return !changed || record.Save(data_file);
}

bool NoteOwnWritesRefused(const std::string& data_file, const OwnWrites& before) {
    OwnWrites record = OwnWrites::Load(data_file);
    bool changed = false;
    for (auto& [where, noted] : record.values_) {
        const auto was = before.values_.find(where);
        if (!noted.sent || was == before.values_.end() || was->second.sent ||
            was->second.value != noted.value || was->second.deleted != noted.deleted)
            continue;
        noted.sent = false;
        changed = true;
    }
    return !changed || record.Save(data_file);
}

bool NoteOperatorEditsUnsent(const std::string& data_file, const Document& aside) {
    OwnWrites record = OwnWrites::Load(data_file);
    bool changed = false;
    for (auto& [where, noted] : record.values_) {
        const auto& [section, key] = where;
        if (!noted.sent || !IsOperatorKey(key)) continue;
        const std::vector<Document::EntryView> entries = aside.EntryViews(section);
        const std::optional<std::string_view> value = ValueIn(entries, key);
        const bool holds =
            noted.deleted ? !entries.empty() && !value : value && *value == noted.value;
        if (!holds) continue;
        noted.sent = false;
        changed = true;
    }
    return !changed || record.Save(data_file);
}

bool ForgetOwnWritesHeld(const std::string& data_file, const Document& server_copy) {
    OwnWrites record = OwnWrites::Load(data_file);
    if (!record.known_ && ReadFileContent(OwnWritesPath(data_file)).state == FileRead::Unreadable)
        return false;
    const bool was_known = record.known_;
    const std::size_t before = record.values_.size();
    for (auto it = record.values_.begin(); it != record.values_.end();) {
        const std::vector<Document::EntryView> entries = server_copy.EntryViews(it->first.first);
        bool held = false;
        bool lacked = !entries.empty() && entries.back().complete;
        const std::string key = KeyOf(it->first.second);
        for (const auto& e : entries) {
            if (PlainLower(e.key) != key) continue;
            lacked = false;
            if (e.complete && e.value == it->second.value) held = true;
        }
        // A deleted line is held by a whole section without it.
        if (it->second.deleted) held = lacked;
        it = held ? record.values_.erase(it) : std::next(it);
    }
    // An earlier value, and the one replaced, go with the latest: once the server holds that,
    // all are told.
    for (auto it = record.values_.begin(); it != record.values_.end();) {
        const std::string key = OwnerOf(it->first.second);
        const bool orphan =
            key != it->first.second && record.values_.count({it->first.first, key}) == 0;
        it = orphan ? record.values_.erase(it) : std::next(it);
    }
    if (was_known && before == record.values_.size()) return true;
    return record.Save(data_file);
}

namespace {

// The operator's keys of one section of a copy, by plain name in lower case, as stored.
std::map<std::string, std::optional<std::string>> OperatorsKeys(const Document& copy,
                                                                const std::string& section) {
    std::map<std::string, std::optional<std::string>> keys;
    for (const auto& e : copy.EntryViews(section)) {
        if (e.complete && IsOperatorKey(PlainLower(e.key)))
            keys.try_emplace(PlainLower(e.key), std::string(e.value));
    }
    return keys;
}

} // namespace

bool NoteOperatorEdits(const std::string& data_file, const Document& before,
                       const Document& after) {
    OwnWrites record = OwnWrites::Load(data_file);
    if (!record.known_ && ReadFileContent(OwnWritesPath(data_file)).state == FileRead::Unreadable)
        return false;
    bool changed = false;
    // Each operator's key of a section whose line the edits changed, or deleted.
    for (const std::string& section : after.SectionNames()) {
        const auto was = OperatorsKeys(before, section);
        auto now = OperatorsKeys(after, section);
        for (const auto& [key, value] : was)
            now.try_emplace(key, std::nullopt);
        for (const auto& [key, value] : now) {
            const auto old = was.find(key);
            if (old != was.end() && old->second == value) continue;
            record.values_[{section, key}] =
                OwnWrites::Noted{value.value_or(std::string()), false, !value.has_value()};
            changed = true;
        }
    }
    return !changed || record.Save(data_file);
}

} // namespace kerbolt::store
