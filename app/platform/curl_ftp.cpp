#include "app/platform/curl_ftp.h"

#include "app/platform/curl_list.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kerbolt {

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

CurlHandle OpenCurl() {
    static std::once_flag once;
    static bool global_ok = false;
    std::call_once(once, [] { global_ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return CurlHandle(global_ok ? curl_easy_init() : nullptr);
}

// Why the last transfer of this thread refused the server's certificate: the port is asked right
// after the call that ended Untrusted, on the thread that made it.
thread_local CertificateFault g_refused = CertificateFault::UnknownAuthority;

// The certificate checker's codes for each cause (the numbers are fixed by the TLS library and
// shared by its forks; no type of it goes past this file).
constexpr long kUnspecified = 1;
constexpr long kNotYetValid = 9;
constexpr long kExpired = 10;
constexpr long kSelfSignedLeaf = 18;
constexpr long kSelfSignedInChain = 19;
constexpr long kHostMismatch = 62;
constexpr long kAddressMismatch = 64;

CertificateFault FaultOf(long verify_result) {
    switch (verify_result) {
    case kNotYetValid:
        return CertificateFault::NotYetValid;
    case kExpired:
        return CertificateFault::Expired;
    case kSelfSignedLeaf:
        return CertificateFault::SelfSigned;
    // A chain that ends in a root signing itself is under an authority, one this computer does
    // not know: the server's own certificate is not self-signed.
    case kSelfSignedInChain:
        return CertificateFault::UnknownAuthority;
    // The chain is checked during the handshake, which ends at the first fault; a refusal after
    // a handshake that went through is for the host name. The code then is OK (0), the
    // "unspecified" the library starts with (1) when the name is checked before the chain's
    // result is read, or a mismatch code itself.
    case 0:
    case kUnspecified:
    case kHostMismatch:
    case kAddressMismatch:
        return CertificateFault::WrongHost;
    default:
        return CertificateFault::UnknownAuthority;
    }
}

// curl_easy_perform, noting why a certificate was refused.
CURLcode Perform(CURL* curl) {
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        long verify_result = -1;
        if (curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify_result) != CURLE_OK)
            verify_result = -1;
        g_refused = FaultOf(verify_result);
    }
    return code;
}

std::string PercentEncodePath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The most an upload leaves in the system's send buffer. Once the last byte is handed over, the
// server's final reply is waited for with the reply time-out alone, and no progress shows
// meanwhile; a send buffer grown to a megabyte on a slow link would take longer to drain than
// that, and a transfer still moving would be cut after all.
constexpr int kSendBufferBytes = 64 * 1024;

int LimitSendBuffer(void*, curl_socket_t socket, curlsocktype) {
    const int bytes = kSendBufferBytes;
#ifdef _WIN32
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
#else
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
#endif
    return CURL_SOCKOPT_OK;
}

void SetCommonOptions(CURL* curl, const ServerConfig& config, const std::string& url) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The account is handed over apart from the URL, so that it never shows in one.
    curl_easy_setopt(curl, CURLOPT_USERNAME, config.ftp_user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, config.ftp_password.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // direct, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // The path goes to the server in one piece, as given (no change of directory first).
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, config.ftp_connect_timeout_s);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, config.ftp_response_timeout_s);
    // A transfer is given up when it has stalled: less than a byte a second over the transfer
    // time-out. One that moves goes on, however long the file takes on a slow link; a fixed
    // total would cut a large data file on every try and it would never reach the server. Only
    // a generous cap bounds a whole operation.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, config.ftp_transfer_timeout_s);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, config.ftp_transfer_cap_s);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &LimitSendBuffer);
    // The password and the data file travel encrypted when the server offers it, in the clear
    // otherwise.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    if (!config.ftp_ca_file.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, config.ftp_ca_file.c_str());
}

FtpStatus StatusOf(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return FtpStatus::Ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return FtpStatus::Unreachable;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return FtpStatus::NotFound;
    // Told apart from a server that cannot be reached: the user can do something about it (have
    // the certificate trusted), and nothing will change by waiting.
    case CURLE_PEER_FAILED_VERIFICATION:
        return FtpStatus::Untrusted;
    default:
        return FtpStatus::Failed;
    }
}

