// Fuzzes the connect token readers: the public 2048 bytes, the private part after opening, and
// the Base64 text that carries tokens. What reads must write back and read again the same.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "net/netcode.hpp"

using namespace net::netcode;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            // Padded to the token size so the reader gets past the length check.
            std::vector<std::uint8_t> token(rest.begin(), rest.end());
            token.resize(kConnectTokenBytes, 0);
            auto read = read_connect_token(token);
            if (!read) return 0;
            const auto again = write_connect_token(*read);
            auto reread = read_connect_token(again);
            if (!reread || write_connect_token(*reread) != again) std::abort();
            break;
        }
        case 1: {
            auto read = read_private_token(rest);
            if (!read) return 0;
            if (read->servers.empty() || read->servers.size() > static_cast<std::size_t>(kMaxServerAddresses))
                std::abort();
            const auto written = write_private_token(*read);
            const std::size_t n = std::min(rest.size(), written.size());
            auto reread = read_private_token({written.data(), n});
            if (!reread || reread->servers != read->servers || reread->user_data != read->user_data) std::abort();
            break;
        }
        default: {
            const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
            auto bytes = from_base64(text);
            if (!bytes) return 0;
            auto back = from_base64(to_base64(*bytes));
            if (!back || *back != *bytes) std::abort();
            break;
        }
    }
    return 0;
}
