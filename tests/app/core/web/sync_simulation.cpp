#include "tests/app/core/web/sync_simulation.h"

#include "app/core/store/account_key.h"
#include "app/core/store/app_state.h"
#include "app/core/store/ini_file.h"
#include "app/core/store/records.h"
#include "app/core/store/scrambled_ini.h"
#include "app/core/store/told_references.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/core/store/write_watch.h"
#include "app/core/ticket/ticket_save.h"
#include "app/core/web/data_transfers.h"
#include "tests/support/fake_ports.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace testing_support {

namespace {

// A copy in plain text, a line a key, for a failure's message.
std::string PlainText(const std::string& bytes) {
    const kerbolt::store::Document doc = kerbolt::store::Document::Parse(bytes);
    std::string out;
    for (const std::string& section : doc.SectionNames()) {
        out += "[" + kerbolt::store::DecodeText(section) + "]\n";
        for (const auto& e : doc.EntryViews(section)) {
            out += kerbolt::store::DecodeText(std::string(e.key)) + "=" +
                   kerbolt::store::DecodeText(std::string(e.value)) + "\n";
        }
    }
    return out;
}

namespace fs = std::filesystem;
using kerbolt::FtpStatus;

constexpr const char* kMail = "sim@example.org";
constexpr int kComputers = 3;

// The server: files by their path without the first slash, as both upload and download paths
// name them, and the lock's folders as the memory server keeps them. Before and after each command
// of the computer at work, the schedule may end that computer, refuse or stall the command, or
// let the operator edit the server's copy.
class SimServer : public MemoryFtp {
public:
    explicit SimServer(std::mt19937_64& random) : random_(random) {}

    // Per command: how likely, in thousandths, a refusal or stall, and an end of the computer.
    int refuse_permille = 0;
    int kill_permille = 0;
    std::function<void()> between;                 // the operator's turn before a command
    std::function<void(const std::string&)> trace; // each command carried out, for the log
    std::thread::id worker;                        // the thread the computers run on
    bool dead = false; // the computer at work was ended: nothing more reaches us
    int refusals = 0;
    int kills = 0;
    int tag = 0;
    std::map<std::string, std::string> store;

    static std::string Name(const std::string& path) {
        return !path.empty() && path.front() == '/' ? path.substr(1) : path;
    }