// Opens a file to receive a download, emptied, readable by its owner alone: what comes down is
// the account's data file (its password, the IBAN) or its signed mandate. A link planted under
// the name is never followed: it goes, and the file is made in its place.
std::FILE* OpenPrivately(const std::string& path) {
#ifdef _WIN32
    return std::fopen(path.c_str(), "wb");
#else
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(path.c_str(), kFlags, 0600);
    if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0)
        fd = ::open(path.c_str(), kFlags | O_EXCL, 0600);
    if (fd < 0) return nullptr;
    // A file that was there before keeps its mode through O_TRUNC.
    std::FILE* file = ::fchmod(fd, 0600) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) ::close(fd);
    return file;
#endif
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

std::size_t ReadFromFile(char* data, std::size_t size, std::size_t count, void* file) {
    const std::size_t n = std::fread(data, size, count, static_cast<std::FILE*>(file));
    if (n == 0 && std::ferror(static_cast<std::FILE*>(file))) return CURL_READFUNC_ABORT;
    return n;
}

// What was said on a connection: each command sent with the server's final reply to it
// ("257 ..."), in order. A command prefixed "*" may be refused without ending the exchange, and
// its reply says what became of it; the replies are paired with the commands, as libcurl may
// send commands of its own before and after them.
struct Replies {
    struct Exchange {
        std::string sent;
        std::string reply;
    };
    std::vector<Exchange> exchanges;
    void clear() { exchanges.clear(); }
    // The code of the last reply to `command` as sent, 0 when it got none.
    int CodeFor(const std::string& command) const;
};

std::string WithoutLineEnd(const char* data, std::size_t size) {
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

int Listen(CURL*, curl_infotype type, char* data, std::size_t size, void* replies) {
    auto& said = static_cast<Replies*>(replies)->exchanges;
    if (type == CURLINFO_HEADER_OUT) {
        said.push_back({WithoutLineEnd(data, size), {}});
    } else if (type == CURLINFO_HEADER_IN) {
        // Several lines may come at once; "ddd-" begins a reply of several lines, "ddd " (or
        // "ddd" alone) ends one.
        const std::string text(data, size);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = WithoutLineEnd(text.data() + start, end - start);
            start = end + 1;
            const bool coded = line.size() >= 3 &&
                               std::isdigit(static_cast<unsigned char>(line[0])) &&
                               std::isdigit(static_cast<unsigned char>(line[1])) &&
                               std::isdigit(static_cast<unsigned char>(line[2]));
            if (!coded || (line.size() > 3 && line[3] != ' ')) continue;
            if (said.empty() || !said.back().reply.empty()) said.push_back({});
            said.back().reply = line;
        }
    }
    return 0;
}

// Pairs the commands with their replies until StopCollecting.
void CollectReplies(CURL* curl, Replies& replies) {
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Listen);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &replies);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
}

// The handle lets go of the replies before they go (its connection may still speak at the end).
void StopCollecting(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, nullptr);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, nullptr);
}

int CodeOf(const std::string& reply) {
    return reply.size() >= 3 ? std::atoi(reply.substr(0, 3).c_str()) : 0;
}

int Replies::CodeFor(const std::string& command) const {
    for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it) {
        if (it->sent == command) return CodeOf(it->reply);
    }
    return 0;
}

// A refusal for lack of room: the codes for it (452, 552), or any refusal whose words say so
// (a server that gives a folder it cannot make the code of every refusal, 550; one that finds
// its disk full only while it writes a stored file, and then says only that writing to its own
// file failed, 451).
bool SaysNoSpace(const std::string& reply) {
    const int code = CodeOf(reply);
    if (code == 452 || code == 552) return true;
    if (code < 400) return false;
    std::string words;
    for (const char c : reply)
        words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* sign : {"no space", "not enough space", "storage space", "disk full", "quota",
                             "space left", "writing to local file"}) {
        if (words.find(sign) != std::string::npos) return true;
    }
    return false;
}

bool AnySaysNoSpace(const Replies& replies) {
    for (const Replies::Exchange& exchange : replies.exchanges) {
        if (SaysNoSpace(exchange.reply)) return true;
    }
    return false;
}

} // namespace

