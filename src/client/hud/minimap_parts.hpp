// What the minimap's source files share among themselves: the local-player query, the tracked
// entities' queries, the marker pool placement, the text style, and the systems the plugin
// schedules. Not for other modules.
#pragma once

#include <optional>
#include <string>

#include "client/actors/player.hpp"
#include "client/common/sfx.hpp"
#include "client/hud/minimap.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/node.hpp"
#include "shared/combat.hpp"
#include "shared/movement.hpp"
#include "shared/protocol/session.hpp"

namespace client::minimap {

using LocalAt = engine::Query<const shared::Position, engine::With<player::LocalPlayer>>;

// The local player's position when exactly one local player exists.
inline std::optional<shared::Vec2> local_at(LocalAt& players) {
    if (players.count() != 1) return std::nullopt;
    for (const shared::Position& p : players) return shared::Vec2{p.x, p.y};
    return std::nullopt;
}

// The tracked entities of this frame: the art, the heading, other players and monsters.
Tracked tracked_from(engine::World& world);
// The same as local_at, for exclusive systems.
std::optional<shared::Vec2> local_player(engine::World& world);

// The one entity with the marker, or the null entity when there is not exactly one.
template <class M>
engine::Entity the_one(engine::World& world) {
    engine::Entity found;
    std::size_t n = 0;
    for (engine::Entity e : world.query<engine::Entity, engine::With<M>>()) {
        found = e;
        ++n;
    }
    return n == 1 ? found : engine::Entity{};
}
// Writes the visibility only when it differs.
void set_visibility(engine::World& world, engine::Entity e, engine::ui::Visibility v);
bool is_hidden(engine::World& world, engine::Entity e);
// Replaces the text only when it differs.
void set_text(engine::World& world, engine::Entity e, const std::string& value);

// Layout size of a marker or legend picture: twice its pixels, 12 x 12 when not in the store.
engine::ui::Vec2 picture_size(const engine::Assets<engine::Image>& images, engine::Handle<engine::Image> image);

// One marker to show in a layer, in layer pixels.
struct Placed {
    float left = 0, top = 0, width = 0, height = 0;
    engine::Handle<engine::Image> image;
};
// Shows `placed` on the layer's pooled nodes in order, spawning nodes the pool lacks and hiding
// the rest.
void place_markers(engine::World& world, engine::Entity layer, const std::vector<Placed>& placed);

// A node of a fixed size in layout pixels.
inline engine::ui::Node sized(float w, float h) {
    engine::ui::Node n;
    n.width = engine::ui::px(w);
    n.height = engine::ui::px(h);
    return n;
}

// A text of the maps: default font, shadow (1.5, 1.5) black at 85 %, one line.
struct MapText {
    engine::ui::Text text;
    engine::ui::TextFont font;
    engine::ui::TextColour colour;
    engine::ui::TextShadow shadow;
    engine::ui::TextLayout layout;
};
MapText map_text(std::string value, float size, engine::ui::Colour colour,
                 engine::ui::Justify justify = engine::ui::Justify::Left);

// Sets the picture shown by an image node; the UI kit binds its texture again.
void show_image(engine::World& world, engine::Entity node, engine::Handle<engine::Image> image);

void paint_picture(engine::OptRes<shared::world::WorldMap> world, LocalAt players, engine::OptRes<MapPicture> picture,
                   engine::ResMut<engine::Assets<engine::Image>> images, engine::Commands commands);
void spawn_full_map(engine::World& world);
void toggle_full_map(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys,
                     engine::OptRes<engine::InterfaceFocus> focus,
                     engine::Query<const engine::ui::Interaction, engine::With<MinimapFrame>,
                                   engine::Changed<engine::ui::Interaction>>
                         frames,
                     engine::Query<const engine::ui::Interaction, engine::With<FullMapClose>,
                                   engine::Changed<engine::ui::Interaction>>
                         closes,
                     engine::Single<engine::ui::Visibility, engine::With<FullMap>> root,
                     engine::MessageWriter<audio::Sfx> sfx);
void update_full_map(engine::World& world, engine::Local<std::optional<shared::world::Rect>> shown);

}  // namespace client::minimap
