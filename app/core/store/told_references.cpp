#include "app/core/store/told_references.h"

#include "app/core/store/ini_file.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace kerbolt::store {

namespace {

// A reference with fewer tickets than this shares nothing.
constexpr int kShared = 2;

struct ToldNote {
    bool readable = true;
    std::map<std::string, int> told; // reference -> tickets carrying it when told
    // Lines this release does not read: written back as they stand.
    std::vector<std::string> unknown_lines;
};

ToldNote ReadToldNote(const std::string& data_file) {
    ToldNote note;
    // A line cut short names nothing told: the user is told again.
    for (const std::string& line : ReadNoteLines(ToldNotePath(data_file), note.readable)) {
        // The count follows the last tab: a reference read from a file may hold a tab itself.
        const std::size_t tab = line.rfind('\t');
        int tickets = 0;
        const char* first = line.data() + (tab == std::string::npos ? 0 : tab + 1);
        const char* last = line.data() + line.size();
        const auto [at, ec] = std::from_chars(first, last, tickets);
        if (tab != std::string::npos && tab > 0 && ec == std::errc() && at == last &&
            tickets >= kShared) {
            int& told = note.told[line.substr(0, tab)];
            told = std::max(told, tickets);
        } else if (!line.empty()) {
            note.unknown_lines.push_back(line);
        }
    }
    return note;
}

} // namespace

std::string ToldNotePath(const std::string& data_file) {
    return data_file + ".told";
}

std::vector<std::string> UntoldSharedReferences(const std::string& data_file) {
    const std::map<std::string, int> shared = SharedReferences(Snapshot(data_file));
    std::vector<std::string> untold;
    if (shared.empty()) return untold;
    const ToldNote note = ReadToldNote(data_file);
    for (const auto& [reference, tickets] : shared) {
        const auto told = note.told.find(reference);
        if (told == note.told.end() || told->second < tickets) untold.push_back(reference);
    }
    return untold;
}

bool NoteSharedReferencesTold(const std::string& data_file,
                              const std::vector<std::string>& references) {
    if (references.empty()) return true;
    ToldNote note = ReadToldNote(data_file);
    if (!note.readable) return false;
    const std::map<std::string, int> shared = SharedReferences(Snapshot(data_file));
    bool changed = false;
    for (const std::string& reference : references) {
        // A reference a merge found and the file does not hold twice yet (its write failed) was
        // told as naming two tickets.
        const auto in_file = shared.find(reference);
        const int tickets = in_file == shared.end() ? kShared : in_file->second;
        int& told = note.told[reference];
        if (told >= tickets) continue;
        told = tickets;
        changed = true;
    }
    if (!changed) return true;
    std::string bytes;
    for (const auto& [reference, tickets] : note.told)
        bytes += reference + "\t" + std::to_string(tickets) + "\n";
    for (const std::string& line : note.unknown_lines)
        bytes += line + "\n";
    // The references are the account's data, as the data file's: only its owner reads them.
    return WriteFileAtomically(ToldNotePath(data_file), bytes, /*owner_only=*/true);
}

} // namespace kerbolt::store