CurlFtp::CurlFtp(ServerConfig config) : config_(std::move(config)) {}

CertificateFault CurlFtp::RefusedCertificate() const {
    return g_refused;
}

std::string CurlFtp::UrlOf(const std::string& remote_path) const {
    std::string path = PercentEncodePath(remote_path);
    if (!remote_path.empty() && remote_path.front() == '/') path = "%2F" + path.substr(1);
    return "ftp://" + config_.ftp_host + ":" + std::to_string(config_.ftp_port) + "/" + path;
}

namespace {

// A name part no other upload uses, on this computer or another: random, and counted within
// the process.
std::string UploadTag() {
    static const std::uint64_t process = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    static std::atomic<std::uint32_t> counter{0};
    char text[32];
    std::snprintf(text, sizeof text, "%016llx%04x", static_cast<unsigned long long>(process),
                  static_cast<unsigned>(counter.fetch_add(1) & 0xFFFF));
    return text;
}

// Sends the open file to `url` on `curl`; `after` are commands the server gets once the file is
// stored. The replies are collected.
CURLcode Store(CURL* curl, const ServerConfig& config, std::FILE* file, curl_off_t size,
               const std::string& url, curl_slist* after, Replies& replies) {
    std::fseek(file, 0, SEEK_SET);
    SetCommonOptions(curl, config, url);
    CollectReplies(curl, replies);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadFromFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, after);
    const CURLcode code = Perform(curl);
    StopCollecting(curl);
    return code;
}

// Sends the commands on `curl`'s connection once signed in, each prefixed "*" so that a refusal
// neither stops the others nor ends the connection; the replies say what the server did.
CURLcode Quote(CURL* curl, const ServerConfig& config, const std::string& root_url,
               const std::vector<std::string>& commands, Replies& replies) {
    std::vector<std::string> starred;
    starred.reserve(commands.size());
    for (const std::string& command : commands)
        starred.push_back("*" + command);
    const CurlList list = MakeCurlList(starred);
    if (!list) return CURLE_FAILED_INIT;
    SetCommonOptions(curl, config, root_url);
    CollectReplies(curl, replies);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_QUOTE, list.get());
    const CURLcode code = Perform(curl);
    StopCollecting(curl);
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    return code;
}

// What a question by name says besides its answer ("Content-Length: ..."), not kept.
std::size_t IgnoreBody(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// Whether the server holds a file under `url`, asked by name: Ok, NotFound, or why it could not
// be asked.
FtpStatus FileThere(CURL* curl, const ServerConfig& config, const std::string& url) {
    Replies replies;
    SetCommonOptions(curl, config, url);
    CollectReplies(curl, replies);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 0L);
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &IgnoreBody);
    const CURLcode code = Perform(curl);
    StopCollecting(curl);
    return StatusOf(code);
}

} // namespace

FtpStatus CurlFtp::Upload(const std::string& local_path, const std::string& remote_path) {
    return UploadKeepingPrevious(local_path, remote_path, {});
}

