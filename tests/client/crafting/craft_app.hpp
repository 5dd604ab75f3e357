// What the crafting tests share: the harness's app with the interface art, the item icons, the
// craft window and the forge, a local player standing where a test puts it, a map of stations,
// and helpers that fill the bag, hold Shift and find buttons.
#pragma once

#include <cstdlib>
#include <string>

#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/window.hpp"
#include "harness/client_app.hpp"
#include "shared/protocol/craft.hpp"
#include "shared/protocol/items.hpp"

namespace craft_app {

using namespace client;
namespace ui = engine::ui;
using shared::world::PropKind;

// Builds a client app with one player, one campfire and one workbench, and gives tests short ways
// to act on it and read it. A test fills the bag or moves the player by writing world state, sends
// keys as input, runs frames, and then looks up buttons, texts or the open station. Direct writes
// take effect on the interface only when a later frame runs. The stations stand 400 units apart,
// and the player starts at the campfire unless told otherwise.
inline constexpr shared::Vec2 kCampfire{400, 300};
inline constexpr shared::Vec2 kWorkbench{800, 300};

// Sets an environment variable for a test's lifetime.
struct Env {
    // Kept because the destructor needs the name again to remove the variable.
    std::string name;
    Env(std::string n, const char* value) : name(std::move(n)) { ::setenv(name.c_str(), value, 1); }
    ~Env() { ::unsetenv(name.c_str()); }
};

struct CraftApp : harness::ClientApp {
    engine::Entity player;

    // Sets up the resources, plugins, window, map and player, and then runs one frame, so a test
    // starts with a world the systems have already seen. Only the window's width can be chosen;
    // its height is 720.
    explicit CraftApp(shared::Vec2 at = kCampfire, float window_width = 1280) {
        init_resource<engine::Assets<engine::Image>>();
        add_plugins(ui_kit::UiKitPlugin{}, inventory::InventoryPlugin{});
        add_plugins(craft_ui::CraftUiPlugin{}, forge_ui::ForgeUiPlugin{});
        init_resource<npc::OpenShop>();
        // The NPC plugin is not added here, so an empty system fills its talk set and OpenShop is
        // created by hand.
        add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(npc::NpcTalk{}));  // the talk runs before
        engine::Window window;
        window.physical_width = static_cast<std::uint32_t>(window_width);
        window.physical_height = 720;
        world().spawn(window, engine::PrimaryWindow{});
        insert_resource(harness::map_with({{PropKind(PropKind::Campfire), kCampfire}, {PropKind(PropKind::Workbench), kWorkbench}}));
        player = world().spawn(player::LocalPlayer{}, shared::Position{at.x, at.y});
        frame();
    }

    const shared::items::ItemDb& db() { return world().resource<shared::items::ItemDb>(); }
    // The key must be in the item table: the lookup's result is dereferenced unchecked.
    std::uint16_t item(std::string_view key) { return *db().index_of(key); }
    shared::items::ItemStack stack(std::string_view key, std::uint32_t count = 1, std::uint8_t level = 0) {
        return {item(key), count, level, 0, 0};
    }
    shared::items::Inventory& inventory() { return world().resource_mut<inventory::LocalInventory>().inventory; }
    // Replaces whatever the slot held. The slot must lie within the bag, as the index is not
    // checked.
    void put(std::size_t slot, std::string_view key, std::uint32_t count = 1, std::uint8_t level = 0) {
        inventory().bag[slot] = stack(key, count, level);
    }
    // Sets the position at once, with no walking or collision, and runs no frame itself.
    void walk_to(shared::Vec2 at) { *world().get_mut<shared::Position>(player) = {at.x, at.y}; }
    void set_crafting_xp(std::uint32_t xp) {
        world().resource_mut<gather::LocalProfessions>().xp[static_cast<std::size_t>(shared::craft::Profession::Crafting)] = xp;
    }
    const craft_ui::OpenStation& open() { return world().resource<craft_ui::OpenStation>(); }
    const forge_ui::Forge& forge() { return world().resource<forge_ui::Forge>(); }
    // Shift goes in as a window event, like a real key. The press and the release are separate
    // calls, so a test that holds it must also let go.
    void hold_shift(bool down) {
        window_event(engine::KeyboardInput{engine::KeyCode::ShiftLeft,
                                           down ? engine::ButtonState::Pressed : engine::ButtonState::Released, false});
    }
    // Opens the station beside the player with E.
    void use() { key(engine::KeyCode::KeyE); }
    // The recipe is its index in the item table's recipe list, as recipe_index returns it.
    engine::Entity make_button(std::uint16_t recipe) {
        return node_where<craft_ui::CraftButton>([&](const craft_ui::CraftButton& b) {
            return b.kind == craft_ui::CraftButton::Kind::Make && b.recipe == recipe;
        });
    }
    // Kind, index and step must all match, so a button with a nonzero step is not found with the
    // default of 0.
    engine::Entity forge_button(forge_ui::ForgeButton::Kind kind, std::uint64_t index = 0, std::int32_t step = 0) {
        return node_where<forge_ui::ForgeButton>(
            [&](const forge_ui::ForgeButton& b) { return b.kind == kind && b.index == index && b.step == step; });
    }
    // The first recipe with this output wins if several make it.
    std::size_t recipe_index(std::string_view output) {
        for (std::size_t i = 0; i < db().recipes.size(); ++i)
            if (db().recipes[i].output.first == output) return i;
        // This marks the test failed but does not stop it; the caller carries on with recipe 0.
        ADD_FAILURE() << "no recipe makes " << output;
        return 0;
    }
    // Every text of the tree, for looking a text up.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        // Visibility is not checked, so texts in hidden nodes are included.
        for (const ui::Text& t : world().query<const ui::Text>()) out.push_back(t.value);
        return out;
    }
    // Matches a whole text exactly: "Iron" does not find "Iron Sword".
    bool shows(std::string_view text) {
        for (const auto& t : texts())
            if (t == text) return true;
        return false;
    }
};

}  // namespace craft_app
