// Fakes of the ports for the core's tests: recorded message boxes, fixed folders, a scripted FTP
// server kept in memory.
#pragma once

#include "app/platform/notifier.h"
#include "app/platform/ports.h"
#include "tests/support/temp_dir.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

using namespace kerbolt;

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
    // A lock is a name held until given back; one held already refuses at once (a test runs one
    // computer at a time).
    FtpStatus Lock(const std::string& remote_folder) override {
        ++lock_calls;
        if (status != FtpStatus::Ok) return status;
        return locks.insert(remote_folder).second ? FtpStatus::Ok : FtpStatus::Failed;
    }
    FtpStatus Unlock(const std::string& remote_folder) override {
        return locks.erase(remote_folder) != 0 ? FtpStatus::Ok : FtpStatus::NotFound;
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
    // Puts a file on the server as another computer or the operator would, at the server's time.
    void Put(const std::string& absolute_path, const std::string& bytes) {
        files[absolute_path] = bytes;
        files[absolute_path.substr(1)] = bytes;
        written[absolute_path] = clock;
    }
    std::set<std::string> locks;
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
};

// Keeps the references it is given instead of telling the server.
class RecordingNotifier final : public INotifier {
public:
    void NotifyServer(const std::string& reference) override { references.push_back(reference); }
    std::vector<std::string> references;
};

} // namespace testing_support