FtpStatus CurlFtp::UploadKeepingPrevious(const std::string& local_path,
                                         const std::string& remote_path,
                                         const std::string& previous_path) {
    CurlHandle curl = OpenCurl();
    if (!curl) return FtpStatus::SessionFailed;
    FileHandle file(std::fopen(local_path.c_str(), "rb"));
    if (!file) return FtpStatus::Failed;
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    if (size < 0) return FtpStatus::Failed;

    // A connection lost in the middle of a transfer leaves on the server what arrived so far. The
    // file therefore goes up under a temporary name and takes its place by a rename once whole,
    // so the server's copy is always the old one or the new one. The name is this upload's own:
    // two computers uploading at once must not rename each other's half-sent file.
    const std::string temporary = remote_path + "." + UploadTag() + ".part";
    const std::string root = UrlOf("");
    // The copy being replaced steps aside first, for the caller to read what it held.
    std::vector<std::string> aside;
    if (!previous_path.empty()) aside = {"*RNFR " + remote_path, "*RNTO " + previous_path};
    const CurlList after = MakeCurlList(aside);
    if (!aside.empty() && !after) return FtpStatus::SessionFailed;
    Replies replies;
    const CURLcode stored =
        Store(curl.get(), config_, file.get(), size, UrlOf(temporary), after.get(), replies);
    // What a refused upload leaves under its own name holds nothing anyone reads.
    const auto refused = [&](FtpStatus status) {
        Replies ignored;
        Quote(curl.get(), config_, root, {"DELE " + temporary}, ignored);
        return status;
    };
    if (stored != CURLE_OK) {
        if (stored == CURLE_FAILED_INIT) return FtpStatus::SessionFailed;
        if (AnySaysNoSpace(replies)) return refused(FtpStatus::NoSpace);
        // The server refused the temporary name: nothing is stored over its copy instead, which
        // would replace it with nothing kept aside.
        if (stored == CURLE_UPLOAD_FAILED || stored == CURLE_REMOTE_ACCESS_DENIED)
            return refused(FtpStatus::Refused);
        return StatusOf(stored);
    }
    // A server without a copy yet refuses to move it aside, which is no failure; one that keeps
    // its copy where it is refuses the upload, or the copy would be replaced unread.
    if (!aside.empty() && replies.CodeFor("RNTO " + previous_path) / 100 != 2 &&
        FileThere(curl.get(), config_, UrlOf(remote_path)) != FtpStatus::NotFound)
        return refused(FtpStatus::Refused);
    replies.clear();
    const CURLcode renamed =
        Quote(curl.get(), config_, root, {"RNFR " + temporary, "RNTO " + remote_path}, replies);
    if (renamed == CURLE_FAILED_INIT) return FtpStatus::SessionFailed;
    if (renamed != CURLE_OK) return StatusOf(renamed);
    // Refused: the copy moved aside stays under its name, where a synchronisation takes it in
    // as after a program ended between the renames; the one sent goes, or each try on such a
    // server would leave one more (the caller still holds what it sent).
    if (replies.CodeFor("RNTO " + remote_path) / 100 != 2)
        return refused(AnySaysNoSpace(replies) ? FtpStatus::NoSpace : FtpStatus::Refused);
    return FtpStatus::Ok;
}

long CurlFtp::StaleSeconds() const {
    if (config_.ftp_stale_s > 0) return config_.ftp_stale_s;
    return 4 * (config_.ftp_connect_timeout_s + config_.ftp_transfer_timeout_s);
}

FtpStatus CurlFtp::Remove(const std::string& remote_path) {
    CurlHandle curl = OpenCurl();
    if (!curl) return FtpStatus::SessionFailed;
    Replies replies;
    const CURLcode asked = Quote(curl.get(), config_, UrlOf(""), {"DELE " + remote_path}, replies);
    if (asked == CURLE_FAILED_INIT) return FtpStatus::SessionFailed;
    if (asked != CURLE_OK) return StatusOf(asked);
    if (replies.CodeFor("DELE " + remote_path) / 100 == 2) return FtpStatus::Ok;
    // Most servers refuse a missing file and a file they keep in the same words: the file asked
    // for by name tells them apart.
    const FtpStatus there = FileThere(curl.get(), config_, UrlOf(remote_path));
    if (there == FtpStatus::NotFound) return FtpStatus::NotFound;
    return there == FtpStatus::Ok ? FtpStatus::Refused : there;
}

namespace {

std::size_t AppendText(char* data, std::size_t size, std::size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// The names of a listing, one a line; some servers put the folder's path before each.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t end = names.find('\n', start);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(start, end - start);
        start = end + 1;
        if (!name.empty() && name.back() == '\r') name.pop_back();
        // Some servers pad the names they list with blanks, which no name of ours ends with.
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
        if (!name.empty() && name != "." && name != "..") out.push_back(std::move(name));
    }
    return out;
}

} // namespace

