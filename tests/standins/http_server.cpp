#include "http_server.hpp"

#include <chrono>
#include <string>

namespace standins::http_server {

std::unique_ptr<httplib::Server> make(const std::optional<tls::Pki>& tls) {
    std::unique_ptr<httplib::Server> server;
    if (tls)
        server = std::make_unique<httplib::SSLServer>(tls->server_cert.c_str(), tls->server_key.c_str());
    else
        server = std::make_unique<httplib::Server>();
    if (!server->is_valid()) return nullptr;
    // Set on the listening socket, whose options the connections it accepts inherit.
    server->set_tcp_nodelay(true);
    return server;
}

base::Result<int> serve_on_loopback(httplib::Server& server, std::thread& thread, const char* who) {
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return base::error(std::string(who) + " cannot listen on 127.0.0.1");
    // The socket listens from bind on; connections wait until the loop accepts them.
    thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only ends a loop that is already running.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

}  // namespace standins::http_server
