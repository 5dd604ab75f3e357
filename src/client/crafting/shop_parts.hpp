// Node pieces the shop and trade windows build their trees from: placed boxes, texts, painted
// pictures and item icons, spawned under a parent through the command queue.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "client/common/item_icons.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/app.hpp"
#include "engine/ui/node.hpp"

namespace client::shop_parts {

namespace ui = engine::ui;

// The colours both windows share.
inline constexpr ui::Colour kGold = ui::Colour::srgb(0.96f, 0.80f, 0.45f);
inline constexpr ui::Colour kCream = ui::Colour::srgb(0.93f, 0.88f, 0.78f);
inline constexpr ui::Colour kMuted = ui::Colour::srgb(0.62f, 0.56f, 0.47f);
inline constexpr ui::Colour kGreen = ui::Colour::srgb(0.55f, 0.85f, 0.45f);

// A box placed at (left, top) of its parent's padding box.
inline ui::Node absolute(float left, float top, float width, float height) {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.left = ui::px(left);
    n.top = ui::px(top);
    n.width = ui::px(width);
    n.height = ui::px(height);
    return n;
}

inline ui::Node centred(ui::Node n = {}) {
    n.align_items = ui::AlignItems::Centre;
    n.justify_content = ui::JustifyContent::Centre;
    return n;
}

inline ui::Node row(float gap, ui::Node n = {}) {
    n.direction = ui::Direction::Row;
    n.align_items = ui::AlignItems::Centre;
    n.column_gap = gap;
    return n;
}

inline ui::Node column(float gap, ui::Node n = {}) {
    n.direction = ui::Direction::Column;
    n.row_gap = gap;
    return n;
}

// A text that is not picked, without a shadow.
inline auto plain_text(std::string value, float size, ui::Colour colour, std::string family = {}, ui::Node node = {}) {
    return std::tuple{ui::Text{std::move(value)}, ui::TextFont{std::move(family), size}, ui::TextColour{colour},
                      ui::TextLayout{ui::Justify::Left, ui::LineBreak::WordBoundary}, ui::IgnorePicking{},
                      std::move(node)};
}
// The same with a shadow (the engine's default one unless given).
inline auto text(std::string value, float size, ui::Colour colour, std::string family = {}, ui::Node node = {},
                 ui::TextShadow shadow = {}) {
    return std::tuple_cat(plain_text(std::move(value), size, colour, std::move(family), std::move(node)),
                          std::tuple{shadow});
}

// A painted picture drawn whole, or nine-sliced with the insets given (left, right, top, bottom).
inline auto picture(engine::Handle<engine::Image> image, std::optional<ui::Insets> border = {}) {
    ui::UiImage p;
    if (border) {
        p.sliced = true;
        p.slice.border = *border;
    }
    return std::tuple{p, ui_kit::IconImage{image, true}};
}
inline ui::Insets even(float border) { return {border, border, border, border}; }

// One cell of the item icon atlas; an unknown item shows cell 0 faded, so that a stack the
// item table does not know still has a place on screen.
inline auto icon_cell(const inventory::ItemIcons& icons, std::optional<int> cell) {
    ui::UiImage p;
    p.atlas_columns = icons.grid.columns;
    p.atlas_rows = icons.grid.rows;
    p.atlas_index = cell.value_or(0);
    if (!cell) p.tint = ui::Colour::srgb(1, 1, 1, 0.3f);
    return std::tuple{p, ui_kit::IconImage{icons.image, true}};
}

using ui_kit::spawn_parts;

}  // namespace client::shop_parts
