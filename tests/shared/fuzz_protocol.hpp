// Shared body of the protocol fuzz targets: the first byte picks one type of the family, the rest
// is decoded as that type. Whatever the bytes, decoding ends in a value or an error code; a value
// re-encodes to no more bytes than it was read from (encoders write shortest forms) and that
// encoding decodes back to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "shared/protocol/wire.hpp"

namespace shared::fuzzing {

template <class T>
void decode_one(std::span<const std::uint8_t> in) {
    auto d = wire::decode<T>(in);
    if (!d) {
        if (d.used != 0 || d.error == wire::Error::None) std::abort();
        return;
    }
    if (d.used > in.size()) std::abort();
    std::vector<std::uint8_t> bytes = wire::encode(d.value);
    if (bytes.size() > d.used) std::abort();
    auto again = wire::decode<T>(bytes);
    if (!again || again.used != bytes.size() || wire::encode(again.value) != bytes) std::abort();

    auto mapped = wire::decode_mapped<T>(in, [](wire::Entity e) { return wire::Entity{e.bits ^ 1ull << 63}; });
    if (!mapped || mapped.used != d.used) std::abort();
    std::vector<std::uint8_t> out;
    wire::encode_mapped(mapped.value, [](wire::Entity e) { return wire::Entity{e.bits ^ 1ull << 63}; }, out);
    if (out != bytes) std::abort();
}

template <class... Ts>
int decode_family(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t pick = data[0] % sizeof...(Ts);
    const std::span<const std::uint8_t> in(data + 1, size - 1);
    std::size_t i = 0;
    ((i++ == pick ? decode_one<Ts>(in) : void()), ...);
    return 0;
}

}  // namespace shared::fuzzing
