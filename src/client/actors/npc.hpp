// The non-player characters, placed from the local map data, and talking to keepers. NpcPlugin
// places them in Update when the world map changed, talks in Update in the set NpcTalk (the
// townsfolk talkers go before it, the station windows after it) and moves the labels in
// PostUpdate's Overlays stage, after the camera moved.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/app.hpp"
#include "shared/data.hpp"
#include "shared/enums.hpp"
#include "shared/world_files.hpp"

namespace client::npc {

inline constexpr float kTalkReach = 72.0f;
inline constexpr float kWalkAway = 88.0f;
inline constexpr float kGreetingSecs = 5.0f;

// The set of the talking system.
struct NpcTalk {};

// An NPC's sprite entity: its map record.
struct Npc {
    shared::world::NpcSpawn spawn;
};
// An NPC's label entity: the NPC it belongs to.
struct NpcLabel {
    engine::Entity npc;
};
// A townsfolk keeper that can be talked to now.
struct TownTalker {
    std::string shop;
    std::string title;  // language key of its name
    shared::Vec2 at;
    bool knock = false;
    bool operator==(const TownTalker&) const = default;
};

struct OpenShop {
    std::optional<TownTalker> shop;
    bool operator==(const OpenShop&) const = default;
};
struct OpenService {
    struct Open {
        shared::world::NpcKind kind{};
        shared::Vec2 at;
        bool operator==(const Open&) const = default;
    };
    std::optional<Open> service;
    bool operator==(const OpenService&) const = default;
};
struct OpenOffice {
    enum class State : std::uint8_t { Closed, Open, OpenAt };
    State state = State::Closed;
    shared::Vec2 at;  // OpenAt only
    bool operator==(const OpenOffice&) const = default;
};
struct Greeting {
    struct Line {
        shared::Vec2 at;
        float until = 0;  // frame clock seconds
        bool operator==(const Line&) const = default;
    };
    std::optional<Line> line;
    bool operator==(const Greeting&) const = default;
};

// A kind's look: title key, sprite, drawn size (none: the picture's own) and label height.
struct NpcLook {
    std::string_view title;
    std::string_view sprite;
    std::optional<shared::Vec2> size;
    float label_height = 38;
};
[[nodiscard]] NpcLook npc_look(shared::world::NpcKind kind, bool iso_view);

// What E does at `player` now (`now` the frame clock): close what is open, or talk to the NPC or
// the talker. Changes only the four resources.
void press_talk(shared::Vec2 player, const shared::world::NpcSpawn* npc, float npc_distance, const TownTalker* talker,
                float talker_distance, float now, OpenShop& shop, OpenService& service, OpenOffice& office,
                Greeting& greeting);
// Walking away: closes what is open more than 88 units from `player`.
void walk_away(shared::Vec2 player, OpenShop& shop, OpenService& service, OpenOffice& office);

struct NpcPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::npc
