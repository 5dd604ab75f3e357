// Gathering, professions, fishing and crafting messages. A node number names one gathering spot
// of the world (a tree, a rock, an herb patch).
#pragma once

#include <cstdint>
#include <tuple>
#include <variant>

#include "shared/craft.hpp"
#include "shared/protocol/items.hpp"
#include "shared/protocol/wire.hpp"

namespace shared::craft {

constexpr std::uint32_t wire_enum_size(const Profession*) { return 5; }

// Component: a used-up node, drawn as a stump or stub while it lasts.
struct DepletedNode {
    std::uint32_t node = 0;
    bool operator==(const DepletedNode&) const = default;
    friend constexpr auto wire_fields(const DepletedNode*) { return std::tuple{&DepletedNode::node}; }
};

struct Gather {
    std::uint32_t node = 0;
    bool operator==(const Gather&) const = default;
    friend constexpr auto wire_fields(const Gather*) { return std::tuple{&Gather::node}; }
};

struct GatherState {
    struct Working {
        std::uint32_t node;
        bool operator==(const Working&) const = default;
        friend constexpr auto wire_fields(const Working*) { return std::tuple{&Working::node}; }
    };
    struct Finished : wire::NoFields<Finished> {};
    struct Stopped : wire::NoFields<Stopped> {};
    struct Depleted : wire::NoFields<Depleted> {};
    struct TooFar : wire::NoFields<TooFar> {};
    struct NeedAxe : wire::NoFields<NeedAxe> {};
    struct NeedLevel {
        std::uint32_t level = 0;
        bool operator==(const NeedLevel&) const = default;
        friend constexpr auto wire_fields(const NeedLevel*) { return std::tuple{&NeedLevel::level}; }
    };
    std::variant<Working, Finished, Stopped, Depleted, TooFar, NeedAxe, NeedLevel> value;
    bool operator==(const GatherState&) const = default;
    friend constexpr auto wire_fields(const GatherState*) { return std::tuple{&GatherState::value}; }
};

// A hit on a node; the server fixes what the number and the flag mean to the hit effect.
struct NodeHit {
    std::uint32_t node = 0;
    float amount = 0.0f;
    bool last = false;
    bool operator==(const NodeHit&) const = default;
    friend constexpr auto wire_fields(const NodeHit*) { return std::tuple{&NodeHit::node, &NodeHit::amount, &NodeHit::last}; }
};

struct ProfessionXp {
    Profession profession = Profession::Woodcutting;
    std::uint32_t xp = 0;  // the total in that profession
    bool level_up = false;
    bool operator==(const ProfessionXp&) const = default;
    friend constexpr auto wire_fields(const ProfessionXp*) {
        return std::tuple{&ProfessionXp::profession, &ProfessionXp::xp, &ProfessionXp::level_up};
    }
};

struct Cast {
    Vec2 target;  // where the line goes
    bool operator==(const Cast&) const = default;
    friend constexpr auto wire_fields(const Cast*) { return std::tuple{&Cast::target}; }
};

struct Reel : wire::NoFields<Reel> {};

struct FishState {
    // The float lies in the water here.
    struct Waiting {
        float x;
        float y;
        bool operator==(const Waiting&) const = default;
        friend constexpr auto wire_fields(const Waiting*) { return std::tuple{&Waiting::x, &Waiting::y}; }
    };
    struct Bite : wire::NoFields<Bite> {};
    struct Caught {
        items::ItemStack stack;
        bool operator==(const Caught&) const = default;
        friend constexpr auto wire_fields(const Caught*) { return std::tuple{&Caught::stack}; }
    };
    struct Escaped : wire::NoFields<Escaped> {};
    struct NotWater : wire::NoFields<NotWater> {};
    struct TooFar : wire::NoFields<TooFar> {};
    struct Stopped : wire::NoFields<Stopped> {};
    std::variant<Waiting, Bite, Caught, Escaped, NotWater, TooFar, Stopped> value;
    bool operator==(const FishState&) const = default;
    friend constexpr auto wire_fields(const FishState*) { return std::tuple{&FishState::value}; }
};

struct Craft {
    std::uint16_t recipe = 0;  // index in the item database's recipe list
    std::uint32_t times = 0;
    bool operator==(const Craft&) const = default;
    friend constexpr auto wire_fields(const Craft*) { return std::tuple{&Craft::recipe, &Craft::times}; }
};

}  // namespace shared::craft