    FtpStatus Upload(const std::string& local, const std::string& remote) override {
        if (auto fault = Before(true)) return *fault;
        store[Name(remote)] = ReadFileBytes(local);
        written[Name(remote)] = clock;
        Trace("    stored " + Name(remote));
        After();
        return FtpStatus::Ok;
    }
    FtpStatus UploadKeepingPrevious(const std::string& local, const std::string& remote,
                                    const std::string& previous) override {
        const std::string part = Name(remote) + ".s" + std::to_string(++tag) + ".part";
        if (auto fault = Before(true)) return *fault;
        store[part] = ReadFileBytes(local);
        written[part] = clock;
        Trace("    stored " + part);
        // The moves, each a command the server may refuse and the computer may be ended at.
        if (auto fault = Before(false)) {
            store.erase(part);
            return *fault == FtpStatus::Unreachable ? *fault : FtpStatus::Refused;
        }
        const auto held = store.find(Name(remote));
        if (held != store.end()) {
            store[Name(previous)] = held->second;
            written[Name(previous)] = clock;
            store.erase(held);
            Trace("    moved aside to " + Name(previous));
        }
        if (auto fault = Before(false)) return *fault;
        store[Name(remote)] = store[part];
        written[Name(remote)] = clock;
        store.erase(part);
        Trace("    put in place " + Name(remote));
        After();
        return FtpStatus::Ok;
    }
    FtpStatus Download(const std::string& remote, const std::string& local) override {
        WriteFileBytes(local, "");
        if (auto fault = Before(false)) return *fault;
        const auto it = store.find(Name(remote));
        if (it == store.end()) return FtpStatus::NotFound;
        WriteFileBytes(local, it->second);
        Trace("    got " + Name(remote));
        After();
        return FtpStatus::Ok;
    }
    FtpStatus Remove(const std::string& remote) override {
        if (auto fault = Before(false)) return *fault;
        const bool gone = store.erase(Name(remote)) != 0;
        Trace("    removed " + Name(remote));
        After();
        return gone ? FtpStatus::Ok : FtpStatus::NotFound;
    }
    FtpStatus List(const std::string& folder, const std::string& prefix,
                   std::vector<RemoteFile>& listed) override {
        listed.clear();
        if (auto fault = Before(false)) return *fault;
        const std::string inside = Name(folder);
        for (const auto& [path, bytes] : store) {
            if (path.compare(0, inside.size(), inside) != 0) continue;
            const std::string name = path.substr(inside.size());
            if (name.find('/') == std::string::npos && name.compare(0, prefix.size(), prefix) == 0)
                listed.push_back({name, written[path], static_cast<long long>(bytes.size())});
        }
        return FtpStatus::Ok;
    }
    FtpStatus ServerTime(const std::string&, long long& seconds) override {
        if (auto fault = Before(false)) return *fault;
        seconds = clock;
        return FtpStatus::Ok;
    }
    FtpStatus MakeFolder(const std::string& path) override {
        if (auto fault = Before(true)) return *fault;
        const FtpStatus made = MemoryFtp::MakeFolder(path);
        After();
        return made;
    }
    FtpStatus ListNames(const std::string& folder, std::vector<std::string>& names) override {
        if (auto fault = Before(false)) return *fault;
        return MemoryFtp::ListNames(folder, names);
    }
    FtpStatus RenameFolder(const std::string& from, const std::string& to) override {
        if (auto fault = Before(false)) return *fault;
        const FtpStatus renamed = MemoryFtp::RenameFolder(from, to);
        After();
        return renamed;
    }
    bool RemoveEmptyFolder(const std::string& path) override {
        if (Before(false)) return false;
        const bool removed = MemoryFtp::RemoveEmptyFolder(path);
        After();
        return removed;
    }

private:
    bool AtWork() const { return std::this_thread::get_id() == worker; }
    void Trace(const std::string& line) const {
        if (trace && AtWork()) trace(line);
    }

    // Nothing, or how the command ends without being carried out.
    std::optional<FtpStatus> Before(bool stores) {
        if (!AtWork()) return std::nullopt;
        if (dead) return FtpStatus::Unreachable;
        if (between && random_() % 40 == 0) between();
        MaybeKill();
        if (dead) return FtpStatus::Unreachable;
        if (refuse_permille > 0 && static_cast<int>(random_() % 1000) < refuse_permille) {
            ++refusals;
            Trace("    refused");
            switch (random_() % 3) {
            case 0:
                return FtpStatus::Unreachable; // a stalled reply
            case 1:
                return stores ? FtpStatus::NoSpace : FtpStatus::Failed;
            default:
                return FtpStatus::Refused;
            }
        }
        return std::nullopt;
    }
    // Carried out, and the computer ended before it had the answer.
    void After() {
        if (AtWork() && !dead) MaybeKill();
    }
    // An ended computer's program is gone: nothing it does afterwards reaches the server or its
    // disk (its commands fail, its writes are refused), and it starts again from its files.
    void MaybeKill() {
        if (kill_permille > 0 && static_cast<int>(random_() % 1000) < kill_permille) {
            dead = true;
            ++kills;
            Trace("    ended at a command");
        }
    }

    std::mt19937_64& random_;
};

// The data file's lines, edited as the operator edits the server's copy by hand.
struct Lines {
    std::vector<std::string> lines;

    explicit Lines(const std::string& bytes) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::size_t end = bytes.find("\r\n", at);
            if (end == std::string::npos) {
                lines.push_back(bytes.substr(at));
                break;
            }
            lines.push_back(bytes.substr(at, end - at));
            at = end + 2;
        }
    }
    std::string Bytes() const {
        std::string bytes;
        for (const std::string& line : lines)
            bytes.append(line).append("\r\n");
        return bytes;
    }
    // The line of `key` in `section` (stored names), or the place to add it, or npos.
    std::size_t Find(const std::string& section, const std::string& key, bool& found) const {
        found = false;
        std::size_t at = 0;
        while (at < lines.size() && lines[at] != "[" + section + "]")
            ++at;
        if (at == lines.size()) return std::string::npos;
        std::size_t end = at + 1;
        for (; end < lines.size() && (lines[end].empty() || lines[end][0] != '['); ++end) {
            if (lines[end].compare(0, key.size() + 1, key + "=") == 0) {
                found = true;
                return end;
            }
        }
        return end;
    }
};

