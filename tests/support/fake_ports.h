// Fakes of the ports for the core's tests: a clock that moves only when told, recorded message
// boxes, fixed folders, a scripted FTP server kept in memory.
#pragma once

#include "app/platform/notifier.h"
#include "app/platform/ports.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

using namespace kerbolt;

// The test's clock: 3 February 2025 unless a test sets another moment, in a zone `local_offset`
// seconds ahead of UTC. Its steady time moves on only by the pauses, each recorded; `between`
// lets another party act at each pause. With `waits` the pauses, the spans and the time since
// 1970 are that clock's instead: other processes then hold the server's lock for real time while
// the dates the program writes stay the test's.
class FixedClock : public IClock {
public:
    DateTime Now() override { return now; }
    long long MillisecondsSince1970() override {
        return waits != nullptr ? waits->MillisecondsSince1970() : milliseconds_since_1970;
    }
    DateTime DateOf(long long seconds_since_1970, Zone zone) override {
        if (zone == Zone::Local) seconds_since_1970 += local_offset;
        return CalendarOf(seconds_since_1970);
    }
    std::chrono::steady_clock::time_point Steady() override {
        return waits != nullptr ? waits->Steady() : steady;
    }
    void Pause(std::chrono::milliseconds span) override {
        if (waits != nullptr) return waits->Pause(span);
        pauses.push_back(span);
        steady += span;
        if (between) between();
    }
    // The steady time gone by in pauses.
    std::chrono::milliseconds Waited() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            steady - std::chrono::steady_clock::time_point{});
    }

    DateTime now{2025, 2, 3, 9, 5, 0};
    long long milliseconds_since_1970 = 1800000000000;
    long long local_offset = 0;
    std::chrono::steady_clock::time_point steady{};
    std::vector<std::chrono::milliseconds> pauses;
    std::function<void()> between;
    IClock* waits = nullptr;

private:
    // The proleptic Gregorian calendar worked out from the count of days, without the system's
    // tables: the fake must not read the clock it stands in for.
    static DateTime CalendarOf(long long seconds) {
        const long long day_seconds = 86400;
        long long days = seconds / day_seconds;
        long long rest = seconds % day_seconds;
        if (rest < 0) {
            rest += day_seconds;
            --days;
        }
        days += 719468; // from 1 March of the year 0
        const long long era = (days >= 0 ? days : days - 146096) / 146097;
        const long long of_era = days - era * 146097;
        const long long year_of_era =
            (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
        const long long of_year =
            of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
        const long long month_from_march = (5 * of_year + 2) / 153;
        const long long day = of_year - (153 * month_from_march + 2) / 5 + 1;
        const long long month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
        const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
        return {static_cast<int>(year),
                static_cast<int>(month),
                static_cast<int>(day),
                static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60),
                static_cast<int>(rest % 60)};
    }
};

class RecordingPrompts : public IPrompts {
public:
    void Show(const std::string& text, MessageIcon icon) override {
        shown.push_back(text);
        icons.push_back(icon);
    }
    bool Ask(const std::string& text, MessageIcon icon) override {
        Show(text, icon);
        return answer;
    }
    std::vector<std::string> shown;
    std::vector<MessageIcon> icons;
    bool answer = true;
};

class FixedPaths : public IPaths {
public:
    FixedPaths(std::string data, std::string temp)
        : data_(std::move(data)), temp_(std::move(temp)) {}
    std::string DataFolder() override { return data_; }
    std::string TempFolder() override { return temp_; }

private:
    std::string data_, temp_;
};

// Remote files by path; a status other than Ok makes every transfer fail with it. As the real
// server does, it maps an absolute upload path ("/web/...") and the relative download path
// ("web/...") to one file.
class MemoryFtp : public IFtp {
public:
    FtpStatus Upload(const std::string& local_path, const std::string& remote_path) override {
        calls.push_back("STOR " + remote_path);
        if (status != FtpStatus::Ok) return status;
        files[remote_path] = testing_support::ReadFileBytes(local_path);
        if (!remote_path.empty() && remote_path.front() == '/') {
            files[remote_path.substr(1)] = files[remote_path];
            written[remote_path] = clock;
        }
        return FtpStatus::Ok;
    }
    FtpStatus Download(const std::string& remote_path, const std::string& local_path) override {
        calls.push_back("RETR " + remote_path + " > " + local_path);
        testing_support::WriteFileBytes(local_path, "");
        if (status != FtpStatus::Ok) return status;
        const auto it = files.find(remote_path);
        if (it == files.end()) return FtpStatus::NotFound;
        testing_support::WriteFileBytes(local_path, it->second);
        return FtpStatus::Ok;
    }
    // The copy replaced goes aside first, as the real server's renames leave it.
    FtpStatus UploadKeepingPrevious(const std::string& local_path, const std::string& remote_path,
                                    const std::string& previous_path) override {
        if (status == FtpStatus::Ok && !remote_path.empty() && remote_path.front() == '/') {
            // Tests write the server's copy under the path it is downloaded by.
            const auto it = files.find(remote_path.substr(1));
            if (it != files.end()) Put(previous_path, it->second);
        }
        return Upload(local_path, remote_path);
    }
    FtpStatus Remove(const std::string& remote_path) override {
        if (status != FtpStatus::Ok) return status;
        removed.push_back(remote_path);
        const bool absolute = !remote_path.empty() && remote_path.front() == '/';
        const std::size_t gone =
            files.erase(remote_path) + (absolute ? files.erase(remote_path.substr(1)) : 0);
        return gone != 0 ? FtpStatus::Ok : FtpStatus::NotFound;
    }
    // Listings and the clock are not transfers: they stay out of `calls`.
    FtpStatus List(const std::string& remote_folder, const std::string& prefix,
                   std::vector<RemoteFile>& listed) override {
        listed.clear();
        if (status != FtpStatus::Ok) return status;
        for (const auto& [path, bytes] : files) {
            if (path.compare(0, remote_folder.size(), remote_folder) != 0) continue;
            const std::string name = path.substr(remote_folder.size());
            if (name.find('/') == std::string::npos && name.compare(0, prefix.size(), prefix) == 0)
                listed.push_back({name, written[path]});
        }
        return FtpStatus::Ok;
    }
    FtpStatus ServerTime(const std::string&, long long& seconds) override {
        seconds = clock;
        return status;
    }
    long StaleSeconds() const override { return stale_seconds; }
    std::unique_ptr<IFtpSession> OpenSession() override {
        if (status == FtpStatus::SessionFailed) return nullptr;
        return std::make_unique<Session>(*this);
    }

