// Feeds arbitrary text (valid UTF-8 or not) to the chat parser and the name check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/chat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)shared::chat::parse_input(text);
    (void)shared::chat::clean_argument(text);
    std::size_t cut = size / 2;
    const std::string banned[] = {std::string(text.substr(cut))};
    (void)shared::validate_name(text.substr(0, cut), banned);
    return 0;
}
