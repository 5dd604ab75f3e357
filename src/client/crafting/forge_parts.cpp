// The forge window's building blocks.
#include "client/crafting/forge_parts.hpp"

#include <algorithm>
#include <tuple>

namespace client::forge_ui {

namespace {

using namespace craft_nodes;
using ui::Colour;
using ui::px;

// An art picture nine-sliced with the forge's 6 px borders.
auto framed(const ForgeBuild& b, std::size_t role, Colour tint = {}) { return picture(b.art.at(role), 6.0f, tint); }

// Zero insets on all four sides with automatic margins split the spare room evenly: a 42 icon in a
// 56 slot gets 7 on each side. Being absolute, the icon takes no room from the slot's other
// children.
ui::Node centred_in_parent(float size) {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.left = n.right = n.top = n.bottom = px(0);
    n.margin = ui::Edges::all(ui::kAuto);
    n.width = n.height = px(size);
    return n;
}

}  // namespace

std::string ForgeBuild::item_name(std::uint16_t item) const {
    const auto* def = db.def(item);
    return def ? t(shared::items::name_key(def->key)) : std::string();
}

engine::Entity ForgeBuild::caption(engine::Entity parent, std::string value, float size, Colour colour, ui::Node node) {
    return spawn_in(commands, parent, centred_text(std::move(value), size, colour, std::move(node), font, ui::TextShadow{}));
}

engine::Entity ForgeBuild::corner_label(engine::Entity parent, std::string value, float size, Colour colour) {
    ui::Node n;
    n.position = ui::Position::Absolute;
    n.right = px(6);
    n.bottom = px(1);
    return spawn_in(commands, parent,
                    text(std::move(value), size, colour, n, font, ui::TextShadow{{1.5f, 1.5f}, Colour::srgb(0, 0, 0, 1)}));
}

// An unknown item draws atlas cell 0 instead of leaving the slot without an icon.
engine::Entity item_icon(ForgeBuild& b, engine::Entity parent, std::uint16_t item, float size, float alpha) {
    const auto* def = b.db.def(item);
    return spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, centred_in_parent(size)},
                       atlas_cell(b.icons, def ? static_cast<int>(def->icon) : 0, alpha));
}

engine::Entity notice_bar(ForgeBuild& b, std::string value, Colour colour) {
    // Two nodes are needed: the outer one is a fixed 412 by 30 strip that only centres, and the
    // inner one carries the frame and grows with its text, so a short notice gets a short frame.
    // The outer node is the one returned.
    const engine::Entity bar = spawn_parts(b.commands, b.panel, std::tuple{ui::IgnorePicking{}, centred(absolute(24, 266, 412, 30))});
    ui::Node label;
    label.padding = {px(12), px(12), px(4), px(4)};
    const engine::Entity frame =
        spawn_parts(b.commands, bar, std::tuple{ui::IgnorePicking{}, label}, framed(b, art_role::kNoticeFrame));
    spawn_in(b.commands, frame, text(std::move(value), 14, colour, {}, {}, ui::TextShadow{}));
    return bar;
}

// The white tint leaves the picture's colours alone and only halves its opacity when not ready. At
// left 188 and 84 wide, the frame is centred on 230, the same axis as the captions at left 24 and
// 412 wide.
engine::Entity result_frame(ForgeBuild& b, bool ready) {
    ui::Node n = centred(absolute(188, 324, 84, 84));
    n.flex_shrink = 0;
    return spawn_parts(b.commands, b.panel, std::tuple{ui::IgnorePicking{}, n},
                       framed(b, ready ? art_role::kFilledSlot : art_role::kEmptySlot,
                              Colour::srgb(1, 1, 1, ready ? 1.0f : 0.5f)));
}

// The header and the content row are siblings under the parent, so the parent's own layout decides
// how they stack. The header pushes its children apart: the title sits at the start and a note, if
// given, at the far end.
engine::Entity section(ForgeBuild& b, engine::Entity parent, std::string_view title_key, std::optional<std::string> note) {
    ui::Node head;
    head.justify_content = ui::JustifyContent::SpaceBetween;
    head.align_items = ui::AlignItems::Centre;
    const engine::Entity header = spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, head});
    spawn_in(b.commands, header, text(b.t(title_key), 14, colour::kMuted, {}, {}, ui::TextShadow{}));
    if (note) spawn_in(b.commands, header, text(std::move(*note), 14, colour::kRed, {}, {}, ui::TextShadow{}));
    ui::Node content;
    content.column_gap = 10;
    content.align_items = ui::AlignItems::Centre;
    return spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, content});
}

