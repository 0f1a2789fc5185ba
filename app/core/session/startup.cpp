#include "app/core/session/startup.h"

#include "app/core/store/records.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/platform/file_replace.h"

#include <algorithm>
#include <filesystem>

namespace kerbolt::session {

namespace fs = std::filesystem;

namespace {

// Once the server holds the data file, a ticket this computer recorded and never handed to the
// printer keeps its reference for good: no other computer can take its number any more. The user
// learns of it once, and it leaves the note; so do the tickets that may have been printed.
void SettleUnprinted(const std::string& data_file, StartupDecision& decision) {
    const web::SyncResult& sync = *decision.sync;
    decision.unusable_file = sync.unusable_file;
    if (!sync.uploaded) return;
    bool written = false;
    std::vector<store::TicketIdentity> never_printed;
    {
        const auto lock = web::LockDataFile();
        never_printed = store::SettleNote(data_file, written);
    }
    if (!written) {
        decision.unusable_file = store::UnprintedNotePath(data_file);
        return;
    }
    // A ticket that took a new reference is named by its own message; one the data file does not
    // hold under that reference (a note written after the file failed) is named by nobody.
    const std::vector<store::IndemniteRecord> records = store::ReadIndemnites(data_file);
    for (const store::TicketIdentity& t : never_printed) {
        const bool renumbered = std::any_of(
            sync.renumbered.begin(), sync.renumbered.end(), [&](const store::RenumberedTicket& r) {
                return r.new_reference == t.reference && r.plates == t.plates;
            });
        const bool recorded =
            std::any_of(records.begin(), records.end(), [&](const store::IndemniteRecord& r) {
                return store::TicketIdentity{r.NumIndemn, r.nPlaques, r.date, r.heure} == t;
            });
        if (recorded && !renumbered) decision.never_printed.push_back(t);
    }
}

} // namespace

StartupDecision Main(store::State& state, IPaths& paths, IFtp& ftp, IClock& clock,
                     IPrompts& prompts, const ServerConfig& config, const SyncRunner& run_sync) {
    StartupDecision decision;
    state.DataFolder = paths.DataFolder();
    state.TempFolder = paths.TempFolder();
    state.IniPath = PathIn(state.DataFolder, "Param.ini");

    // The parents are created too: on a fresh account the folder above may be missing.
    std::error_code ec;
    if (!fs::is_directory(state.DataFolder, ec)) {
        if (!MakePrivateFolder(state.DataFolder)) {
            decision.error = "Impossible de créer le dossier de données : " + state.DataFolder;
            return decision;
        }
        state.NewInstall = true;
    } else {
        // An earlier release left the folder open to every user of the computer, who could plant
        // links in it: it is its owner's alone from now on. A folder the user linked elsewhere
        // is closed where it is.
        const fs::path folder = fs::canonical(state.DataFolder, ec);
        MakePrivateFolder(ec ? state.DataFolder : folder.string());
    }

    const store::ParamSettings param = store::ReadParamSettings(state.IniPath);
    state.Language = store::ParseLanguage(param.Langue);
    const std::string& remembered = param.Mail;
    if (!remembered.empty()) SetAccount(state, remembered);

    if (remembered.empty()) {
        if (state.Language == texts::kNoLanguage) state.NewInstall = true;
        return decision;
    }
    // A save or a transfer cut off by a crash may have left its temporary file.
    web::RemoveLeftovers(state.DataFile);
    if (!fs::is_regular_file(state.DataFile, ec)) return decision;

    if (run_sync) {
        // Copies: the synchronisation may go on after the user stopped waiting for it.
        decision.sync = run_sync([&ftp, &clock, file = state.DataFile, key = state.AccountKey] {
            return web::SyncDataFile(ftp, clock, nullptr, file, key, /*upload=*/false);
        });
    } else {
        decision.sync = web::SyncDataFile(ftp, clock, &prompts, state.DataFile, state.AccountKey,
                                          /*upload=*/false);
    }
    if (decision.sync) SettleUnprinted(state.DataFile, decision);
    if (state.Language > 0) {
        LoadDefaultTexts(state, config);
        decision.window = FirstWindow::frmMain;
    }
    return decision;
}

} // namespace kerbolt::session
