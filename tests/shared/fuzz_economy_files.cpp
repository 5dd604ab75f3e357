// Feeds arbitrary text to the item and economy file readers: the first byte picks the reader.
// A reader must return a value or an error, never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/craft.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "shared/mall.hpp"
#include "shared/stats.hpp"
#include "shared/townsfolk.hpp"
#include "shared/workers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 11) {
        case 0: (void)shared::items::parse_items_file(text); break;
        case 1: (void)shared::items::parse_loot_file(text); break;
        case 2: (void)shared::items::parse_enhance_file(text); break;
        case 3: (void)shared::craft::parse_recipes_file(text); break;
        case 4: (void)shared::craft::parse_gather_file(text); break;
        case 5: (void)shared::workers::parse_shops_file(text); break;
        case 6: (void)shared::workers::parse_workers_file(text); break;
        case 7: (void)shared::townsfolk::parse_townsfolk_file(text); break;
        case 8: (void)shared::mall::parse_mall_file(text); break;
        case 9: (void)shared::stats::parse_perks_file(text); break;
        default: (void)shared::lang::parse_lang_file(text); break;
    }
    return 0;
}
