// Small pieces the craft window and the forge build their retained-UI trees from: node
// placements, texts, art pictures and item-icon cells, spawning a tuple of components under a
// parent, and the sound and request helpers their systems share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "client/common/item_icons.hpp"
#include "client/common/sfx.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/app.hpp"
#include "engine/ui/node.hpp"
#include "net/link.hpp"
#include "shared/protocol/session.hpp"

namespace client::craft_nodes {

namespace ui = engine::ui;
using Image = engine::Handle<engine::Image>;

template <class M>
using Senders = engine::Query<net::MessageSender<M>, engine::With<net::ClientMarker>>;
using SfxWriter = engine::MessageWriter<audio::Sfx>;

// Requests an interface sound; `key` must be a literal (it lives for the whole run).
inline void play(SfxWriter& sfx, std::string_view key) { sfx.write(audio::Sfx{key, std::nullopt}); }

// Queues a request for the server; false, with nothing queued, without exactly one client.
template <class M>
[[nodiscard]] bool send(Senders<M>& senders, M message) {
    auto sender = senders.single();
    if (!sender) return false;
    (*sender)->template send<shared::ControlChannel>(std::move(message));
    return true;
}

inline ui::Node absolute(float left, float top, float width, float height) {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.left = ui::px(left);
    n.top = ui::px(top);
    n.width = ui::px(width);
    n.height = ui::px(height);
    return n;
}

inline ui::Node centred(ui::Node n) {
    n.align_items = ui::AlignItems::Centre;
    n.justify_content = ui::JustifyContent::Centre;
    return n;
}

inline ui::Node sized(float width, float height) {
    ui::Node n;
    n.width = ui::px(width);
    n.height = ui::px(height);
    return n;
}

// A text that is not picked, in `family` (empty: the interface's default font), without a
// shadow unless `shadow` is given.
inline auto text(std::string value, float size, ui::Colour colour, ui::Node node = {}, std::string family = {},
                 std::optional<ui::TextShadow> shadow = std::nullopt) {
    ui::TextShadow s = shadow.value_or(ui::TextShadow{});
    if (!shadow) s.colour = ui::Colour::transparent();
    return std::tuple{ui::Text{std::move(value)}, ui::TextFont{std::move(family), size}, ui::TextColour{colour}, s,
                      ui::TextLayout{ui::Justify::Left, ui::LineBreak::WordBoundary}, ui::IgnorePicking{}, std::move(node)};
}

// The same text centred in its box.
inline auto centred_text(std::string value, float size, ui::Colour colour, ui::Node node, std::string family,
                         std::optional<ui::TextShadow> shadow) {
    auto t = text(std::move(value), size, colour, std::move(node), std::move(family), shadow);
    std::get<ui::TextLayout>(t).justify = ui::Justify::Centre;
    return t;
}

// An interface-art picture: whole, or nine-sliced with `border` on every side (sides and
// centre tiled at twice their size, corners at most twice).
inline auto picture(Image image, std::optional<float> border = {}, ui::Colour tint = {}) {
    ui::UiImage p;
    p.tint = tint;
    if (border) {
        p.sliced = true;
        p.slice.border = {*border, *border, *border, *border};
    }
    return std::tuple{p, ui_kit::IconImage{image, true}};
}

// One cell of the item icon atlas, tinted white at `alpha`.
inline auto atlas_cell(const inventory::ItemIcons& icons, int cell, float alpha = 1) {
    ui::UiImage p;
    p.atlas_columns = icons.grid.columns;
    p.atlas_rows = icons.grid.rows;
    p.atlas_index = cell;
    p.tint = ui::Colour::srgb(1, 1, 1, alpha);
    return std::tuple{p, ui_kit::IconImage{icons.image, true}};
}

using ui_kit::spawn_in;
using ui_kit::spawn_parts;

}  // namespace client::craft_nodes