// A key as the schedule follows it: its section and name as written (plain).
using KeyName = std::pair<std::string, std::string>;

class Schedule {
public:
    Schedule(std::uint64_t seed, const std::string& folder)
        : random_(seed), server_(random_), folder_(folder) {
        server_.worker = std::this_thread::get_id();
        server_.trace = [this](const std::string& line) { Log(line); };
        server_.stale_seconds = 80;
        clock_.between = [this] { server_.clock += 1; };
        for (int c = 0; c < kComputers; ++c) {
            Computer& computer = computers_[c];
            computer.state.DataFolder = (fs::path(folder) / ("pc" + std::to_string(c))).string();
            fs::create_directories(computer.state.DataFolder);
            computer.state.IniPath = kerbolt::PathIn(computer.state.DataFolder, "Param.ini");
            computer.state.TempFolder = computer.state.DataFolder;
            computer.state.TicketAmount = "50";
            computer.state.Language = 1;
            kerbolt::store::SetAccount(computer.state, kMail);
        }
        key_ = computers_[0].state.AccountKey;
    }

    ScheduleResult Run() {
        // The account, made on the first computer.
        Act(0, [&](Computer& pc) {
            const auto lock = kerbolt::web::LockDataFile();
            kerbolt::store::WriteAccount(pc.state.DataFile, kMail, "pw");
        });
        SaveSpot(0);
        SaveContact(0);
        Sync(0, true);

        server_.refuse_permille = 60;
        server_.kill_permille = 6;
        server_.between = [this] { OperatorActs(); };
        kerbolt::store::SetWriteWatch([this](const std::string& path, bool done) {
            if (!watching_) return true;
            if (server_.dead) return false;
            const std::string name = fs::path(path).filename().string();
            if (done) Log("    wrote " + name);
            if (static_cast<int>(random_() % 1000) < 15) {
                ++result_.kills;
                server_.dead = true;
                Log(std::string(done ? "    ended after writing " : "    ended before writing ") +
                    name);
            }
            return !server_.dead;
        });
        const int events = 20 + static_cast<int>(random_() % 30);
        result_.events = events;
        for (int e = 0; e < events; ++e) {
            const int c = static_cast<int>(random_() % (kComputers + 1));
            if (c == kComputers) {
                OperatorActs();
                continue;
            }
            Computer& pc = computers_[c];
            if (pc.ended) {
                Start(c);
                continue;
            }
            switch (random_() % 6) {
            case 0:
                Start(c);
                break;
            case 1:
            case 2:
                SaveContact(c);
                break;
            case 3:
                SaveSpot(c);
                break;
            default:
                Print(c);
                break;
            }
        }
        // Nothing else happens now: every computer synchronises twice. A ticket never printed
        // that gives up its reference in the second round to a paper another computer brought
        // in the first takes a third: the computers before its own in the round learn it then.
        kerbolt::store::SetWriteWatch({});
        server_.between = {};
        server_.refuse_permille = 0;
        server_.kill_permille = 0;
        server_.clock += 1000;
        for (int round = 0; round < 3; ++round) {
            if (round == 2 && !renumbered_) break;
            renumbered_ = false;
            for (int c = 0; c < kComputers; ++c)
                Start(c);
        }
        Check();
        result_.kills += server_.kills;
        result_.refusals = server_.refusals;
        return result_;
    }

private:
    struct Computer {
        kerbolt::store::State state;
        bool ended = false;
    };
    // A value the schedule saved, and the saves it had before it (what it replaced, and what
    // that one replaced, on and on).
    struct Saved {
        KeyName key;
        std::string value;
        std::set<int> over; // the saves this one replaced
    };
    // A ticket handed to the printer: its reference is on paper.
    struct Paper {
        std::string reference;
        std::string plates;
    };
    // The operator's last action on a mark.
    struct Mark {
        enum { Set, Emptied, Deleted } what = Set;
        std::string value;
    };

