// game_standin: the game server stand-in on loopback UDP, for manual runs and end-to-end tests.
// Stops by itself after --lifetime seconds (default 600), on SIGINT/SIGTERM, or on the control
// line "stop". Control lines (game_server.hpp) are read from standard input, answers written to
// standard output.
//
//   game_standin [--addr 127.0.0.1:PORT] [--protocol N] [--key HEX] [--seed N] [--swap-registration]
//                [--port-file FILE] [--lifetime S]
//   game_standin token CLIENT_ID [--addr 127.0.0.1:PORT] [--key HEX]
//
// The address defaults to TOVEL_SERVER_ADDR, else 127.0.0.1 with TOVEL_PORT (5000); the key to
// the development key; the protocol spoken to 37.
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli.hpp"
#include "game_server.hpp"
#include "shared/env.hpp"

namespace {

int usage() {
    std::cerr << "usage: game_standin [--addr 127.0.0.1:PORT] [--protocol N] [--key HEX] [--seed N]"
                 " [--swap-registration] [--port-file FILE] [--lifetime S]\n"
                 "       game_standin token CLIENT_ID [--addr 127.0.0.1:PORT] [--key HEX]\n";
    return 2;
}

std::optional<std::uint64_t> whole(const std::string& text) {
    if (text.empty() || text[0] == '-') return std::nullopt;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    standins::GameOptions options;
    options.target.address = net::Address::from(shared::server_addr());
    standins::cli::Common common;
    std::optional<std::uint64_t> token_for;
    standins::cli::Args args(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "token") {
        args.next();
        token_for = whole(args.next());
        if (!token_for) return usage();
    }
    while (args.more()) {
        std::string a = args.next();
        if (!token_for && standins::cli::take_common(a, args, common)) {
            continue;
        } else if (a == "--addr") {
            auto addr = net::Address::parse(args.next());
            if (!addr) return usage();
            options.target.address = *addr;
        } else if (a == "--key") {
            auto key = standins::parse_key(args.next());
            if (!key) return usage();
            options.target.private_key = *key;
        } else if (a == "--protocol" && !token_for) {
            auto n = whole(args.next());
            if (!n || *n > 0xFFFFFFFFu) return usage();
            options.protocol = static_cast<std::uint32_t>(*n);
        } else if (a == "--seed" && !token_for) {
            auto n = whole(args.next());
            if (!n) return usage();
            options.seed = *n;
        } else if (a == "--swap-registration" && !token_for) {
            options.swap_registration = true;
        } else {
            return usage();
        }
    }
    if (token_for) {
        auto token = standins::mint_token(options.target, *token_for);
        if (!token) {
            std::cerr << "game_standin: " << token.error() << "\n";
            return 1;
        }
        std::cout << *token << "\n";
        return 0;
    }

    standins::GameServer server(options);
    if (auto st = server.start(); !st) {
        std::cerr << "game_standin: " << st.error() << "\n";
        return 1;
    }
    if (!common.port_file.empty() && !standins::cli::write_port_file(common.port_file, server.address().port)) {
        std::cerr << "game_standin: cannot write " << common.port_file << "\n";
        return 1;
    }
    std::cerr << "game_standin: listening on " << server.address().to_string() << "\n";
    standins::cli::StdinLines input;
    standins::cli::run_until_stopped(common.lifetime, std::chrono::milliseconds(4), [&] {
        server.update();
        while (auto line = input.next()) {
            if (line->find_first_not_of(" \t\r") == std::string::npos) continue;
            auto answer = server.command(*line);
            if (answer)
                std::cout << *answer << (answer->ends_with('\n') ? "" : "\n") << std::flush;
            else
                std::cout << "error: " << answer.error() << "\n" << std::flush;
        }
        return !server.stop_requested();
    });
    std::cerr << "game_standin: " << server.counters().connections << " connections\n";
    return 0;
}