FtpStatus CurlFtp::List(const std::string& remote_folder, const std::string& prefix,
                        std::vector<RemoteFile>& files) {
    files.clear();
    // One connection for the listing and every time asked after it: servers limit logins.
    CurlHandle curl = OpenCurl();
    if (!curl) return FtpStatus::SessionFailed;
    std::string folder = remote_folder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::string names;
    SetCommonOptions(curl.get(), config_, UrlOf(folder));
    curl_easy_setopt(curl.get(), CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendText);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &names);
    const CURLcode listed = Perform(curl.get());
    if (listed != CURLE_OK) return StatusOf(listed);
    for (const std::string& name : SplitNames(names)) {
        // Compared as a server that ignores case compares it (some list every name in capitals).
        if (name.size() < prefix.size() ||
            !std::equal(prefix.begin(), prefix.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            continue;
        RemoteFile entry{name, -1, -1};
        curl_easy_setopt(curl.get(), CURLOPT_URL, UrlOf(folder + name).c_str());
        curl_easy_setopt(curl.get(), CURLOPT_DIRLISTONLY, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_FILETIME, 1L);
        if (Perform(curl.get()) == CURLE_OK) {
            curl_off_t time = -1;
            if (curl_easy_getinfo(curl.get(), CURLINFO_FILETIME_T, &time) == CURLE_OK)
                entry.modified = static_cast<long long>(time);
            curl_off_t bytes = -1;
            if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &bytes) ==
                CURLE_OK)
                entry.size = static_cast<long long>(bytes);
        }
        files.push_back(std::move(entry));
    }
    return FtpStatus::Ok;
}

namespace {

std::size_t ReadNothing(char*, std::size_t, std::size_t, void*) {
    return 0;
}

} // namespace

FtpStatus CurlFtp::ServerTime(const std::string& scratch_path, long long& seconds) {
    seconds = -1;
    // One connection: the empty file is written, its time asked and the file removed.
    CurlHandle curl = OpenCurl();
    if (!curl) return FtpStatus::SessionFailed;
    SetCommonOptions(curl.get(), config_, UrlOf(scratch_path));
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, &ReadNothing);
    curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(0));
    const CURLcode written = Perform(curl.get());
    if (written != CURLE_OK) return StatusOf(written);
    // A server that refuses to let the file go keeps it under its name, written over next time.
    const std::string remove = "*DELE " + scratch_path;
    const CurlList after = MakeCurlList({remove});
    if (!after) return FtpStatus::SessionFailed;
    curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FILETIME, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &IgnoreBody);
    curl_easy_setopt(curl.get(), CURLOPT_POSTQUOTE, after.get());
    const CURLcode asked = Perform(curl.get());
    curl_off_t time = -1;
    if (curl_easy_getinfo(curl.get(), CURLINFO_FILETIME_T, &time) == CURLE_OK)
        seconds = static_cast<long long>(time);
    if (asked != CURLE_OK) return StatusOf(asked);
    return seconds >= 0 ? FtpStatus::Ok : FtpStatus::Failed;
}

namespace {

// One signed-in connection for a series of commands and listings: the handle keeps its
// connection between them, so that a computer waiting for the lock logs in once.
class Session final : public IFtpSession {
public:
    explicit Session(const CurlFtp& ftp, const ServerConfig& config)
        : curl_(OpenCurl()), ftp_(ftp), config_(config), root_url_(ftp.UrlOf("")) {}
    bool Open() const { return curl_ != nullptr; }