    // Each line of the schedule's log; with KB_SIM_WATCH=<section>/<key> in the environment,
    // each command and write is followed by that key's value on the server and on each computer
    // (value/base), to follow one key through a failing seed.
    void Log(const std::string& line) {
        log_ << line << "\n";
        if (line.rfind("    ", 0) != 0) return;
        static const char* watch = std::getenv("KB_SIM_WATCH");
        if (watch == nullptr) return;
        const std::string w(watch);
        const std::string section = w.substr(0, w.find('/')), key = w.substr(w.find('/') + 1);
        std::string state = "      [";
        const auto it = server_.store.find("web/ctrl/KB/" + key_);
        if (it != server_.store.end()) {
            const auto v =
                kerbolt::store::Document::Parse(it->second)
                    .Value(kerbolt::store::EncodeText(section), kerbolt::store::EncodeText(key));
            state += "server " + (v ? kerbolt::store::DecodeText(*v) : std::string("<none>"));
        }
        for (int c = 0; c < kComputers; ++c) {
            if (!fs::exists(computers_[c].state.DataFile)) continue;
            const std::string bytes = ReadFileBytes(computers_[c].state.DataFile);
            const auto v = kerbolt::store::Document::Parse(bytes).Value(
                kerbolt::store::EncodeText(section), kerbolt::store::EncodeText(key));
            state += " pc" + std::to_string(c) + " " +
                     (v ? kerbolt::store::DecodeText(*v) : std::string("<none>"));
            const std::string agreed = computers_[c].state.DataFile + ".agreed";
            if (fs::exists(agreed)) {
                const auto b = kerbolt::store::Document::Parse(ReadFileBytes(agreed))
                                   .Value(kerbolt::store::EncodeText(section),
                                          kerbolt::store::EncodeText(key));
                state += "/" + (b ? kerbolt::store::DecodeText(*b) : std::string("<none>"));
            }
        }
        log_ << state << "]\n";
    }

    // Runs one action of a computer; an end of it leaves it to start again.
    template <typename Action> void Act(int c, Action action) {
        Computer& pc = computers_[c];
        server_.dead = false;
        watching_ = true;
        action(pc);
        if (server_.dead) {
            Log("  pc" + std::to_string(c) + " ended");
            pc.ended = true;
            // An ended program's memory goes with it: the tickets it was about to print are
            // known from then on by its note alone.
            for (const kerbolt::store::TicketIdentity& ticket :
                 kerbolt::store::ReadUnprinted(pc.state.DataFile))
                kerbolt::store::ForgetPrinting(ticket);
        }
        watching_ = false;
        server_.dead = false;
    }

    kerbolt::web::SyncResult Sync(int c, bool upload) {
        kerbolt::web::SyncResult result;
        Act(c, [&](Computer& pc) {
            result = kerbolt::web::SyncDataFile(server_, clock_, nullptr, pc.state.DataFile, key_,
                                                upload);
        });
        return result;
    }

    void Start(int c) {
        Log("pc" + std::to_string(c) + " starts");
        computers_[c].ended = false;
        Act(c, [&](Computer& pc) { kerbolt::web::RemoveLeftovers(pc.state.DataFile); });
        if (computers_[c].ended) return;
        const auto result = Sync(c, false);
        renumbered_ = renumbered_ || !result.renumbered.empty();
        Note(c, result);
    }

