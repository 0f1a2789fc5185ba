#include "app/core/store/unprinted_tickets.h"

#include "app/core/store/ini_file.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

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

// The fifth field of a ticket's line: its page may have reached the printer, or it has not, or it
// has not and the user was told so. A line of four fields was written by the previous release,
// which noted no hand-over: its page may be on paper as well, and it is read as handed over.
constexpr const char* kHandedOver = "h";
constexpr const char* kNotHandedOver = "n";
constexpr const char* kToldNeverPrinted = "t";

const char* HandOverField(const NotedTicket& n) {
    if (n.handed_over) return kHandedOver;
    return n.told ? kToldNeverPrinted : kNotHandedOver;
}

bool Write(const std::string& data_file, const UnprintedNote& note) {
    const std::string path = UnprintedNotePath(data_file);
    const std::vector<NotedTicket>& tickets = note.tickets;
    if (tickets.empty() && note.unknown_lines.empty()) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        return !ec;
    }
    std::string bytes;
    for (const NotedTicket& n : tickets) {
        const TicketIdentity& t = n.ticket;
        bytes += Escape(t.reference) + "\t" + Escape(t.plates) + "\t" + Escape(t.date) + "\t" +
                 Escape(t.time) + "\t" + HandOverField(n) + "\n";
    }
    for (const std::string& line : note.unknown_lines)
        bytes += line + "\n";
    // The plates are the user's data as much as the data file's: only its owner reads them.
    return WriteFileAtomically(path, bytes, /*owner_only=*/true);
}

// The tickets this program recorded and has not handed to the printer yet, by data file: until
// the window hands them over or lets them go, no merge gives them another reference.
class Printing {
public:
    void Add(const std::string& data_file, const TicketIdentity& ticket) {
        const std::lock_guard<std::mutex> lock(mutex_);
        tickets_.emplace_back(data_file, ticket);
    }
    void Remove(const std::string& data_file, const TicketIdentity& ticket) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find(tickets_.begin(), tickets_.end(),
                                     std::pair<std::string, TicketIdentity>(data_file, ticket));
        if (found != tickets_.end()) tickets_.erase(found);
    }
    void Remove(const TicketIdentity& ticket) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find_if(tickets_.begin(), tickets_.end(),
                                        [&](const auto& t) { return t.second == ticket; });
        if (found != tickets_.end()) tickets_.erase(found);
    }
    bool Holds(const std::string& data_file, const TicketIdentity& ticket) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::find(tickets_.begin(), tickets_.end(),
                         std::pair<std::string, TicketIdentity>(data_file, ticket)) !=
               tickets_.end();
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, TicketIdentity>> tickets_;
};

Printing& ThisProgramPrinting() {
    static Printing printing;
    return printing;
}

// The note's tickets with `change` made to them, written back; false when the note could not be
// read or written.
template <typename Change> bool Rewrite(const std::string& data_file, Change change) {
    UnprintedNote note = ReadNote(data_file);
    if (!note.readable) return false;
    if (!change(note.tickets)) return true; // nothing to write
    return Write(data_file, note);
}

} // namespace

std::string UnprintedNotePath(const std::string& data_file) {
    return data_file + ".unprinted";
}

UnprintedNote ReadNote(const std::string& data_file) {
    UnprintedNote note;
    // A line cut short names no ticket.
    for (const std::string& line : ReadNoteLines(UnprintedNotePath(data_file), note.readable)) {
        const std::vector<std::string> f = Fields(line);
        const bool known =
            f.size() == 4 || (f.size() == 5 && (f[4] == kHandedOver || f[4] == kNotHandedOver ||
                                                f[4] == kToldNeverPrinted));
        if (known)
            note.tickets.push_back({{f[0], f[1], f[2], f[3]},
                                    f.size() == 4 || f[4] == kHandedOver,
                                    f.size() == 5 && f[4] == kToldNeverPrinted});
        else if (!line.empty())
            note.unknown_lines.push_back(line);
    }
    return note;
}

std::vector<TicketIdentity> ReadUnprinted(const std::string& data_file) {
    std::vector<TicketIdentity> tickets;
    for (const NotedTicket& n : ReadNote(data_file).tickets)
        tickets.push_back(n.ticket);
    return tickets;
}

std::vector<TicketIdentity> Renumberable(const std::string& data_file) {
    std::vector<TicketIdentity> tickets;
    const UnprintedNote note = ReadNote(data_file);
    for (const NotedTicket& n : note.tickets) {
        if (!n.handed_over && !ThisProgramPrinting().Holds(data_file, n.ticket))
            tickets.push_back(n.ticket);
    }
    return tickets;
}

