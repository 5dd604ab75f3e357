// Small text helpers the data readers and the settings share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.hpp"

namespace shared {

using base::valid_utf8;

// Trims Unicode white space from both ends; a byte that is not UTF-8 counts as text.
std::string_view trim(std::string_view s);

// Whether a name can stand for one file inside its folder: no '/', '\', NUL or "..".
bool plain_file_name(std::string_view name);

// The text with ASCII capitals lowered; every other byte as it is.
std::string ascii_lower(std::string_view s);
// The text with every code point lowered by Unicode's simple case mapping; bytes that are not
// UTF-8 stay as they are.
std::string unicode_lower(std::string_view s);

// A typed whole number: one optional leading '+', then decimal digits only, within 32 bits;
// none for anything else (a sign alone, '-', blanks, separators, an overflow).
std::optional<std::uint32_t> parse_u32(std::string_view s);

}  // namespace shared
