// What the housing and keeper rules read of the item database: the item list (an item's index
// is its position) and the indices an item spec stands for. shared::items::ItemDb is one.
#pragma once

#include <concepts>
#include <cstdint>
#include <ranges>
#include <string>

namespace shared {

template <class Db>
concept ItemCatalogue = requires(const Db& db, const std::string& spec, std::size_t i) {
    { db.items.size() } -> std::convertible_to<std::size_t>;
    { db.items[i].key } -> std::convertible_to<const std::string&>;
    { db.items[i].value } -> std::convertible_to<std::uint32_t>;
    { db.resolve(spec) } -> std::ranges::input_range;
};

// The lowest value among the items a spec stands for; 0 when it stands for none.
template <ItemCatalogue Db>
std::uint32_t lowest_value(const Db& db, const std::string& spec) {
    bool any = false;
    std::uint32_t low = 0;
    for (auto i : db.resolve(spec)) {
        const std::uint32_t v = db.items[static_cast<std::size_t>(i)].value;
        if (!any || v < low) low = v;
        any = true;
    }
    return low;
}

// Whether a spec stands for the item at `index`.
template <ItemCatalogue Db>
bool spec_covers(const Db& db, const std::string& spec, std::size_t index) {
    for (auto i : db.resolve(spec))
        if (static_cast<std::size_t>(i) == index) return true;
    return false;
}

}  // namespace shared