bool NoteUnprinted(const std::string& data_file, const TicketIdentity& ticket) {
    const bool written = Rewrite(data_file, [&](std::vector<NotedTicket>& tickets) {
        const auto same = [&](const NotedTicket& n) { return n.ticket == ticket; };
        if (std::find_if(tickets.begin(), tickets.end(), same) != tickets.end()) return false;
        tickets.push_back({ticket, false});
        return true;
    });
    if (written) ThisProgramPrinting().Add(data_file, ticket);
    return written;
}

bool NoteHandedOver(const std::string& data_file, const TicketIdentity& ticket) {
    const bool written = Rewrite(data_file, [&](std::vector<NotedTicket>& tickets) {
        bool found = false;
        for (NotedTicket& n : tickets) {
            if (n.ticket == ticket) {
                n.handed_over = found = true;
                n.told = false;
            }
        }
        if (!found) tickets.push_back({ticket, true});
        return true;
    });
    if (written) ThisProgramPrinting().Remove(data_file, ticket);
    return written;
}

bool NotePrinted(const std::string& data_file, const TicketIdentity& ticket) {
    const bool written = Rewrite(data_file, [&](std::vector<NotedTicket>& tickets) {
        const auto end = std::remove_if(tickets.begin(), tickets.end(),
                                        [&](const NotedTicket& n) { return n.ticket == ticket; });
        if (end == tickets.end()) return false;
        tickets.erase(end, tickets.end());
        return true;
    });
    if (written) ThisProgramPrinting().Remove(data_file, ticket);
    return written;
}

bool NoteRenumbered(const std::string& data_file, const std::vector<RenumberedTicket>& moved) {
    if (moved.empty()) return true;
    return Rewrite(data_file, [&](std::vector<NotedTicket>& tickets) {
        // Noted under both references: the data file may still hold the old one, if the program
        // is ended before it takes the new one.
        bool changed = false;
        for (const RenumberedTicket& m : moved) {
            const TicketIdentity now{m.new_reference, m.plates, m.date, m.time};
            const auto same = [&](const NotedTicket& n) { return n.ticket == now; };
            if (std::any_of(tickets.begin(), tickets.end(), same)) continue;
            const TicketIdentity before{m.reference, m.plates, m.date, m.time};
            const auto was = std::find_if(tickets.begin(), tickets.end(),
                                          [&](const NotedTicket& n) { return n.ticket == before; });
            if (was == tickets.end()) continue;
            NotedTicket renumbered = *was;
            renumbered.ticket = now;
            tickets.push_back(renumbered);
            changed = true;
        }
        return changed;
    });
}

bool ForgetFormerReferences(const std::string& data_file,
                            const std::vector<RenumberedTicket>& moved) {
    if (moved.empty()) return true;
    return Rewrite(data_file, [&](std::vector<NotedTicket>& tickets) {
        // A ticket under the reference it had before is noted once: that one stays.
        const auto former = [&](const NotedTicket& n) {
            return std::any_of(moved.begin(), moved.end(), [&](const RenumberedTicket& m) {
                return m.reference != m.new_reference &&
                       n.ticket == TicketIdentity{m.reference, m.plates, m.date, m.time};
            });
        };
        const auto end = std::remove_if(tickets.begin(), tickets.end(), former);
        if (end == tickets.end()) return false;
        tickets.erase(end, tickets.end());
        return true;
    });
}

void ForgetPrinting(const TicketIdentity& ticket) {
    ThisProgramPrinting().Remove(ticket);
}

std::vector<TicketIdentity> SettleNote(const std::string& data_file, bool& written) {
    std::vector<TicketIdentity> never_printed;
    written = Rewrite(data_file, [&](std::vector<NotedTicket>& tickets) {
        std::vector<NotedTicket> kept;
        bool changed = false;
        for (const NotedTicket& n : tickets) {
            if (ThisProgramPrinting().Holds(data_file, n.ticket)) {
                kept.push_back(n);
            } else if (!n.handed_over) {
                // Told once; it stays noted, so that it still yields its reference to a paper
                // that carries it.
                if (!n.told) never_printed.push_back(n.ticket);
                changed = changed || !n.told;
                kept.push_back({n.ticket, false, true});
            } else {
                changed = true;
            }
        }
        if (!changed) return false;
        tickets = std::move(kept);
        return true;
    });
    if (!written) never_printed.clear();
    return never_printed;
}

} // namespace kerbolt::store
