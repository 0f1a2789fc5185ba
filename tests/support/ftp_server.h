// The stand-in FTP server (tests/support/ftp_server.py) for one test: started on a free port of
// 127.0.0.1 with a root folder and a command log, bounded in time, stopped when the object goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// Faults the server can be asked to show (see ftp_server.py).
struct FtpFaults {
    bool hang = false;            // accepts connections and never answers
    long die_after_download = -1; // ends itself when a download has sent this many bytes
    long die_after_upload = -1;   // ends itself when an upload has received this many bytes
    int slow_ms = 0;              // waits this long before each download and upload
    // A slow or stalling link, and encryption.
    long rate = 0;         // bytes a second each transfer moves at most (0: no limit)
    long stall_after = -1; // a transfer stops moving, its connection open, after this many bytes
    bool stall_uploads_only = false;  // with stall_after: downloads move whole, uploads stall
    bool stall_at_upload_end = false; // an upload's bytes all arrive and are written, then no
                                      // reply comes and the connection stays open
    std::string tls_pem;              // offers TLS with this certificate and key (PEM)
    bool tls_required = false;        // with tls_pem: no sign-in or transfer without TLS
    // Not the stand-in's: the authority a client made beside it is told to trust, when set.
    std::string tls_authority;
    // Just before the store numbered `edit_before_store` (from 1), the file that upload is to
    // replace receives the bytes of `edit_source`: the operator writing between a download and
    // an upload.
    int edit_before_store = 0;
    std::string edit_source;
    // Moments of a command, named "VERB REGEX" (the verb, and an expression its argument
    // contains), counted from 1. At the `stop_count`-th match the server neither carries the
    // command out nor says anything more on that connection, which stays open.
    std::string stop_before;
    int stop_count = 1;
    // Before each match the server waits `pause_ms`.
    std::string pause_before;
    int pause_ms = 0;
    // Just before the `edit_count`-th match, `edit_target` (a path under the root) receives the
    // bytes of `edit_source`: the operator writing at that moment.
    std::string edit_at;
    int edit_count = 1;
    std::string edit_target;
    // Servers that answer otherwise. Each matching command ("VERB REGEX") is refused and not
    // carried out: `refuse` as a server refuses what it does not allow, `no_space` as a full disk
    // refuses it.
    std::vector<std::string> refuse;
    std::vector<std::string> no_space;
    // Each store matching `store_fails` takes the file's bytes, keeps none and then answers
    // `store_fails_reply` (when empty, "451 Failure writing to local file."): a disk that filled
    // up while the file was written.
    std::string store_fails;
    std::string store_fails_reply;
    bool list_upper = false;            // listings give the names in upper case
    bool list_padded = false;           // listings give the names followed by spaces
    bool ignore_case = false;           // a path names what differs from it only in case
    bool empty_missing_listing = false; // a missing folder is listed empty, not refused
};

class FtpServer {
public:
    // Starts the server serving `root` (created with web/ctrl/KB/Mandats) and waits until it
    // listens. Throws std::runtime_error when it does not come up.
    explicit FtpServer(const std::string& root, const std::string& log_path,
                       int lifetime_seconds = 300, FtpFaults faults = {});
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int Port() const { return port_; }
    // The commands the server received so far, one a line ("RETR web/ctrl/KB/KEY").
    std::string Log() const;
    // True once the server has ended (a fault switch made it die), waiting up to `seconds`.
    bool Ended(double seconds = 5);

private:
    void Stop();

    pid_t pid_ = -1;
    int port_ = 0;
    std::string log_path_;
};

// A port of 127.0.0.1 on which nothing listens (it was free a moment ago).
int ClosedLoopbackPort();

// Makes a self-signed certificate for 127.0.0.1 with its key, both in the PEM file `path`, with
// openssl (a net test's outside program); false when it could not.
bool MakeSelfSignedPem(const std::string& path);

// Writes into `folder` an authority to trust ("authority.crt") and, each with its key in one PEM
// file, certificates for 127.0.0.1: "good.pem" under that authority, "expired.pem" and
// "not_yet_valid.pem" under it outside their validity, "wrong_host.pem" under it for another
// host, "self_signed.pem", "unknown_ca.pem" (under an authority never told of) and
// "unknown_ca_chain.pem" (the same, with that authority's root in the chain); false when it
// could not.
bool MakeTestCertificates(const std::string& folder);

} // namespace testing_support
