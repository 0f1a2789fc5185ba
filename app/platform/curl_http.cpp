/*
 * Runs HTTP requests with libcurl, one at a time, on a single worker thread, and hands each reply
 * to its handler on the user-interface thread. Start queues a job and counts it unfinished. Run
 * takes jobs in order and Perform does each transfer; the handler is then posted through
 * post_to_ui_, and the count drops when it runs. The destructor clears alive_, drops the queue,
 * sets stopping_, wakes the worker and joins it.
 */
#include "app/platform/curl_http.h"

#include "app/platform/curl_list.h"

#include <curl/curl.h>

namespace kerbolt {
namespace {

// State that one transfer shares with its callbacks: the body so far, its byte limit, whether that
// limit was hit, and the flag that breaks the transfer off.
struct Transfer {
    std::string body;
    std::size_t max_body_bytes = 0;
    bool too_large = false;
    const std::atomic<bool>* stopping = nullptr;
};

// libcurl calls this with each piece of the body. With a limit of 1000, 900 bytes held and 200
// arriving, 1100 > 1000, so too_large is set and 0 is returned. A limit of 0 refuses any nonempty
// body.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->body.size() + bytes > transfer->max_body_bytes) {
        transfer->too_large = true;
        return 0; // ends the transfer with a write error
    }
    transfer->body.append(data, bytes);
    return bytes;
}

// A nonzero return aborts the transfer, so once stopping_ is set a running Perform ends without
// waiting out its timeouts.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

bool GlobalInit() {
    // A function-local static is initialized once and thread-safely, so libcurl's global setup
    // runs only on the first call; later calls return that first result.
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

} // namespace

CurlHttp::CurlHttp(PostToUi post_to_ui, long connect_timeout_s, long stall_timeout_s)
    : post_to_ui_(std::move(post_to_ui)), connect_timeout_s_(connect_timeout_s),
      stall_timeout_s_(stall_timeout_s) {
    GlobalInit();
    worker_ = std::thread([this] { Run(); });
}

CurlHttp::~CurlHttp() {
    *alive_ = false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued jobs are dropped here, and their handlers never run.
        queue_.clear();
    }
    wake_.notify_all();
    // This waits for any running Perform, which the progress callback breaks off now that
    // stopping_ is set.
    worker_.join();
}

void CurlHttp::Start(HttpRequest request, HttpHandler on_done) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(request), std::move(on_done)});
        // The job is counted when queued and uncounted only when its handler runs, so Busy stays
        // true until then.
        ++unfinished_;
    }
    wake_.notify_all();
}

bool CurlHttp::Busy() const {
    std::lock_guard lock(mutex_);
    return unfinished_ > 0;
}

void CurlHttp::Run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // The worker wakes on a new job or on stopping; a wake that finds neither waits again.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        HttpReply reply = Perform(job.request);
        // A reply that finishes while the object is being destroyed is not posted.
        if (stopping_) return;
        // The handler runs on the user-interface thread, after whatever handler runs there now.
        post_to_ui_(
            [this, alive = alive_, on_done = std::move(job.on_done), reply = std::move(reply)] {
                // The closure holds its own copy of alive_, so it can read the flag after the
                // object is gone; when it is false, neither mutex_ nor this is touched.
                if (!*alive) return;
                {
                    std::lock_guard lock(mutex_);
                    --unfinished_;
                }
                if (on_done) on_done(reply);
            });
    }
}

HttpReply CurlHttp::Perform(const HttpRequest& request) {
    HttpReply reply;
    CURL* curl = GlobalInit() ? curl_easy_init() : nullptr;
    if (curl == nullptr) {
        reply.error = "The transfer layer could not be set up";
        return reply;
    }
    Transfer transfer;
    transfer.max_body_bytes = request.max_body_bytes;
    transfer.stopping = &stopping_;
    // libcurl writes its detailed message here, so this buffer must outlive curl_easy_perform.
    char error_text[CURL_ERROR_SIZE] = {};
    const CurlList headers = MakeCurlList(request.headers);
    // An empty list is a failure only when there were headers to put in it.
    if (!headers && !request.headers.empty()) {
        curl_easy_cleanup(curl);
        reply.error = "The transfer layer could not be set up";
        return reply;
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The loopback never goes through a proxy of the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_s_);
    // A transfer that moves less than 1 byte per second for stall_timeout_s_ seconds is broken
    // off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stall_timeout_s_);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeout_s);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // libcurl calls Progress only while progress reporting is on, and 0 turns it on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // With the size given, libcurl sends exactly these bytes instead of measuring a C string.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    }
    if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        reply.completed = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        reply.body = std::move(transfer.body);
    } else if (transfer.too_large) {
        reply.error = "The reply of " + request.url + " is too large";
    } else {
        reply.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    }
    curl_easy_cleanup(curl);
    return reply;
}

} // namespace kerbolt
