/*
 * Runs blocking HTTP requests on one libcurl easy handle that is kept between calls. Each request
 * resets the handle, builds a Transfer on its own stack, applies the shared options and then its
 * own, and performs. While libcurl runs, the callbacks write into that Transfer what arrived and
 * why they broke off. Afterwards the request looks at those records before libcurl's result code,
 * since an aborted transfer has only a generic code. Bodies kept in memory pass through a
 * size-limited sink, so get_text is get with such a sink.
 */
#include "http/client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace http::client {
namespace {

void global_init() {
    static std::once_flag once;
    // call_once makes clients created at the same moment on several threads wait for a single
    // initialisation, which not every libcurl build can run concurrently.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// The callbacks reach this state through raw pointers stored in the handle. It must outlive
// curl_easy_perform; the next request resets the handle and installs pointers to its own Transfer.
struct Transfer {
    const Sink* sink;
    std::optional<base::Error> sink_error;
    Clock::duration stall_limit;
    std::stop_token stop;
    // The clock starts at construction, so a server that is silent from the beginning also runs
    // into the stall limit.
    Clock::time_point last_progress = Clock::now();
    bool stalled = false;
    bool stopped = false;
};

// Anything arriving from the server, headers included, counts as progress.
std::size_t on_header(char*, std::size_t size, std::size_t count, void* user) {
    static_cast<Transfer*>(user)->last_progress = Clock::now();
    return size * count;
}

// Called at least once a second while a transfer runs, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // Any non-zero return aborts the transfer with the same libcurl code, so the flags are what
    // later tells a stop from a stall.
    if (t->stop.stop_requested()) {
        t->stopped = true;
        return 1;
    }
    if (Clock::now() - t->last_progress > t->stall_limit) {
        t->stalled = true;
        return 1;
    }
    return 0;
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * count;
    t->last_progress = Clock::now();
    // An empty piece never reaches the sink. Returning 0 here equals the size received, so libcurl
    // takes it as success.
    if (n == 0) return 0;
    auto st = (*t->sink)(std::span(reinterpret_cast<const std::byte*>(data), n));
    if (!st) {
        t->sink_error = std::move(st).take_error();
        return CURL_WRITEFUNC_ERROR;
    }
    return n;
}

std::string format_size(std::size_t bytes) {
    // Only exact multiples are shortened: 2097152 gives "2 MiB", 1500000 gives "1500000 bytes".
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

struct Client::Impl {
    Options options;
    CURL* curl = nullptr;
};

Client::Client(Options options) : impl_(std::make_unique<Impl>()) {
    global_init();
    impl_->options = std::move(options);
    // A null handle does not fail construction; get and post check for it and return an error.
    impl_->curl = curl_easy_init();
}

Client::~Client() {
    if (impl_->curl) curl_easy_cleanup(impl_->curl);
}

namespace {

// Options every request shares: timeouts, protocols, the stall watch and the body sink.
void set_common(CURL* c, const Options& o, Transfer& t, char* errbuf, const std::string& url) {
    // libcurl copies string options such as this one, but keeps the bare pointers to errbuf and t,
    // which must stay valid until the transfer ends.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, o.connect_timeout_s);
    if (o.total_timeout_s > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, o.total_timeout_s);
    // A stalled transfer is caught by the progress callback: libcurl's own low-speed check
    // averages over several seconds and lets a transfer that stops after a burst run on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    if (!o.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, o.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
}

// Keeps a body of at most `max_bytes`.
Sink bounded_sink(std::string& body, std::size_t max_bytes) {
    return [&body, max_bytes](std::span<const std::byte> piece) -> base::Status {
        // The body never grows past max_bytes, so this subtraction cannot wrap, while adding the
        // two sizes could. With a limit of 10 and 8 bytes kept, a piece of 2 fits; a piece of 3 is
        // refused whole.
        if (piece.size() > max_bytes - body.size())
            return base::error("the answer is longer than " + format_size(max_bytes));
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        return {};
    };
}

}  // namespace

base::Status Client::get(const std::string& url, const Sink& sink) {
    CURL* c = impl_->curl;
    if (!c) return base::error("the HTTP client could not be created");
    const Options& o = impl_->options;
    // Clears every option of the previous request, such as a POST body pointer, but keeps open
    // connections for reuse.
    curl_easy_reset(c);
    char errbuf[CURL_ERROR_SIZE] = {};
    if (o.stop.stop_requested()) return base::error(std::string(kStopped));
    Transfer t{&sink, std::nullopt, std::chrono::seconds(o.stall_timeout_s), o.stop};
    set_common(c, o, t, errbuf, url);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Statuses of 400 and above become errors, so an error page does not reach the sink as if it
    // were the wanted body.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    CURLcode rc = curl_easy_perform(c);
    if (t.stopped) return base::error(std::string(kStopped));
    if (t.sink_error) return std::move(*t.sink_error);
    if (t.stalled) return base::error("the server stopped sending for " + std::to_string(o.stall_timeout_s) + " s");
    if (rc == CURLE_OK) return {};
    return base::error(errbuf[0] ? errbuf : curl_easy_strerror(rc));
}

base::Result<Answer> Client::post(const std::string& url, std::string_view content_type, std::string_view body,
                                  std::size_t max_bytes) {
    CURL* c = impl_->curl;
    if (!c) return base::error("the HTTP client could not be created");
    const Options& o = impl_->options;
    curl_easy_reset(c);
    char errbuf[CURL_ERROR_SIZE] = {};
    Answer answer;
    Sink sink = bounded_sink(answer.body, max_bytes);
    if (o.stop.stop_requested()) return base::error(std::string(kStopped));
    Transfer t{&sink, std::nullopt, std::chrono::seconds(o.stall_timeout_s), o.stop};
    set_common(c, o, t, errbuf, url);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy this data, so the view must stay valid through the transfer. The
    // explicit size below allows zero bytes in it and needs no terminator.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    std::string header = "content-type: " + std::string(content_type);
    curl_slist* headers = curl_slist_append(nullptr, header.c_str());
    // libcurl would add "Expect: 100-continue" to large bodies; the body goes at once instead.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

    CURLcode rc = curl_easy_perform(c);
    // The list is read during the transfer and can be freed only after it.
    curl_slist_free_all(headers);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (t.stopped) return base::error(std::string(kStopped));
    // The status is still useful when the body was refused, so unlike in get a sink error here
    // yields an answer.
    if (t.sink_error) {
        answer.body_error = std::move(t.sink_error->message);
        return answer;
    }
    if (t.stalled) return base::error("the server stopped sending for " + std::to_string(o.stall_timeout_s) + " s");
    if (rc != CURLE_OK) return base::error(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    return answer;
}

base::Result<std::string> Client::get_text(const std::string& url, std::size_t max_bytes) {
    std::string body;
    auto st = get(url, bounded_sink(body, max_bytes));
    if (!st) return std::move(st).take_error();
    return body;
}

}  // namespace http::client