    // The commands on folders, as the operator's server answers them. A test that plays another
    // computer, or a server that fails, overrides them.
    virtual FtpStatus MakeFolder(const std::string& path) {
        const std::lock_guard<std::mutex> lock(*folders_mutex);
        if (status != FtpStatus::Ok) return status;
        // The lock itself, not a marker inside it: the lock was asked for.
        if (folders.count(Parent(path)) == 0) ++lock_calls;
        if (!makes_folders || folders.count(path) != 0) return FtpStatus::Refused;
        folders.insert(path);
        return FtpStatus::Ok;
    }
    virtual FtpStatus ListNames(const std::string& folder, std::vector<std::string>& names) {
        const std::lock_guard<std::mutex> lock(*folders_mutex);
        names.clear();
        if (status != FtpStatus::Ok) return status;
        if (folders.count(folder) == 0) return FtpStatus::NotFound;
        names = Inside(folder);
        return FtpStatus::Ok;
    }
    virtual FtpStatus RenameFolder(const std::string& from, const std::string& to) {
        const std::lock_guard<std::mutex> lock(*folders_mutex);
        if (status != FtpStatus::Ok) return status;
        if (folders.count(from) == 0 || folders.count(to) != 0 || !Inside(from).empty())
            return FtpStatus::Failed;
        folders.erase(from);
        folders.insert(to);
        return FtpStatus::Ok;
    }
    // Removes an empty folder: false when there is none, or it holds more.
    virtual bool RemoveEmptyFolder(const std::string& path) {
        const std::lock_guard<std::mutex> lock(*folders_mutex);
        if (status != FtpStatus::Ok || folders.count(path) == 0 || !Inside(path).empty())
            return false;
        folders.erase(path);
        return true;
    }
    // Puts a file on the server as another computer or the operator would, at the server's time.
    void Put(const std::string& absolute_path, const std::string& bytes) {
        files[absolute_path] = bytes;
        files[absolute_path.substr(1)] = bytes;
        written[absolute_path] = clock;
    }
    // Folders made on the server (the locks and their markers), by path.
    std::set<std::string> folders;
    std::shared_ptr<std::mutex> folders_mutex = std::make_shared<std::mutex>();
    // False: the server makes no folder at all, so there is no lock to be had.
    bool makes_folders = true;
    long stale_seconds = 80;
    std::vector<std::string> removed;
    std::map<std::string, long long> written; // by absolute path, on the server's clock
    long long clock = 1800000000;
    int lock_calls = 0;
    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    FtpStatus status = FtpStatus::Ok;
    // With status Untrusted: why the certificate was refused.
    CertificateFault certificate = CertificateFault::UnknownAuthority;
    CertificateFault RefusedCertificate() const override { return certificate; }

private:
    class Session final : public IFtpSession {
    public:
        explicit Session(MemoryFtp& server) : server_(server) {}
        FtpStatus MakeFolder(const std::string& path) override { return server_.MakeFolder(path); }
        FtpStatus ListNames(const std::string& folder, std::vector<std::string>& names) override {
            return server_.ListNames(folder, names);
        }
        FtpStatus Rename(const std::string& from, const std::string& to) override {
            return server_.RenameFolder(from, to);
        }
        FtpStatus ClearFolders(const std::vector<std::string>& paths) override {
            if (server_.status != FtpStatus::Ok) return server_.status;
            for (const std::string& path : paths)
                server_.RemoveEmptyFolder(path);
            return FtpStatus::Ok;
        }
        FtpStatus RemoveFolder(const std::string& folder,
                               const std::vector<std::string>& inside) override {
            if (server_.status != FtpStatus::Ok) return server_.status;
            for (const std::string& path : inside)
                server_.RemoveEmptyFolder(path);
            return server_.RemoveEmptyFolder(folder) ? FtpStatus::Ok : FtpStatus::NotFound;
        }

    private:
        MemoryFtp& server_;
    };

    static std::string Parent(const std::string& path) {
        const std::size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    // The names of the folders right inside `folder`.
    std::vector<std::string> Inside(const std::string& folder) const {
        std::vector<std::string> names;
        for (const std::string& path : folders) {
            if (Parent(path) == folder) names.push_back(path.substr(folder.size() + 1));
        }
        return names;
    }
};

// Keeps the references it is given instead of telling the server.
class RecordingNotifier final : public INotifier {
public:
    void NotifyServer(const std::string& reference) override { references.push_back(reference); }
    std::vector<std::string> references;
};

} // namespace testing_support