    // Each command is sent so that a refusal leaves the connection open: a waiter that asks for
    // the lock at every look signs in once.
    FtpStatus MakeFolder(const std::string& path) override {
        Replies replies;
        const CURLcode sent = Quote(curl_.get(), config_, root_url_, {"MKD " + path}, replies);
        if (sent == CURLE_FAILED_INIT) return FtpStatus::SessionFailed;
        if (sent != CURLE_OK) return StatusOf(sent);
        if (replies.CodeFor("MKD " + path) / 100 == 2) return FtpStatus::Ok;
        return AnySaysNoSpace(replies) ? FtpStatus::NoSpace : FtpStatus::Refused;
    }
    FtpStatus ListNames(const std::string& folder, std::vector<std::string>& names) override {
        names.clear();
        std::string listing;
        SetCommonOptions(curl_.get(), config_, ftp_.UrlOf(folder + "/"));
        curl_easy_setopt(curl_.get(), CURLOPT_NOBODY, 0L);
        curl_easy_setopt(curl_.get(), CURLOPT_DIRLISTONLY, 1L);
        curl_easy_setopt(curl_.get(), CURLOPT_WRITEFUNCTION, &AppendText);
        curl_easy_setopt(curl_.get(), CURLOPT_WRITEDATA, &listing);
        const CURLcode listed = Perform(curl_.get());
        curl_easy_setopt(curl_.get(), CURLOPT_DIRLISTONLY, 0L);
        if (listed != CURLE_OK) return StatusOf(listed);
        names = SplitNames(listing);
        if (!names.empty()) return FtpStatus::Ok;
        // Some servers list a folder that is not there as an empty one: only entering it tells.
        return FolderThere(folder);
    }
    FtpStatus Rename(const std::string& from, const std::string& to) override {
        Replies replies;
        const CURLcode sent =
            Quote(curl_.get(), config_, root_url_, {"RNFR " + from, "RNTO " + to}, replies);
        if (sent == CURLE_FAILED_INIT) return FtpStatus::SessionFailed;
        if (sent != CURLE_OK) return StatusOf(sent);
        return replies.CodeFor("RNTO " + to) / 100 == 2 ? FtpStatus::Ok : FtpStatus::Refused;
    }
    FtpStatus ClearFolders(const std::vector<std::string>& paths) override {
        std::vector<std::string> commands;
        commands.reserve(paths.size());
        for (const std::string& path : paths)
            commands.push_back("RMD " + path);
        Replies replies;
        return StatusOf(Quote(curl_.get(), config_, root_url_, commands, replies));
    }
    FtpStatus RemoveFolder(const std::string& folder,
                           const std::vector<std::string>& inside) override {
        std::vector<std::string> commands;
        commands.reserve(inside.size() + 1);
        for (const std::string& path : inside)
            commands.push_back("RMD " + path);
        commands.push_back("RMD " + folder);
        Replies replies;
        const CURLcode removed = Quote(curl_.get(), config_, root_url_, commands, replies);
        if (removed != CURLE_OK) return StatusOf(removed);
        return replies.CodeFor("RMD " + folder) / 100 == 2 ? FtpStatus::Ok : FtpStatus::NotFound;
    }

private:
    // Ok when the folder is there, NotFound when not: entered, and left for the folder the
    // connection began in, so that a relative path means what it meant.
    FtpStatus FolderThere(const std::string& folder) {
        Replies replies;
        const CURLcode sent = Quote(curl_.get(), config_, root_url_, {"CWD " + folder}, replies);
        if (sent != CURLE_OK) return StatusOf(sent);
        if (replies.CodeFor("CWD " + folder) / 100 != 2) return FtpStatus::NotFound;
        const char* entry = nullptr;
        if (curl_easy_getinfo(curl_.get(), CURLINFO_FTP_ENTRY_PATH, &entry) != CURLE_OK ||
            entry == nullptr)
            entry = "/";
        Replies back;
        Quote(curl_.get(), config_, root_url_, {std::string("CWD ") + entry}, back);
        return FtpStatus::Ok;
    }

    CurlHandle curl_;
    const CurlFtp& ftp_;
    const ServerConfig& config_;
    std::string root_url_;
};

} // namespace

std::unique_ptr<IFtpSession> CurlFtp::OpenSession() {
    auto session = std::make_unique<Session>(*this, config_);
    if (!session->Open()) return nullptr;
    return session;
}

FtpStatus CurlFtp::Download(const std::string& remote_path, const std::string& local_path) {
    CurlHandle curl = OpenCurl();
    if (!curl) return FtpStatus::SessionFailed;
    // Created before the transfer: an empty remote file gives an empty local file.
    FileHandle file(OpenPrivately(local_path));
    if (!file) return FtpStatus::Failed;

    SetCommonOptions(curl.get(), config_, UrlOf(remote_path));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, file.get());
    const FtpStatus status = StatusOf(Perform(curl.get()));
    if (std::fclose(file.release()) != 0 && status == FtpStatus::Ok) return FtpStatus::Failed;
    return status;
}

} // namespace kerbolt
