// Any bytes as the settings file the launcher reads its language from.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.hpp"
#include "launcher/lang.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto code = launcher::lang::language_of(text);
    // A language is only ever taken from a text that is UTF-8 throughout.
    if (code && !base::valid_utf8(text)) __builtin_trap();
    return 0;
}
