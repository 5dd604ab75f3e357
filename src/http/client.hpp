// A small HTTP(S) client over libcurl: plain GETs whose bodies stream to the caller, and JSON
// POSTs that follow no redirection.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace http::client {

struct Options {
    long connect_timeout_s = 8;
    // A transfer that receives nothing at all for this long fails, so a stalled server cannot
    // hold a request forever.
    long stall_timeout_s = 30;
    // Certificate authorities to trust; empty for the system's roots.
    std::string ca_file;
    // A request under way ends soon (within about a second) after a stop is requested, failing
    // with kStopped.
    std::stop_token stop;
    // The whole exchange must end within this many seconds (0: no bound beyond the stall limit).
    long total_timeout_s = 0;
};

// An answer to a POST, whatever its status.
struct Answer {
    long status = 0;
    std::string body;
    // Set when the body could not be kept (longer than the limit); `body` is then incomplete.
    std::string body_error;
};

inline constexpr std::string_view kStopped = "the request was stopped";

// Receives the body piece by piece; an error stops the transfer and becomes the request's error.
using Sink = std::function<base::Status(std::span<const std::byte>)>;

// One client, one connection cache: requests made through it reuse connections. Not for use by
// two threads at once.
class Client {
public:
    explicit Client(Options options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // GET `url`; the body goes to `sink`. An error status, a transport failure or a sink error
    // fails with a message that says which.
    base::Status get(const std::string& url, const Sink& sink);

    // GET `url` and keep the body, refusing one longer than `max_bytes`.
    base::Result<std::string> get_text(const std::string& url, std::size_t max_bytes);

    // POST `body` with the one header "content-type: `content_type`". Redirections are not
    // followed (a 3xx is an answer like any other), because these requests carry credentials.
    // Fails only when no answer arrived at all (address, resolution, connection, TLS, time-out);
    // a body past `max_bytes` is reported in Answer::body_error.
    base::Result<Answer> post(const std::string& url, std::string_view content_type, std::string_view body,
                              std::size_t max_bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace http::client
