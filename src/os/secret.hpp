// Secrets kept on disk for the current user only: sealed with a libsodium secret box under a
// random key held in a key file of mode 0600, written as "enc1:" followed by standard Base64 of
// the nonce and the box.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace os::secret {

inline constexpr std::string_view kPrefix = "enc1:";

// Whether a stored value is in the protected form (by its prefix alone).
bool is_protected(std::string_view stored);

// Seals `plain` under the key in `key_file`, creating the key file (mode 0600, its folder too)
// when it does not exist yet. Fails with "{key_file}: {cause}" when the key cannot be had.
[[nodiscard]] base::Result<std::string> protect(std::string_view plain, const std::filesystem::path& key_file);

// Whether `key_file` holds a key (a missing or damaged file does not).
[[nodiscard]] bool is_key_file(const std::filesystem::path& key_file);

// Opens a protected value with the key in `key_file`. Fails when the key file is missing or not a
// key, the text is not Base64, or the box does not open (another user's or another key's value).
[[nodiscard]] base::Result<std::string> unprotect(std::string_view stored, const std::filesystem::path& key_file);

}  // namespace os::secret
