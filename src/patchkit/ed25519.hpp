// Ed25519 as RFC 8032 defines it: key generation from a seed and the plain cofactorless check.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace patchkit::ed25519 {

struct PublicKey {
    std::array<std::uint8_t, 32> bytes{};
    bool operator==(const PublicKey&) const = default;
};

using Seed = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// Whether 32 bytes are the encoding of a curve point by the RFC's decoding: y below the field
// prime, x recoverable, and no sign bit on x = 0. Points of small order are points.
bool decodes_as_point(const PublicKey& key);

// [S]B - [k]A must encode to R byte for byte, with S below the group order and A decodable.
// Small-order keys and R values are not refused.
bool verify(const Signature& signature, std::string_view message, const PublicKey& key);

PublicKey public_key_from_seed(const Seed& seed);

}  // namespace patchkit::ed25519
