// account_standin: the account service stand-in on loopback, for manual runs and end-to-end
// tests. Stops by itself after --lifetime seconds (default 600). Play answers carry connect
// tokens for --game-server, sealed with --key (64 hex digits, the game server's key; the
// development key by default). The control line "forget" on standard input makes it forget every
// session it gave out, as a restart of the service would (answered "ok").
//
//   account_standin --port-file FILE [--https PKI_DIR] [--game-server A.B.C.D:PORT] [--key HEX]
//                   [--lifetime S] [--fault ROUTE=STATUS]...
#include <iostream>
#include <string>
#include <vector>

#include "account_service.hpp"
#include "cli.hpp"

namespace {
int usage() {
    std::cerr << "usage: account_standin --port-file FILE [--https PKI_DIR] [--game-server ADDR] [--key HEX]"
                 " [--lifetime S] [--fault ROUTE=STATUS]...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    standins::AccountOptions options;
    standins::cli::Common common;
    std::vector<std::pair<std::string, int>> faults;
    for (standins::cli::Args args(argc, argv); args.more();) {
        std::string a = args.next();
        auto next = [&] { return args.next(); };
        if (standins::cli::take_common(a, args, common)) {
            continue;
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
            auto key = standins::parse_key(next());
            if (!key) return usage();
            options.game.private_key = *key;
        } else if (a == "--fault") {
            std::string f = next();
            auto eq = f.find('=');
            if (eq == std::string::npos) return usage();
            faults.emplace_back(f.substr(0, eq), std::stoi(f.substr(eq + 1)));
        } else {
            return usage();
        }
    }
    if (common.port_file.empty()) return usage();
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
    if (!standins::cli::write_port_file(common.port_file, service.port())) {
        std::cerr << "account_standin: cannot write " << common.port_file << "\n";
        return 1;
    }
    standins::cli::StdinLines input;
    standins::cli::run_until_stopped(common.lifetime, std::chrono::milliseconds(100), [&] {
        while (auto line = input.next()) {
            if (*line == "forget") {
                service.expire_sessions();
                std::cout << "ok\n" << std::flush;
            } else if (line->find_first_not_of(" \t\r") != std::string::npos) {
                std::cout << "error: unknown control line (forget)\n" << std::flush;
            }
        }
        return true;
    });
    service.stop();
    std::cerr << "account_standin: guest " << service.count("guest") << ", login " << service.count("login")
              << ", characters " << service.count("characters") << ", play " << service.count("play") << "\n";
    return 0;
}
