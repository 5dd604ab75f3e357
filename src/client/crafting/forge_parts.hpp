// The forge window's building blocks: an item icon, the notice bar, the result frame, a titled
// section, a material slot, a text button and the large action button. Each spawns its nodes
// under a parent the caller gives; texts use the interface's default font.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/item_icons.hpp"
#include "client/crafting/craft_nodes.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "shared/balance_rules.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"

namespace client::forge_ui {

namespace colour {
using engine::ui::Colour;
inline constexpr Colour kTitle = Colour::srgb(0.90f, 0.84f, 0.70f);
inline constexpr Colour kLight = Colour::srgb(0.93f, 0.88f, 0.78f);
inline constexpr Colour kMuted = Colour::srgb(0.62f, 0.56f, 0.47f);
inline constexpr Colour kDim = Colour::srgb(0.44f, 0.38f, 0.33f);
inline constexpr Colour kGold = Colour::srgb(0.96f, 0.80f, 0.45f);
inline constexpr Colour kGreen = Colour::srgb(0.55f, 0.85f, 0.45f);
inline constexpr Colour kRed = Colour::srgb(0.94f, 0.48f, 0.38f);
inline constexpr Colour kWarn = Colour::srgb(0.94f, 0.63f, 0.55f);
inline constexpr Colour kLabel = Colour::srgb(0.78f, 0.62f, 0.34f);
}  // namespace colour

// Which interface-art image serves which role in the forge.
namespace art_role {
inline constexpr std::size_t kFrame = 0, kButton = 1, kCountBox = 2, kClose = 5, kDivider = 6, kEmptySlot = 7,
                             kFilledSlot = 8, kHeader = 13, kNoticeFrame = 13, kInset = 14, kBigButton = 15, kInactiveTab = 16,
                             kActiveTab = 17, kChain = 23, kCorner = 24;
}  // namespace art_role

// What a window build needs: where to spawn, the art, the icons, the data and the texts.
struct ForgeBuild {
    engine::Commands& commands;
    const ui_paint::UiArt& art;
    const inventory::ItemIcons& icons;
    const shared::items::ItemDb& db;
    const shared::lang::Lang* lang;
    const shared::balance::Balance& balance;
    std::string font;  // the window's own texts; the blocks use the default font
    engine::Entity panel;
    bool waiting = false;  // a craft or enhancement is on its way: the Go button shows it

    std::string t(std::string_view key) const { return lang ? std::string(lang->get(key)) : std::string(key); }
    std::string f(std::string_view key, std::initializer_list<shared::lang::Arg> args) const {
        return lang ? lang->format(key, args) : std::string(key);
    }
    // "item.{key}.name" of an item, empty for an unknown one.
    std::string item_name(std::uint16_t item) const;
    // A text of the window itself, in its font with the default shadow, centred in `node`.
    engine::Entity caption(engine::Entity parent, std::string value, float size, engine::ui::Colour colour,
                           engine::ui::Node node);
    // A small count or level label at the bottom right of a slot (right 6, bottom 1).
    engine::Entity corner_label(engine::Entity parent, std::string value, float size, engine::ui::Colour colour);
};

engine::Entity item_icon(ForgeBuild& b, engine::Entity parent, std::uint16_t item, float size, float alpha);
engine::Entity notice_bar(ForgeBuild& b, std::string text, engine::ui::Colour colour);
// The result slot; returns it for the caller to put the result's icon in.
engine::Entity result_frame(ForgeBuild& b, bool ready);
// A titled section with an optional note; returns the content row.
engine::Entity section(ForgeBuild& b, engine::Entity parent, std::string_view title_key, std::optional<std::string> note);
// One material the bag must hold for a step: the item, how many the bag has and how many it takes.
struct MaterialNeed {
    std::uint16_t item = 0;
    std::uint32_t have = 0, need = 0;
    bool operator==(const MaterialNeed&) const = default;
};
// One line per distinct material, in the order each first appears: lines of one item join,
// their needs added (held at the top of 32 bits). A step's own material and a weapon's extra one
// are often the same ingot, and two lines of "30/1" would hide that 2 are taken.
[[nodiscard]] std::vector<MaterialNeed> one_line_each(std::span<const MaterialNeed> lines);
engine::Entity material_slot(ForgeBuild& b, engine::Entity parent, std::uint16_t item, bool present, std::uint32_t have,
                             std::uint32_t need, std::optional<std::string_view> label_key);
engine::Entity text_button(ForgeBuild& b, engine::Entity parent, std::string label, float size);
// Fills the spawned `button` (which carries its ForgeButton) as the large action button.
void action_button(ForgeBuild& b, engine::Entity button, std::string label, bool enabled, engine::ui::Colour colour);
// The Go button in `row`: the large action button, greyed with " …" after its label while a
// request is on its way.
void go_button(ForgeBuild& b, engine::Entity row, std::string label, bool enabled, engine::ui::Colour colour);

// ---- the pages (forge_window.cpp, forge_enhance.cpp) ---------------------------------------------

// The enhance state of the forge page: the piece's names and effects, chance, materials,
// catalysts, go button and cost, or the page of a piece at its best.
void build_enhance(ForgeBuild& b, engine::Entity materials, engine::Entity go_row, const PlanEnhance& plan,
                   const Forge& forge, const shared::items::Inventory& inventory);

}  // namespace client::forge_ui