    // The window shows what a synchronisation found, then notes it told: a program ended during
    // the synchronisation showed nothing, and one ended before the note tells it again.
    void Note(int c, const kerbolt::web::SyncResult& result) {
        if (computers_[c].ended || result.shared_references.empty()) return;
        Act(c, [&](Computer& pc) { Tell(pc, result.shared_references); });
    }
    void Tell(const Computer& pc, const std::vector<std::string>& shared) {
        if (server_.dead || shared.empty()) return;
        reported_shared_.insert(shared.begin(), shared.end());
        Log("  told" + [&] {
            std::string named;
            for (const std::string& reference : shared)
                named += " " + reference;
            return named;
        }());
        const auto lock = kerbolt::web::LockDataFile();
        kerbolt::store::NoteSharedReferencesTold(pc.state.DataFile, shared);
    }

    // The save of `value` under `key` as this computer's file holds the key now.
    int Saving(int c, const KeyName& key, const std::string& value) {
        const std::string before =
            kerbolt::store::ReadIni(key.first, key.second, computers_[c].state.DataFile);
        Saved saved{key, value, {}};
        const auto it = by_value_.find({key, before});
        if (it != by_value_.end()) {
            saved.over = saves_[it->second].over;
            saved.over.insert(it->second);
        }
        saves_.push_back(saved);
        return static_cast<int>(saves_.size()) - 1;
    }

    void SaveContact(int c) {
        if (!fs::exists(computers_[c].state.DataFile)) return Start(c);
        static const char* const kKeys[] = {"Nom", "rue", "no", "npa", "ville", "IBAN"};
        const std::string key = kKeys[random_() % 6];
        const std::string value = key + "-" + std::to_string(++counter_);
        Log("pc" + std::to_string(c) + " saves " + key + " = " + value);
        std::vector<int> pending;
        bool written = false;
        Act(c, [&](Computer& pc) {
            const auto lock = kerbolt::web::LockDataFile();
            kerbolt::store::InfosRecord infos = kerbolt::store::ReadInfos(pc.state.DataFile);
            std::string* field = key == "Nom"     ? &infos.Nom
                                 : key == "rue"   ? &infos.rue
                                 : key == "no"    ? &infos.no
                                 : key == "npa"   ? &infos.npa
                                 : key == "ville" ? &infos.ville
                                                  : &infos.IBAN;
            pending.push_back(Saving(c, {"INFOS", key}, value));
            *field = value;
            written = kerbolt::store::WriteContactDetails(pc.state.DataFile, infos);
        });
        // Ended at the write: saved only when the file holds it.
        const bool held =
            kerbolt::store::ReadIni("INFOS", key, computers_[c].state.DataFile) == value;
        if (!held) {
            for (const int id : pending)
                saves_[id].value = "\x01never";
        } else {
            by_value_[{{"INFOS", key}, value}] = pending.front();
        }
        if (!computers_[c].ended && written) Note(c, Sync(c, true));
    }

    void SaveSpot(int c) {
        if (!fs::exists(computers_[c].state.DataFile)) return Start(c);
        const std::string id = "S" + std::to_string(++counter_);
        Log("pc" + std::to_string(c) + " adds spot " + id);
        bool written = false;
        Act(c, [&](Computer& pc) {
            const auto lock = kerbolt::web::LockDataFile();
            std::vector<kerbolt::store::PlaceRecord> places =
                kerbolt::store::ReadPlaces(pc.state.DataFile);
            places.push_back({id, "street " + id, "0"});
            written = kerbolt::store::WritePlaces(pc.state.DataFile, places);
        });
        if (!computers_[c].ended && written) Note(c, Sync(c, true));
    }

    void Print(int c) {
        if (!fs::exists(computers_[c].state.DataFile)) return Start(c);
        const std::string plates = "VD " + std::to_string(++counter_);
        Log("pc" + std::to_string(c) + " prints " + plates);
        Act(c, [&](Computer& pc) {
            kerbolt::ticket::TicketClaim claim(pc.state, {0, plates, {}}, clock_.Now());
            const kerbolt::ticket::ClaimedTicket claimed = claim.Run(server_, clock_);
            // An ended program's claim on its ticket ends with it.
            const auto ended = [&] { kerbolt::ticket::TicketNotHandedOver(claimed.draft.record); };
            if (server_.dead) return ended();
            if (!claimed.saved.written) return;
            if (!kerbolt::ticket::TicketHandedOver(pc.state.DataFile, claimed.draft.record))
                return ended();
            // Noted as handed to the printer, the ticket may be on paper, even when the program
            // ended before the printer had it.
            papers_.push_back({claimed.draft.record.NumIndemn, plates});
            Log("  paper " + claimed.draft.record.NumIndemn);
            if (server_.dead) return ended();
            kerbolt::ticket::TicketPrinted(pc.state.DataFile, claimed.draft.record);
            // The window tells what the synchronisation found once the page went to the printer.
            Tell(pc, claimed.shared_references);
        });
    }

