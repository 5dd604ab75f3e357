// Enumerations and records that the data-file modules own and the protocol carries. They live
// here only until those modules (items, craft, townsfolk, balance, housing) are in the tree;
// then this file gives way to their headers. Keep them identical to those definitions.
#pragma once

#include <cstdint>

namespace shared::items {
// An equipment slot; it also numbers the equipment array of the inventory.
enum class EquipSlot : std::uint8_t {
    Head, Body, Weapon, Back, Hands, Feet, Ring, Neck, Bow, Axe, Rod
};
}  // namespace shared::items

namespace shared::craft {
enum class Profession : std::uint8_t {
    Woodcutting, Mining, Herbalism, Fishing, Crafting
};
}  // namespace shared::craft

namespace shared::townsfolk {
enum class Activity : std::uint8_t {
    Sleep, Work, Shop, Meal, Fire, Deliver
};
}  // namespace shared::townsfolk

namespace shared::balance {
enum class Difficulty : std::uint8_t { Easy, Normal, Hard, Brutal, Custom };

// Factors a difficulty puts on the game; every one 1.0 unless given.
struct Multipliers {
    float mob_hp = 1.0f;
    float mob_damage = 1.0f;
    float mob_attack_speed = 1.0f;
    float mob_aggro = 1.0f;
    float player_damage = 1.0f;
    float player_hp = 1.0f;
    float xp = 1.0f;
    float node_hp = 1.0f;
    float loot = 1.0f;
    float death_wear = 1.0f;
    bool operator==(const Multipliers&) const = default;
};
}  // namespace shared::balance

namespace shared::housing {
enum class HouseStyle : std::uint8_t { Cottage, WoodHouse, ThaiHouse };
}  // namespace shared::housing
