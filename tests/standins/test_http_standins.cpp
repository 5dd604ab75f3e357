// The patch and account stand-ins' HTTP(S) servers send each reply without waiting: the
// connections they accept have Nagle's algorithm off. Without that, a reply's body (written after
// its headers) waits for the client's delayed acknowledgement, about 40 ms a file. The servers
// run in this process, so the test reads the option straight off the socket they accepted.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "../launcher/fixture.hpp"
#include "account_service.hpp"
#include "patch_service.hpp"

namespace {

namespace fs = std::filesystem;

std::optional<std::uint16_t> local_port(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const int r = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                       : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    if (r != 0 || a.sin_family != AF_INET) return std::nullopt;
    return ntohs(a.sin_port);
}

// This process's end of the connection from `client_port` to the server on `server_port`.
std::optional<int> accepted_socket(std::uint16_t server_port, std::uint16_t client_port) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
        if (local_port(fd, false) == server_port && local_port(fd, true) == client_port) return fd;
    }
    return std::nullopt;
}

// Whether the server on `port` accepted a connection with TCP_NODELAY set; none when no
// accepted socket showed up.
std::optional<bool> accepts_without_delay(int port) {
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::optional<bool> nodelay;
    if (connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const auto mine = local_port(client, false);
        for (int i = 0; i < 500 && !nodelay && mine; ++i) {
            if (auto fd = accepted_socket(static_cast<std::uint16_t>(port), *mine)) {
                int on = 0;
                socklen_t len = sizeof on;
                if (getsockopt(*fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0) nodelay = on != 0;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    close(client);
    return nodelay;
}

TEST(HttpStandins, ConnectionsTheyAcceptSendRepliesWithoutWaitingForAnAcknowledgement) {
    fixture::TempDir dir;
    auto pki = standins::tls::make_test_pki(dir.path());
    ASSERT_TRUE(pki) << pki.error();
    struct Case {
        const char* name;
        std::function<std::optional<bool>()> run;
    };
    const Case cases[] = {
        {"patch", [&] {
             standins::PatchService s(standins::ServiceOptions{dir.path(), std::nullopt, 37});
             EXPECT_TRUE(s.start());
             return accepts_without_delay(s.port());
         }},
        {"patch over TLS", [&] {
             standins::PatchService s(standins::ServiceOptions{dir.path(), *pki, 37});
             EXPECT_TRUE(s.start());
             return accepts_without_delay(s.port());
         }},
        {"account", [&] {
             standins::AccountService s(standins::AccountOptions{});
             EXPECT_TRUE(s.start());
             return accepts_without_delay(s.port());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto nodelay = c.run();
        ASSERT_TRUE(nodelay.has_value()) << "no accepted connection found";
        EXPECT_TRUE(*nodelay);
    }
}

}  // namespace