    // The operator edits the server's copy: a mark set, emptied or deleted, or a section added.
    void OperatorActs() {
        const std::string name = key_;
        const auto it = server_.store.find("web/ctrl/KB/" + name);
        if (it == server_.store.end()) return;
        Lines lines(it->second);
        std::vector<std::string> sections;
        for (const std::string& line : lines.lines) {
            if (line.size() > 2 && line.front() == '[' && line.back() == ']')
                sections.push_back(kerbolt::store::DecodeText(line.substr(1, line.size() - 2)));
        }
        std::vector<KeyName> marks{{"INFOS", "Mandat"}};
        for (const std::string& s : sections) {
            if (s.rfind("INDEMNITE", 0) == 0) marks.push_back({s, "datepaiement"});
        }
        const unsigned what = random_() % 5;
        if (what == 4) {
            const std::string section = "NOTE" + std::to_string(++counter_);
            lines.lines.push_back("[" + kerbolt::store::EncodeText(section) + "]");
            lines.lines.push_back(kerbolt::store::EncodeText("x") + "=" +
                                  kerbolt::store::EncodeText(section));
            operator_sections_.insert(section);
            Log("operator adds " + section);
        } else {
            const KeyName mark = marks[random_() % marks.size()];
            bool found = false;
            const std::size_t at = lines.Find(kerbolt::store::EncodeText(mark.first),
                                              kerbolt::store::EncodeText(mark.second), found);
            if (at == std::string::npos) return;
            const std::string key_text = kerbolt::store::EncodeText(mark.second) + "=";
            if (what == 3) {
                if (!found) return;
                lines.lines.erase(lines.lines.begin() + static_cast<std::ptrdiff_t>(at));
                marks_[mark] = {Mark::Deleted, {}};
                Log("operator deletes " + mark.first + "/" + mark.second);
            } else {
                const std::string value =
                    what == 2 ? std::string()
                              : "01.0" + std::to_string(++counter_ % 9 + 1) + ".2025";
                const std::string line = key_text + kerbolt::store::EncodeText(value);
                if (found)
                    lines.lines[at] = line;
                else
                    lines.lines.insert(lines.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
                marks_[mark] = {what == 2 ? Mark::Emptied : Mark::Set, value};
                Log("operator sets " + mark.first + "/" + mark.second + " = '" + value + "'");
            }
        }
        it->second = lines.Bytes();
        server_.written[it->first] = server_.clock;
    }

    void Fail(const std::string& what) {
        if (!result_.passed) return;
        result_.passed = false;
        result_.failure = what + "\n" + log_.str();
    }

    void Check() {
        const std::string server_name = "web/ctrl/KB/" + key_;
        const auto held = server_.store.find(server_name);
        if (held == server_.store.end()) return Fail("the server holds no copy");
        const std::string& copy = held->second;
        for (int c = 0; c < kComputers; ++c) {
            const std::string local = ReadFileBytes(computers_[c].state.DataFile);
            if (local != copy) {
                return Fail("pc" + std::to_string(c) + "'s copy differs from the server's:\n" +
                            PlainText(local) + "--- server:\n" + PlainText(copy));
            }
        }
        for (const auto& [path, bytes] : server_.store) {
            if (path != server_name) return Fail("left on the server: " + path);
        }
        if (!server_.folders.empty()) return Fail("a lock is left on the server");

        const kerbolt::store::Document doc = kerbolt::store::Document::Parse(copy);
        const auto value = [&](const KeyName& key) {
            return doc.Value(kerbolt::store::EncodeText(key.first),
                             kerbolt::store::EncodeText(key.second));
        };
        // Each key holds a save that no later save replaced knowing it.
        std::map<KeyName, std::vector<int>> by_key;
        for (int id = 0; id < static_cast<int>(saves_.size()); ++id) {
            if (saves_[id].value != "\x01never") by_key[saves_[id].key].push_back(id);
        }
        for (const auto& [key, ids] : by_key) {
            std::set<int> replaced;
            for (const int id : ids)
                replaced.insert(saves_[id].over.begin(), saves_[id].over.end());
            const auto held_value = value(key);
            const std::string plain =
                held_value ? kerbolt::store::DecodeText(*held_value) : std::string("<none>");
            bool latest = false;
            std::string allowed;
            for (const int id : ids) {
                if (replaced.count(id) != 0) continue;
                allowed += " " + saves_[id].value;
                if (saves_[id].value == plain) latest = true;
            }
            if (!latest) {
                return Fail(key.first + "/" + key.second + " holds " + plain +
                            ", not its last save:" + allowed);
            }
        }
        // The operator's marks as it left them: none deleted or emptied comes back.
        for (const auto& [key, mark] : marks_) {
            const auto held_value = value(key);
            const std::string plain =
                held_value ? kerbolt::store::DecodeText(*held_value) : std::string("<none>");
            if (mark.what == Mark::Deleted && held_value)
                return Fail("the deleted mark " + key.first + "/" + key.second +
                            " is back: " + plain);
            if (mark.what == Mark::Emptied && held_value && !held_value->empty())
                return Fail("the emptied mark " + key.first + "/" + key.second +
                            " is back: " + plain);
        }
        for (const std::string& section : operator_sections_) {
            if (!value({section, "x"}))
                return Fail("the operator's section " + section + " is gone");
        }
        // Each reference on paper names one record, the one of its paper.
        std::map<std::string, std::vector<std::string>> records; // reference -> plates
        for (const std::string& section : doc.SectionNames()) {
            const std::string plain = kerbolt::store::DecodeText(section);
            if (plain.rfind("INDEMNITE", 0) != 0) continue;
            const auto reference = value({plain, "NumIndemn"});
            const auto plates = value({plain, "nPlaques"});
            if (reference && plates) {
                records[kerbolt::store::DecodeText(*reference)].push_back(
                    kerbolt::store::DecodeText(*plates));
            }
        }
        std::map<std::string, int> on_paper;
        for (const Paper& paper : papers_)
            ++on_paper[paper.reference];
        for (const Paper& paper : papers_) {
            const auto it = records.find(paper.reference);
            const bool recorded =
                it != records.end() &&
                std::count(it->second.begin(), it->second.end(), paper.plates) == 1;
            if (!recorded)
                return Fail("the paper " + paper.reference + " (" + paper.plates +
                            ") has no record, or more than one:\n" + PlainText(copy));
            // Two records under one reference only when two papers carry it, and the user was told.
            if (it->second.size() > 1 &&
                (on_paper[paper.reference] < 2 || reported_shared_.count(paper.reference) == 0)) {
                std::string plates;
                for (const std::string& p : it->second)
                    plates += " " + p;
                return Fail("the reference " + paper.reference + " names the records of" + plates);
            }
        }
    }

    std::mt19937_64 random_;
    SimServer server_;
    FixedClock clock_;
    std::string folder_;
    std::string key_;
    Computer computers_[kComputers];
    bool watching_ = false;
    bool renumbered_ = false; // a synchronisation gave a ticket a new reference
    int counter_ = 0;
    std::vector<Saved> saves_;
    std::map<std::pair<KeyName, std::string>, int> by_value_;
    std::vector<Paper> papers_;
    std::set<std::string> reported_shared_;
    std::map<KeyName, Mark> marks_;
    std::set<std::string> operator_sections_;
    std::ostringstream log_;
    ScheduleResult result_;
};

} // namespace

ScheduleResult RunSyncSchedule(std::uint64_t seed, const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    Schedule schedule(seed, folder);
    ScheduleResult result = schedule.Run();
    fs::remove_all(folder, ec);
    return result;
}

} // namespace testing_support