std::vector<MaterialNeed> one_line_each(std::span<const MaterialNeed> lines) {
    std::vector<MaterialNeed> out;
    for (const MaterialNeed& line : lines) {
        // Only the need is added to a line already present. Both lines counted the same bag, so
        // `have` stays as the first line gave it; adding it too would turn 30 held into 60.
        auto same = std::ranges::find(out, line.item, &MaterialNeed::item);
        if (same == out.end()) {
            out.push_back(line);
            continue;
        }
        // The sum is made in 64 bits first. In 32 bits, the largest need plus 1 would wrap to 0
        // and look as if it were met.
        same->need = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{same->need} + line.need, 0xFFFFFFFFu));
    }
    return out;
}

// With `present`, the slot shows held over needed, green from equality up: 2/2 is green and 1/2
// red. Without it, the icon is faint and only the need is shown, in red whatever `have` says.
engine::Entity material_slot(ForgeBuild& b, engine::Entity parent, std::uint16_t item, bool present, std::uint32_t have,
                             std::uint32_t need, std::optional<std::string_view> label_key) {
    ui::Node n = centred(sized(56, 56));
    n.flex_shrink = 0;
    const engine::Entity slot = spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, n}, framed(b, art_role::kEmptySlot));
    item_icon(b, slot, item, 42, present ? 1.0f : 0.35f);
    ui::Node count;
    count.position = ui::Position::Absolute;
    count.left = count.right = px(0);  // across the slot, so the centred text sits mid-slot
    count.bottom = px(-3);
    const std::string shown = present ? std::to_string(have) + "/" + std::to_string(need) : std::to_string(need);
    const Colour c = present && have >= need ? colour::kGreen : colour::kRed;
    spawn_in(b.commands, slot, centred_text(shown, 13, c, count, {}, ui::TextShadow{{1.5f, 1.5f}, Colour::srgb(0, 0, 0, 0.75f)}));
    if (label_key) {
        ui::Node top;
        top.position = ui::Position::Absolute;
        top.left = top.right = px(0);
        top.top = px(-2);
        spawn_in(b.commands, slot, centred_text(b.t(*label_key), 11, colour::kLabel, top, {}, ui::TextShadow{}));
    }
    return slot;
}

// The button has no ForgeButton of its own. The caller must insert one on the returned entity,
// because press_buttons looks only at entities that carry both an Interaction and a ForgeButton.
engine::Entity text_button(ForgeBuild& b, engine::Entity parent, std::string label, float size) {
    ui::Node n = centred({});
    n.height = px(32);
    n.min_width = px(32);
    n.padding.left = n.padding.right = px(8);
    n.flex_shrink = 0;
    const engine::Entity button =
        spawn_parts(b.commands, parent, std::tuple{ui::Interaction::None, n}, framed(b, art_role::kButton));
    spawn_in(b.commands, button, text(std::move(label), size, colour::kLight, {}, {}, ui::TextShadow{}));
    return button;
}

// `enabled` changes nothing but the label's opacity. The Interaction is inserted either way, so a
// press on a dimmed button still reaches press_buttons, which has to make its own checks.
void action_button(ForgeBuild& b, engine::Entity button, std::string label, bool enabled, Colour colour) {
    ui::Node n = centred({});
    n.height = px(42);
    n.flex_grow = 1;
    auto [image, icon] = framed(b, art_role::kBigButton);
    b.commands.entity(button).insert(ui::Interaction::None, n, image, icon);
    spawn_in(b.commands, button, text(std::move(label), 19, colour.with_alpha(enabled ? 1.0f : 0.5f), {}, {}, ui::TextShadow{}));
}

void go_button(ForgeBuild& b, engine::Entity row, std::string label, bool enabled, Colour colour) {
    if (b.waiting) label += " \u2026";
    // The entity is spawned with its Go marker first and then filled in, since action_button only
    // adds to an entity that exists.
    action_button(b, spawn_parts(b.commands, row, std::tuple{ForgeButton{ForgeButton::Kind::Go}}), std::move(label),
                  enabled && !b.waiting, colour);
}

}  // namespace client::forge_ui
