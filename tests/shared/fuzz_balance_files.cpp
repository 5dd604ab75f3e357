// Arbitrary text into the balance and monster readers: a value or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/balance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto balance = shared::balance::parse_balance_file(text);
    if (!balance.ok()) (void)balance.error().text();
    auto monsters = shared::balance::parse_monsters_file(text);
    if (!monsters.ok()) (void)monsters.error().text();
    return 0;
}
