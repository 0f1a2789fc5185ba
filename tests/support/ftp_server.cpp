#include "tests/support/ftp_server.h"

#include "tests/support/temp_dir.h"
#include "tests/support/test_labels.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_support {

FtpServer::FtpServer(const std::string& root, const std::string& log_path, int lifetime_seconds,
                     FtpFaults faults)
    : log_path_(log_path) {
    RequireLoopbackServers("the FTP stand-in");
    const std::string script = SourceDir() + "/tests/support/ftp_server.py";
    // The port file sits beside the log, so a log "a-ftp.log" gives "a-ftp.log.port".
    const std::string port_file = log_path + ".port";
    const std::string lifetime = std::to_string(lifetime_seconds);
    // A server started before under the same log left its port behind.
    std::remove(port_file.c_str());
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot start the FTP server");
    if (pid_ == 0) {
        // Port 0 leaves the choice of a free port to the server, which reports it through the port
        // file that the parent polls below.
        std::vector<std::string> args = {"python3",    script,   "--port",      "0",
                                         "--root",     root,     "--log",       log_path,
                                         "--lifetime", lifetime, "--port-file", port_file};
        if (faults.hang) args.push_back("--hang");
        if (faults.die_after_download >= 0) {
            args.push_back("--die-after-download");
            args.push_back(std::to_string(faults.die_after_download));
        }
        if (faults.slow_ms > 0) {
            args.push_back("--slow");
            // Milliseconds become seconds as a double, so 1500 is passed as "1.500000" by
            // std::to_string.
            args.push_back(std::to_string(faults.slow_ms / 1000.0));
        }
        if (faults.die_after_upload >= 0) {
            args.push_back("--die-after-upload");
            args.push_back(std::to_string(faults.die_after_upload));
        }
        if (faults.rate > 0) {
            args.push_back("--rate");
            args.push_back(std::to_string(faults.rate));
        }
        if (faults.stall_after >= 0) {
            args.push_back("--stall-after");
            args.push_back(std::to_string(faults.stall_after));
            if (faults.stall_uploads_only) args.push_back("--stall-uploads-only");
        }
        if (faults.stall_at_upload_end) args.push_back("--stall-at-upload-end");
        if (!faults.tls_pem.empty()) {
            args.push_back("--tls");
            args.push_back(faults.tls_pem);
            if (faults.tls_required) args.push_back("--tls-required");
        }
        if (faults.edit_before_store > 0) {
            args.push_back("--edit-before-store");
            args.push_back(std::to_string(faults.edit_before_store));
            args.push_back("--edit-source");
            args.push_back(faults.edit_source);
        }
        if (!faults.stop_before.empty()) {
            args.insert(args.end(), {"--stop-before", faults.stop_before, "--stop-count",
                                     std::to_string(faults.stop_count)});
        }
        if (!faults.pause_before.empty()) {
            args.insert(args.end(), {"--pause-before", faults.pause_before, "--pause",
                                     std::to_string(faults.pause_ms / 1000.0)});
        }
        for (const std::string& spec : faults.refuse)
            args.insert(args.end(), {"--refuse", spec});
        for (const std::string& spec : faults.no_space)
            args.insert(args.end(), {"--no-space", spec});
        if (!faults.store_fails.empty())
            args.insert(args.end(), {"--store-fails", faults.store_fails});
        if (!faults.store_fails_reply.empty())
            args.insert(args.end(), {"--store-fails-reply", faults.store_fails_reply});
        if (faults.list_upper) args.push_back("--list-upper");
        if (faults.list_padded) args.push_back("--list-padded");
        if (faults.ignore_case) args.push_back("--ignore-case");
        if (faults.empty_missing_listing) args.push_back("--empty-missing-listing");
        if (!faults.edit_at.empty()) {
            args.insert(args.end(), {"--edit-at", faults.edit_at, "--edit-count",
                                     std::to_string(faults.edit_count), "--edit-target",
                                     faults.edit_target, "--edit-source", faults.edit_source});
        }
        // The argv pointers point into the strings of `args`, which must stay alive and unchanged
        // until execv replaces the process.
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv("/usr/bin/python3", argv.data());
        // Reached only when execv failed; _exit leaves the child without running the parent's exit
        // handlers, and 127 is the shell's code for a program not found.
        _exit(127);
    }
    // Polls every 20 ms for up to 20 seconds, until the port file has text or the child has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadFileBytes(port_file);
        if (!text.empty()) {
            port_ = std::stoi(text);
            return;
        }
        int status = 0;
        // The child ended before writing its port: it is reaped here and `pid_` set to -1, so the
        // Stop below does nothing and the constructor throws.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A throwing constructor runs no destructor, so a child still running after the deadline must
    // be ended here.
    Stop();
    throw std::runtime_error("the FTP server did not come up");
}

FtpServer::~FtpServer() {
    Stop();
}

void FtpServer::Stop() {
    // A pid of -1 means the child was never started or has already been reaped, so it is neither
    // signalled nor waited for again.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool FtpServer::Ended(double seconds) {
    if (pid_ <= 0) return true;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    // The do-while checks the child at least once, even when `seconds` is 0 or negative.
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

std::string FtpServer::Log() const {
    return ReadFileBytes(log_path_);
}

bool MakeSelfSignedPem(const std::string& path) {
    const std::string key = path + ".key";
    const std::string certificate = path + ".crt";
    const CommandResult made = RunCommand(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " +
        ShellQuoted(key) + " -out " + ShellQuoted(certificate) + " >/dev/null 2>&1; echo $?");
    // Standard output holds only the exit status echoed by the shell, so "0\n" means openssl
    // succeeded.
    if (made.out != "0\n") return false;
    // The PEM file holds the key first and the certificate after it.
    WriteFileBytes(path, ReadFileBytes(key) + ReadFileBytes(certificate));
    return true;
}

bool MakeTestCertificates(const std::string& folder) {
    const CommandResult made = RunCommand(
        "/usr/bin/python3 " + ShellQuoted(SourceDir() + "/tests/support/make_certificates.py") +
        " " + ShellQuoted(folder) + " >/dev/null 2>&1; echo $?");
    // As above, "0\n" is the script's echoed exit status.
    return made.out == "0\n";
}

int ClosedLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes bind take a free port, read back with getsockname; the socket never listens and
    // is closed, so the port is free but unserved. Any failure returns 0.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

} // namespace testing_support
