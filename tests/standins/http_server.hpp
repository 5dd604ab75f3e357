// The HTTP(S) server of the patch and account stand-ins: cpp-httplib set up in one place, on
// 127.0.0.1 only. Replies leave at once: cpp-httplib writes a reply's headers and its body in
// two writes, and with Nagle's algorithm the second waits for the client's delayed
// acknowledgement of the first (about 40 ms on Linux), once for every file an install fetches.
#pragma once

#include <httplib.h>

#include <memory>
#include <optional>
#include <thread>

#include "base/result.hpp"
#include "tls.hpp"

namespace standins::http_server {

// A server, HTTPS with `tls`'s certificate when given, with Nagle's algorithm off on every
// connection it accepts; null when it cannot be made (a certificate that does not load).
[[nodiscard]] std::unique_ptr<httplib::Server> make(const std::optional<tls::Pki>& tls);

// Binds `server` to a free port on 127.0.0.1 and serves on `thread` until the server is
// stopped; returns once requests are answered. The port, or an error naming `who`.
[[nodiscard]] base::Result<int> serve_on_loopback(httplib::Server& server, std::thread& thread, const char* who);

}  // namespace standins::http_server
