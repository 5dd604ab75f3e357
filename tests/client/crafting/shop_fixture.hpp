// A small item table and shops for the shop tests: items whose values make the quotes' numbers
// easy to follow, a plain shop with stock lines, and a keeper stall that wants a fruit group.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "shared/items.hpp"
#include "shared/items_rules.hpp"

namespace shop_fixture {

using shared::items::ItemDb;
using shared::items::ItemDef;
using shared::items::ItemStack;

enum Item : std::uint16_t { kPebble = 0, kGem = 1, kSword = 2, kMango = 3, kJackfruit = 4, kDurian = 5, kFeather = 6 };

inline ItemDef item(std::string key, std::uint32_t value, std::uint32_t stack,
                    std::optional<shared::items::ItemGroup> group = std::nullopt) {
    ItemDef d;
    d.key = std::move(key);
    d.icon = 1;
    d.kind = shared::items::Material{};
    d.value = value;
    d.stack = stack;
    d.group = std::move(group);
    return d;
}

// pebble 1 gold, gem 10, sword 25 (single), fruit of tiers 1 to 3, feather 0.
inline ItemDb db() {
    ItemDb db;
    db.items = {item("pebble", 1, 20), item("gem", 10, 20), item("sword", 25, 1), item("mango", 4, 20, {{"fruit", 1}}),
                item("jackfruit", 8, 20, {{"fruit", 2}}), item("durian", 12, 20, {{"fruit", 3}}), item("feather", 0, 0)};
    db.index = ItemDb::build_index(db.items);
    shared::workers::ShopDef plain;
    plain.sells = {"pebble", "sword"};
    plain.stock = {{"gem", 10, 30, 1}};
    db.shops["plain"] = plain;
    shared::workers::ShopDef stall;
    stall.sells = {"mango", "durian"};
    stall.stock = {{"mango", 11, 4, 1}};
    stall.keeper = shared::workers::Keeper{{}, {{"fruit:2", 5}, {"gem", 2}}, {}};
    db.shops["stall"] = stall;
    return db;
}

inline ItemStack stack(std::uint16_t item, std::uint32_t count) { return ItemStack{item, count, 0, 0, 0}; }

}  // namespace shop_fixture
