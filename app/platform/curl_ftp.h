// The FTP port on libcurl: passive mode, binary, no proxy, one connection per call, limits on
// connecting and on each reply so that a dead server cannot freeze the program.
#pragma once

#include "app/platform/config.h"
#include "app/platform/ports.h"

#include <memory>
#include <string>
#include <vector>

namespace kerbolt {

class CurlFtp : public IFtp {
public:
    explicit CurlFtp(ServerConfig config = DefaultServerConfig());

    FtpStatus Upload(const std::string& local_path, const std::string& remote_path) override;
    FtpStatus UploadKeepingPrevious(const std::string& local_path, const std::string& remote_path,
                                    const std::string& previous_path) override;
    FtpStatus Download(const std::string& remote_path, const std::string& local_path) override;
    FtpStatus Remove(const std::string& remote_path) override;
    FtpStatus List(const std::string& remote_folder, const std::string& prefix,
                   std::vector<RemoteFile>& files) override;
    FtpStatus ServerTime(const std::string& scratch_path, long long& seconds) override;
    std::unique_ptr<IFtpSession> OpenSession() override;
    long StaleSeconds() const override;
    CertificateFault RefusedCertificate() const override;

    // The URL of a remote path. The server is sent the path as given: a leading "/" becomes
    // "%2F" so that it stays absolute.
    std::string UrlOf(const std::string& remote_path) const;

private:
    ServerConfig config_;
};

} // namespace kerbolt
