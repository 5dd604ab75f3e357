// Texts with a count in them: which language key reads right for the count. English writes
// "1 piece" but "2 pieces"; Thai writes one form for every count.
#pragma once

#include <string>
#include <string_view>

#include "shared/lang.hpp"

namespace client::counted_text {

// The key of the text for `count` things: "`key`.one" for exactly one where the language whose
// text would show has that form, else `key`. A language without plurals simply leaves the form
// out, or gives it the same text; a Thai text is never swapped for the English singular.
[[nodiscard]] inline std::string counted(const shared::lang::Lang& lang, std::string_view key, long long count) {
    if (count != 1) return std::string(key);
    std::string one = std::string(key) + ".one";
    if (lang.current.contains(one)) return one;
    if (lang.current.contains(key)) return std::string(key);
    return lang.fallback.contains(one) ? one : std::string(key);
}

}  // namespace client::counted_text
