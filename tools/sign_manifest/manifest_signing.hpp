// Writing and signing manifests: for the signing tool, the patch-service stand-in and tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "patchkit/manifest.hpp"

namespace manifest_signing {

using patchkit::ed25519::Seed;
using patchkit::manifest::Manifest;
using patchkit::manifest::SignedManifest;

// 64 hex digits, surrounding whitespace allowed (a seed file may end in a newline).
base::Result<Seed> seed_from_hex(std::string_view text);

// RFC 8032 signing with the key pair derived from seed.
patchkit::ed25519::Signature sign(const Seed& seed, std::string_view message);

// Compact JSON, fields in declaration order.
std::string manifest_json(const Manifest& manifest);
std::string signed_manifest_json(const SignedManifest& signed_manifest);

// The manifest's JSON text and the signature over it.
SignedManifest sign_manifest(const Manifest& manifest, const Seed& seed);

// Every regular file below folder, paths relative to it, sorted by path so the same tree always
// gives the same manifest.
base::Result<Manifest> manifest_of_folder(const std::filesystem::path& folder, std::uint32_t protocol);

}  // namespace manifest_signing
