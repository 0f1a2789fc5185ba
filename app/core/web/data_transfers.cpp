#include "app/core/web/data_transfers.h"

#include "app/core/web/data_file_steps.h"

#include "app/core/store/ini_file.h"
#include "app/core/store/told_references.h"
#include "app/core/store/unprinted_tickets.h"
#include "app/platform/file_replace.h"
#include "app/platform/ports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace kerbolt::web {

namespace fs = std::filesystem;
using detail::kAccountsFolder;
using detail::SetOwed;

namespace {

std::string FromLoginFolder(std::string_view path) {
    return std::string(path.substr(1));
}

} // namespace

std::string DataFileUploadPath(const std::string& account_key) {
    return std::string(kAccountsFolder) + account_key;
}

std::string DataFileDownloadPath(const std::string& account_key) {
    return FromLoginFolder(kAccountsFolder) + account_key;
}

std::string MandateDownloadPath(const std::string& account_key) {
    return FromLoginFolder(kAccountsFolder) + "Mandats/Mandat_" + account_key + ".pdf";
}

std::string MandateLocalPath(const std::string& data_folder, const std::string& account_key) {
    return PathIn(data_folder, "Mandat_" + account_key + ".pdf");
}

namespace {

// A PDF document begins with "%PDF-" within its first 1024 bytes.
bool LooksLikePdf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head.find("%PDF-") != std::string::npos;
}

} // namespace

std::optional<CertificateFault> RefusedCertificate(const SyncResult& sync) {
    if (sync.outcome != SyncOutcome::Untrusted) return std::nullopt;
    return sync.certificate;
}

SyncResult SyncFromServer(IFtp& ftp, IPrompts& prompts, const std::string& remote_path,
                          const std::string& local) {
    // Without a local path there is nowhere to put the copy (and no temporary file is made in
    // whatever the working folder is).
    if (local.empty()) return SyncResult{0, SyncOutcome::Failed};
    // Next to the local file, so that the rename stays on one file system and never leaves a
    // half-copied file in its place.
    const std::string temp = local + ".part";
    std::error_code ec;
    const auto fail = [&](SyncOutcome outcome) {
        fs::remove(temp, ec);
        return SyncResult{0, outcome};
    };

    switch (ftp.Download(remote_path, temp)) {
    case FtpStatus::Ok:
        break;
    case FtpStatus::SessionFailed:
        prompts.Show(kSessionFailedMessage, MessageIcon::None);
        return fail(SyncOutcome::Failed);
    case FtpStatus::Unreachable:
        return fail(SyncOutcome::Unreachable);
    case FtpStatus::Untrusted: {
        SyncResult refused = fail(SyncOutcome::Untrusted);
        refused.certificate = ftp.RefusedCertificate();
        return refused;
    }
    case FtpStatus::NotFound:
        return fail(SyncOutcome::NotOnServer);
    case FtpStatus::Failed:
    case FtpStatus::Refused:
    case FtpStatus::NoSpace:
        return fail(SyncOutcome::Failed);
    }

    const auto fetched = fs::file_size(temp, ec);
    if (ec) return fail(SyncOutcome::Failed);
    // The only file fetched this way is the signed mandate, a PDF document: an error page or
    // junk in its place never replaces the local document, however large it is.
    if (!LooksLikePdf(temp)) {
        std::fprintf(stderr, "The server sent no PDF document for %s; it was ignored.\n",
                     remote_path.c_str());
        return fail(SyncOutcome::Foreign);
    }
    const bool local_exists = fs::is_regular_file(local, ec);
    if (local_exists) {
        const auto local_size = fs::file_size(local, ec);
        if (ec) return fail(SyncOutcome::Failed);
        if (local_size >= fetched) {
            fs::remove(temp, ec);
            return {static_cast<std::int64_t>(local_size), SyncOutcome::Kept};
        }
    }
    fs::rename(temp, local, ec);
    if (ec) return fail(SyncOutcome::Failed);
    return {static_cast<std::int64_t>(fetched),
            local_exists ? SyncOutcome::Replaced : SyncOutcome::Placed};
}

std::string OwedMark(const std::string& data_file) {
    return data_file + ".unsynced";
}

// As every file of the account, the mark is a plain file of the data folder: a link in its place
// is no mark, and is replaced by one (its target untouched).
bool detail::SetOwed(const std::string& data_file, bool owed) {
    const std::string mark = OwedMark(data_file);
    std::error_code ec;
    if (!owed) {
        fs::remove(mark, ec);
        return !ec;
    }
    const fs::file_status found = fs::symlink_status(mark, ec);
    if (fs::is_regular_file(found)) return true;
    // Something else in its place (a folder) would pass for the mark without being one.
    if (fs::exists(found) && !fs::is_symlink(found)) return false;
    return store::WriteFileAtomically(mark, "1");
}

namespace {

// "yyyymmdd-hhmmss-mmm" in UTC: names that sort by time.
std::string Stamp(IClock& clock) {
    const long long millis = clock.MillisecondsSince1970();
    const DateTime utc = clock.DateOf(millis / 1000, Zone::Utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", utc.year, utc.month, utc.day,
                  utc.hour, utc.minute, utc.second, static_cast<int>(millis % 1000));
    return text;
}

} // namespace

bool detail::KeepBackup(IClock& clock, const std::string& data_file, const std::string& bytes) {
    const fs::path folder = BackupFolder(data_file);
    std::error_code ec;
    if (!MakePrivateFolder(folder.string())) return false;
    const std::string base = fs::path(data_file).filename().string() + "-" + Stamp(clock);
    std::string name = base;
    for (int n = 1; fs::exists(fs::symlink_status(folder / name, ec)); ++n)
        name = base + "-" + std::to_string(n);
    if (!store::WriteFileAtomically((folder / name).string(), bytes, /*owner_only=*/true))
        return false;

    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec)) copies.push_back(entry.path());
    }
    if (copies.size() <= kBackupsKept) return true;
    // The stamp has a fixed width, so the names sort by time (a suffix "-n" sorts after its stamp).
    std::sort(copies.begin(), copies.end());
    for (std::size_t i = 0; i + kBackupsKept < copies.size(); ++i)
        fs::remove(copies[i], ec);
    return true;
}

std::string AgreedCopyPath(const std::string& data_file) {
    return data_file + ".agreed";
}

std::string BackupFolder(const std::string& data_file) {
    return (fs::path(data_file).parent_path() / "backups").string();
}

std::unique_lock<std::mutex> LockDataFile() {
    static std::mutex mutex;
    return std::unique_lock<std::mutex>(mutex);
}

bool UploadOwed(const std::string& data_file) {
    std::error_code ec;
    return fs::exists(OwedMark(data_file), ec);
}

bool OweUpload(const std::string& data_file) {
    return SetOwed(data_file, true);
}

void RemoveLeftovers(const std::string& data_file) {
    std::error_code ec;
    fs::remove(data_file + ".part", ec);
    store::RemoveLeftoverTemporaries(data_file);
    // The owed mark is written the same way and may have been cut off as well.
    store::RemoveLeftoverTemporaries(OwedMark(data_file));
    store::RemoveLeftoverTemporaries(store::UnprintedNotePath(data_file));
    store::RemoveLeftoverTemporaries(store::ToldNotePath(data_file));
    store::RemoveLeftoverTemporaries(data_file + ".locked");
    store::RemoveLeftoverTemporaries(AgreedCopyPath(data_file));
    // The copy an upload replaced, fetched to be read, is another copy of the password.
    fs::remove(data_file + ".previous", ec);
    fs::remove(data_file + ".empty", ec);
}

} // namespace kerbolt::web
