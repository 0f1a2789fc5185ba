#include "app/core/store/unprinted_tickets.h"

#include "app/core/store/ini_file.h"

#include <algorithm>
#include <filesystem>

namespace kerbolt::store {

namespace {

// One ticket a line, its four texts apart by tabs; a tab, a line end or a backslash inside a
// text is escaped, so that plates typed with any of them cannot split a line.
std::string Escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char n = line[++i];
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool Write(const std::string& data_file, const std::vector<TicketIdentity>& tickets) {
    const std::string path = UnprintedNotePath(data_file);
    if (tickets.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return !ec;
    }
    std::string bytes;
    for (const TicketIdentity& t : tickets) {
        bytes += Escape(t.reference) + "\t" + Escape(t.plates) + "\t" + Escape(t.date) + "\t" +
                 Escape(t.time) + "\n";
    }
    // The plates are the user's data as much as the data file's: only its owner reads them.
    return WriteFileAtomically(path, bytes, /*owner_only=*/true);
}

} // namespace

std::string UnprintedNotePath(const std::string& data_file) {
    return data_file + ".unprinted";
}

std::vector<TicketIdentity> ReadUnprinted(const std::string& data_file) {
    std::vector<TicketIdentity> tickets;
    const std::optional<std::string> bytes = ReadFileBytes(UnprintedNotePath(data_file));
    if (!bytes) return tickets;
    std::size_t start = 0;
    // A line cut short by an ending program names no ticket.
    for (std::size_t end = bytes->find('\n'); end != std::string::npos;
         start = end + 1, end = bytes->find('\n', start)) {
        const std::vector<std::string> f = Fields(bytes->substr(start, end - start));
        if (f.size() == 4) tickets.push_back({f[0], f[1], f[2], f[3]});
    }
    return tickets;
}

bool NoteUnprinted(const std::string& data_file, const TicketIdentity& ticket) {
    std::vector<TicketIdentity> tickets = ReadUnprinted(data_file);
    if (std::find(tickets.begin(), tickets.end(), ticket) == tickets.end())
        tickets.push_back(ticket);
    return Write(data_file, tickets);
}

void NotePrinted(const std::string& data_file, const TicketIdentity& ticket) {
    std::vector<TicketIdentity> tickets = ReadUnprinted(data_file);
    const auto end = std::remove(tickets.begin(), tickets.end(), ticket);
    if (end == tickets.end()) return;
    tickets.erase(end, tickets.end());
    Write(data_file, tickets);
}

void NoteRenumbered(const std::string& data_file, const std::vector<RenumberedTicket>& moved) {
    if (moved.empty()) return;
    std::vector<TicketIdentity> tickets = ReadUnprinted(data_file);
    for (const RenumberedTicket& m : moved) {
        for (TicketIdentity& t : tickets) {
            if (t == TicketIdentity{m.reference, m.plates, m.date, m.time})
                t.reference = m.new_reference;
        }
    }
    Write(data_file, tickets);
}

} // namespace kerbolt::store
