/*
 * Carries a character name from whoever mints a connect token to the game server that reads it.
 * mint_token writes the name into the token's user data and has the token made with the target's
 * private key; character_of reads the same layout back, so the two must change together. Hex text
 * becomes a key through parse_key.
 */
#include "game_token.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace standins {

net::netcode::Key development_key() {
#ifdef DM_DEV_NETCODE_KEY
    if (auto key = parse_key(DM_DEV_NETCODE_KEY)) return *key;
#endif
    return {};
}

std::optional<net::netcode::Key> parse_key(std::string_view hex) {
    net::netcode::Key key{};
    if (hex.size() != 2 * key.size()) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Two digits make one byte, high half first: "1f" gives 1 * 16 + 15 = 31. The length check
        // above keeps both indexes inside the text.
        int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return key;
}

base::Result<std::string> mint_token(const GameServerTarget& target, std::uint64_t client_id,
                                     std::string_view character) {
    net::netcode::TokenParams params;
    const std::size_t n = std::min<std::size_t>(character.size(), 255);
    params.user_data[0] = static_cast<std::uint8_t>(n);
    std::copy_n(character.begin(), n, params.user_data.begin() + 1);
    params.protocol_id = target.protocol_id;
    params.client_id = client_id;
    params.private_key = target.private_key;
    params.servers = {target.address};
    params.timeout_seconds = 3;
    params.expire_seconds = 30;
    auto token = net::netcode::generate_connect_token(params);
    if (!token) return base::error(token.error());
    return net::netcode::to_base64(*token);
}

std::string character_of(std::span<const std::uint8_t> user_data) {
    // The name starts at byte 1, so its length must stay below the size: 5 bytes of user data hold
    // a name of at most 4.
    if (user_data.empty() || user_data[0] >= user_data.size()) return {};
    std::string name(user_data.begin() + 1, user_data.begin() + 1 + user_data[0]);
    return base::valid_utf8(name) ? name : std::string();
}

}  // namespace standins
