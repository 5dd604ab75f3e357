// Texts with a count in them: which language key reads right for the count. English writes
// "1 piece" but "2 pieces"; Thai writes one form for every count.
#pragma once

#include <string>
#include <string_view>

#include "shared/lang.hpp"

namespace client::counted_text {

// The key of the text for `count` things in the game's language (shared::lang::counted_key).
[[nodiscard]] inline std::string counted(const shared::lang::Lang& lang, std::string_view key, long long count) {
    return shared::lang::counted_key(lang.current, lang.fallback, key, count);
}

}  // namespace client::counted_text
