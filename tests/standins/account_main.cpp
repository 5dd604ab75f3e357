// account_standin: the account service stand-in on loopback, for manual runs and end-to-end
// tests. Stops by itself after --lifetime seconds (default 600). Play answers carry connect
// tokens for --game-server, sealed with --key (64 hex digits, the game server's key).
//
//   account_standin --port-file FILE [--https PKI_DIR] [--game-server A.B.C.D:PORT] [--key HEX]
//                   [--lifetime S] [--fault ROUTE=STATUS]...
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "account_service.hpp"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

int usage() {
    std::cerr << "usage: account_standin --port-file FILE [--https PKI_DIR] [--game-server ADDR] [--key HEX]"
                 " [--lifetime S] [--fault ROUTE=STATUS]...\n";
    return 2;
}

bool parse_key(const std::string& hex, net::netcode::Key& key) {
    if (hex.size() != 2 * key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        try {
            key[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        } catch (...) {
            return false;
        }
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    standins::AccountOptions options;
    std::string port_file;
    long lifetime = 600;
    std::vector<std::pair<std::string, int>> faults;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--port-file") {
            port_file = next();
        } else if (a == "--https") {
            auto pki = standins::tls::make_test_pki(next());
            if (!pki) {
                std::cerr << "account_standin: " << pki.error() << "\n";
                return 1;
            }
            options.tls = *pki;
        } else if (a == "--game-server") {
            auto addr = net::Address::parse(next());
            if (!addr) return usage();
            options.game.address = *addr;
        } else if (a == "--key") {
            if (!parse_key(next(), options.game.private_key)) return usage();
        } else if (a == "--lifetime") {
            lifetime = std::stol(next());
        } else if (a == "--fault") {
            std::string f = next();
            auto eq = f.find('=');
            if (eq == std::string::npos) return usage();
            faults.emplace_back(f.substr(0, eq), std::stoi(f.substr(eq + 1)));
        } else {
            return usage();
        }
    }
    if (port_file.empty()) return usage();
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    standins::AccountService service(options);
    for (auto& [route, status] : faults) {
        standins::RouteFault fault;
        fault.status = status;
        service.set_fault(route, fault);
    }
    if (auto st = service.start(); !st) {
        std::cerr << "account_standin: " << st.error() << "\n";
        return 1;
    }
    {
        std::ofstream out(port_file + ".tmp");
        out << service.port() << "\n";
    }
    std::rename((port_file + ".tmp").c_str(), port_file.c_str());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (!g_stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    service.stop();
    std::cerr << "account_standin: guest " << service.count("guest") << ", login " << service.count("login")
              << ", characters " << service.count("characters") << ", play " << service.count("play") << "\n";
    return 0;
}
