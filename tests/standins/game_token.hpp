// Connect tokens for the game server stand-in: whoever hands them out (the account service
// stand-in's play answer, the game stand-in's token command, tests) mints them here, sealed with
// the key the game server holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "net/netcode.hpp"

namespace standins {

// The development key shared by developer builds of the client and the development server.
net::netcode::Key development_key();

// 64 hex digits as a key; none for anything else.
std::optional<net::netcode::Key> parse_key(std::string_view hex);

struct GameServerTarget {
    net::Address address = net::Address::loopback(5000);
    std::uint64_t protocol_id = net::netcode::protocol_id_from_name("tovel_mm");
    net::netcode::Key private_key = development_key();
    bool name_server_in_reply = true;  // the account stand-in: include "server" in the play reply
};

// A token for `client_id` naming the target's address, as standard Base64; the client's own
// settings: a 3 s time-out, expiry after 30 s. Fails only on an address without a family.
// `character` (at most 255 bytes of it) rides in the token's user data as a length byte and the
// name, so the game stand-in names the player as the account service does.
[[nodiscard]] base::Result<std::string> mint_token(const GameServerTarget& target, std::uint64_t client_id,
                                                   std::string_view character = {});
// The character name in a token's user data as mint_token writes it; empty when there is none
// or it is not UTF-8.
[[nodiscard]] std::string character_of(std::span<const std::uint8_t> user_data);

}  // namespace standins
