// The forge window: rebuilt whole whenever the station, the forge, the bag, the professions or
// the balance change, the item icons arrive or the window crosses the wide threshold. Its frame,
// the job chooser, and the forge page with its tabs, laid slots and the empty, craft and
// no-recipe states; the enhance state is forge_enhance.cpp.
//
// Sections: frame · job chooser · forge page · craft states · the system.
#include <filesystem>

#include "client/crafting/forge_parts.hpp"
#include "client/ui_kit/screen.hpp"
#include "client/crafting/forge_systems.hpp"
#include "engine/log.hpp"
#include "shared/data_pack.hpp"

namespace client::forge_ui {

namespace {

using namespace craft_nodes;
using ui::Colour;
using ui::px;

// Size of the panel; its direct children are placed by absolute offsets in this 460 by 640 space.
// A 404 wide box at x 28 ends at 432 and so leaves 28 on both sides; changing the size means
// moving those offsets too.
constexpr float kPanelW = 460, kPanelH = 640;
constexpr float kWideWidth = 958.16f;  // logical width from which the forge sits right of the bag
// Applied as the panel's right margin in the wide layout. The panel is centred together with its
// margin, so it moves left by half of this, not by the whole.
constexpr float kWideMargin = 587.96f;

// Pictures placed this way ignore picking. A node that must react to a press is spawned directly
// with spawn_parts, which lets it carry a ForgeButton and an Interaction instead.
engine::Entity art_at(ForgeBuild& b, engine::Entity parent, std::size_t role, ui::Node node, std::optional<float> border = {},
                      Colour tint = {}) {
    return spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, std::move(node)}, picture(b.art.at(role), border, tint));
}

engine::Entity icon_tile(ForgeBuild& b, engine::Entity parent, int cell, float size, float alpha) {
    return spawn_parts(b.commands, parent, std::tuple{ui::IgnorePicking{}, sized(size, size)}, atlas_cell(b.icons, cell, alpha));
}

// ---- frame -----------------------------------------------------------------------------------------

engine::Entity build_frame(ForgeBuild& b, bool wide, std::string_view subtitle) {
    // The root fills the whole screen only to centre the panel, and ignores picking so that its
    // empty area does not take presses meant for what lies under it.
    ui::Node root = centred({});
    root.position = ui::Position::Absolute;
    root.width = ui::percent(100);
    root.height = ui::percent(100);
    const engine::Entity window = spawn_parts(b.commands, {}, std::tuple{ForgeWindow{}, ui::GlobalZIndex{6}, ui::IgnorePicking{}, root});
    ui::Node panel = sized(kPanelW, kPanelH);
    panel.margin.bottom = px(64);
    panel.margin.right = px(wide ? kWideMargin : 0);
    // Stored in the build state because the page and chooser builders parent their nodes to
    // b.panel; they can only run after this function.
    b.panel = spawn_parts(b.commands, window,
                          std::tuple{ui_kit::UiPanel{}, ui::RelativeCursorPosition{}, ui::Interaction::None,
                                     ui::WindowLayer{std::string(screen::windows::kForge)}, ui::BoxShadow{Colour::srgb(0, 0, 0, 0.6f), {0, 6}, 4, 12}, ui::UiTransform{0.77f}, panel},
                          picture(b.art.at(art_role::kFrame), 14.0f));
    // Each rebuild despawns the old panel and its observer with it, so the observer has to be
    // attached to the new one here.
    b.commands.entity(b.panel).observe(drop_to_lay);

    ui::Node header = absolute(20, 12, 420, 60);
    header.align_items = ui::AlignItems::Centre;
    header.padding.left = px(10);
    header.column_gap = 14;
    const engine::Entity head = art_at(b, b.panel, art_role::kHeader, header, 6.0f);
    const engine::Entity box = art_at(b, head, art_role::kInset, centred(sized(58, 48)), 8.0f);
    icon_tile(b, box, 35, 40, 1);
    ui::Node column;
    column.direction = ui::Direction::Column;
    const engine::Entity titles = spawn_parts(b.commands, head, std::tuple{ui::IgnorePicking{}, column});
    // Line heights a little under the font's own, so both lines fit the 60 px header.
    auto title = text(b.t("craft.title"), 28, colour::kTitle, {}, b.font, ui::TextShadow{{2, 2}, Colour::srgb(0, 0, 0, 1)});
    // 32 for the title and 18 for the subtitle make 50 px, which leaves 10 of the header's 60.
    std::get<ui::TextFont>(title).line_height = 32;
    spawn_in(b.commands, titles, std::move(title));
    auto sub = text(b.t(subtitle), 14, colour::kMuted, {}, b.font, ui::TextShadow{});
    std::get<ui::TextFont>(sub).line_height = 18;
    spawn_in(b.commands, titles, std::move(sub));
    // A child of the panel, not of the header, whose art ignores picking. Its offsets are
    // therefore panel offsets: x 388 to 428 falls inside the header's 20 to 440.
    spawn_parts(b.commands, b.panel, std::tuple{ForgeButton{ForgeButton::Kind::Close}, ui::Interaction::None, absolute(388, 22, 40, 40)},
                picture(b.art.at(art_role::kClose)));
    // Set up by hand because art_at takes one border for all four sides, while the divider needs 6
    // on one pair of sides and 0 on the other.
    ui::UiImage divider;
    divider.sliced = true;
    divider.slice.border = {6, 6, 0, 0};
    spawn_parts(b.commands, b.panel,
                std::tuple{ui::IgnorePicking{}, absolute(12, 72, 436, 18), divider, ui_kit::IconImage{b.art.at(art_role::kDivider), true}});
    art_at(b, b.panel, art_role::kChain, absolute(-12, 62, 32, 112));
    art_at(b, b.panel, art_role::kCorner, absolute(-8, 628, 24, 32));
    art_at(b, b.panel, art_role::kCorner, absolute(444, 628, 24, 32));
    return window;
}

// ---- job chooser -----------------------------------------------------------------------------------

void build_chooser(ForgeBuild& b) {
    // The chooser shows while Forge::forging is false, whatever is laid. Pressing its active card
    // is meant for the OpenForge button; laying an item leads to the forge page as well.
    b.caption(b.panel, b.t("forge.greet"), 16, colour::kLight, absolute(24, 100, 412, 22));
    struct Card {
        const char* title;
        const char* desc;
        bool active;
    };
    // The last field decides both looks and behaviour: an inactive card is dimmed and also gets no
    // button.
    const Card cards[] = {{"forge.smelt", "forge.smelt_desc", true}, {"forge.socket", "forge.socket_desc", false}};
    for (std::size_t i = 0; i < 2; ++i) {
        const Card& c = cards[i];
        ui::Node n = absolute(28, i == 0 ? 140 : 262, 404, 108);
        n.align_items = ui::AlignItems::Centre;
        n.padding.left = n.padding.right = px(16);
        n.column_gap = 16;
        const engine::Entity card =
            spawn_parts(b.commands, b.panel, std::tuple{n}, picture(b.art.at(art_role::kInset), 8.0f, Colour::srgb(0.09f, 0.08f, 0.07f, c.active ? 1.0f : 0.5f)));
        // Only an active card receives a ForgeButton and an Interaction. The other ignores
        // picking, so pressing it does nothing.
        if (c.active)
            b.commands.entity(card).insert(ForgeButton{ForgeButton::Kind::OpenForge}, ui::Interaction::None);
        else
            b.commands.entity(card).insert(ui::IgnorePicking{});
        const engine::Entity slot = art_at(b, card, art_role::kEmptySlot, centred(sized(76, 76)));
        icon_tile(b, slot, 35, 60, c.active ? 1.0f : 0.45f);
        ui::Node column;
        column.direction = ui::Direction::Column;
        column.row_gap = 4;
        const engine::Entity words = spawn_parts(b.commands, card, std::tuple{ui::IgnorePicking{}, column});
        spawn_in(b.commands, words, text(b.t(c.title), 24, c.active ? colour::kGold : colour::kMuted, {}, b.font, ui::TextShadow{}));
        // Only the width is fixed: the text wraps and the column grows to its lines, so the card
        // centres all of it rather than the title alone.
        ui::Node desc;
        desc.width = px(270);
        spawn_in(b.commands, words, text(b.t(c.desc), 14, colour::kMuted, desc, b.font, ui::TextShadow{}));
    }
}

// ---- forge page ------------------------------------------------------------------------------------

struct Page {
    engine::Entity materials, go_row;
};

// Builds what the forge page's states share and returns the two containers they fill: the
// materials box and the row with the go button. The caller picks the state builder from the same
// plan, so exactly one of them fills these.
Page build_page_common(ForgeBuild& b, const ForgePlan& plan, const Forge& forge, const shared::items::Inventory& inv) {
    for (int i = 0; i < 2; ++i) {
        const bool active = i == 0;
        // The tabs are display only, without a ForgeButton. They stand at x 28 and 234, and the
        // second ends at 432, level with the boxes below.
        const engine::Entity tab = art_at(b, b.panel, active ? art_role::kActiveTab : art_role::kInactiveTab,
                                          centred(absolute(28 + 206.0f * static_cast<float>(i), 96, 198, 38)), 6.0f);
        const std::string label = active ? b.t("forge.smelt") : b.t("forge.socket") + " \u00b7 " + b.t("forge.soon");
        spawn_in(b.commands, tab, text(label, active ? 18 : 15, active ? colour::kGold : colour::kDim, {}, b.font, ui::TextShadow{}));
    }
    b.caption(b.panel, b.t("forge.laid"), 14, colour::kMuted, absolute(24, 142, 412, 20));
    const bool enhancing = std::holds_alternative<PlanEnhance>(plan);
    for (std::size_t i = 0; i < kMaxMaterials; ++i) {
        // A step of 86 is a 72 px slot and a 14 px gap. Four slots take 4 x 72 + 3 x 14 = 330, so
        // starting at 65 centres them in 460.
        ui::Node n = centred(absolute(65 + 86.0f * static_cast<float>(i), 164, 72, 72));
        // Unused positions get a plus sign. They fade to 0.35 when the plan is an enhancement,
        // because a tool or armour piece lies alone and nothing can be laid beside it.
        if (i >= forge.laid.size()) {
            const engine::Entity slot = spawn_parts(b.commands, b.panel, std::tuple{ui::IgnorePicking{}, n},
                                                    picture(b.art.at(art_role::kEmptySlot), std::nullopt,
                                                            Colour::srgb(1, 1, 1, enhancing ? 0.35f : 1.0f)));
            spawn_in(b.commands, slot, text("+", 26, colour::kDim, {}, b.font, ui::TextShadow{}));
            continue;
        }
        const LaidItem& l = forge.laid[i];
        // The button stores the position in `laid`, which holds only for the list as it is now.
        // Any change of the Forge resource rebuilds the window, which renews the positions.
        const engine::Entity slot =
            spawn_parts(b.commands, b.panel, std::tuple{ForgeButton{ForgeButton::Kind::Unlay, i}, ui::Interaction::None, n},
                        picture(b.art.at(art_role::kFilledSlot)));
        item_icon(b, slot, l.item, 56, 1);
        // A laid material names an item and no slot, so its label is the item's count in the
        // inventory at build time, not an amount set aside for the forge.
        if (l.source == LaidSource::Material) {
            b.corner_label(slot, std::to_string(inv.count_item(l.item)), 15, colour::kLight);
        } else {
            // The level is read from the slot as it is now, since a LaidItem does not store it.
            // The slot may be past the list's end or empty by then, so both are checked; level 0
            // gets no label, level 3 reads "+3".
            const shared::items::Slot* held = nullptr;
            if (l.source == LaidSource::Bag && l.slot < inv.bag.size()) held = &inv.bag[l.slot];
            if (l.source == LaidSource::Equipment && l.slot < inv.equipment.size()) held = &inv.equipment[l.slot];
            if (held && *held && (*held)->level > 0) b.corner_label(slot, "+" + std::to_string((*held)->level), 15, colour::kGold);
        }
    }
    b.caption(b.panel, b.t("forge.result"), 14, colour::kMuted, absolute(24, 304, 412, 20));
    // The box ends at 452 + 108 = 560 and the button row starts at 570, ending at 612 within the
    // panel's 640.
    ui::Node box = absolute(28, 452, 404, 108);
    box.direction = ui::Direction::Column;
    box.padding = {px(14), px(14), px(10), px(10)};
    box.row_gap = 6;
    const engine::Entity materials = art_at(b, b.panel, art_role::kInset, box, 8.0f, Colour::srgb(0.086f, 0.078f, 0.075f));
    ui::Node go = absolute(28, 570, 404, 42);
    go.align_items = ui::AlignItems::Centre;
    go.column_gap = 8;
    const engine::Entity go_row = spawn_parts(b.commands, b.panel, std::tuple{ui::IgnorePicking{}, go});
    return {materials, go_row};
}

// The width of 370 stays within the 376 that the materials box leaves after 14 px of padding on
// both sides.
void dim_note(ForgeBuild& b, engine::Entity parent, std::string_view key) {
    spawn_in(b.commands, parent, text(b.t(key), 14, colour::kDim, sized(370, 0), b.font, ui::TextShadow{}));
}

// State for PlanNothing on the forge page. The go button is still drawn, but disabled, so the row
// keeps its place in every state.
void build_empty(ForgeBuild& b, const Page& page) {
    b.caption(b.panel, b.t("forge.empty"), 15, colour::kDim, absolute(24, 242, 412, 21));
    b.caption(b.panel, "\u25bc", 18, colour::kLabel, absolute(24, 276, 412, 24));
    result_frame(b, false);
    b.caption(b.panel, b.t("forge.result"), 15, colour::kDim, absolute(24, 414, 412, 21));
    dim_note(b, section(b, page.materials, "forge.mats", std::nullopt), "forge.mats_empty");
    go_button(b, page.go_row, b.t("forge.go"), false, colour::kGold);
}

// Joins the names of laid materials in laid order, as in "A + B". Pieces from a slot are passed
// over, so the result is empty when no material is laid.
std::string laid_names(ForgeBuild& b, const Forge& forge) {
    std::string names;
    for (const LaidItem& l : forge.laid) {
        if (l.source != LaidSource::Material) continue;
        if (!names.empty()) names += " + ";
        names += b.item_name(l.item);
    }
    return names;
}

// State for a plan of matches whose list is empty: materials are laid, but no recipe takes them.
// It is kept apart from build_craft, which needs at least one match.
void build_no_recipe(ForgeBuild& b, const Page& page, const Forge& forge) {
    b.caption(b.panel, laid_names(b, forge), 15, colour::kLight, absolute(24, 242, 412, 21));
    notice_bar(b, b.t("forge.no_recipe"), colour::kMuted);
    result_frame(b, false);
    dim_note(b, section(b, page.materials, "forge.mats", std::nullopt), "forge.no_recipe_hint");
    go_button(b, page.go_row, b.t("forge.go"), false, colour::kGold);
}

// A count of 0 or 1 leaves the name bare; 3 appends "×3".
std::string with_count(std::string name, std::uint32_t count) {
    return count >= 2 ? name + " \u00d7" + std::to_string(count) : name;
}

// Requires a non-empty `matches`. With none, k - 1 below would wrap to a huge index and
// matches[sel] would read past the end; rebuild_window sends that case to build_no_recipe first.
void build_craft(ForgeBuild& b, const Page& page, const Forge& forge, const std::vector<shared::craft::RecipeMatch>& matches,
                 const shared::items::Inventory& inv, std::uint32_t level) {
    // At most four results fit the row. The list is ordered by fewest unfilled inputs, so the ones
    // cut off are those furthest from complete.
    const std::size_t k = std::min<std::size_t>(matches.size(), kMaxMaterials);
    // The pick may outlive the list it was made for, so it is clamped here without changing the
    // resource: a pick of 7 with three matches selects index 2.
    const std::size_t sel = std::min<std::uint64_t>(forge.pick, k - 1);
    const shared::craft::RecipeMatch& match = matches[sel];
    const shared::craft::Recipe& recipe = b.db.recipes[match.recipe];
    // An input without a value is one that no laid item fills.
    const auto unfilled = [](const shared::craft::RecipeMatch& m) {
        return static_cast<std::uint32_t>(std::ranges::count_if(m.inputs, [](const auto& in) { return !in; }));
    };
    const std::uint32_t missing = unfilled(match);
    const std::uint32_t max = shared::craft::max_crafts(inv, b.db, recipe);
    // Not the raw count: 0 becomes 1, 30 with a bag good for 12 becomes 12, and a bag that makes
    // none still gives 1. Needs, output and label below all use this number, so they agree.
    const std::uint32_t n = quantity(forge.count, max);

    b.caption(b.panel, laid_names(b, forge), 15, colour::kLight, absolute(24, 242, 412, 21));
    // The notice counts missing inputs, or else the items produced: 3 crafts of a recipe that
    // yields 2 show 6. The product is taken in 64 bits so it cannot wrap in 32.
    if (missing > 0)
        notice_bar(b, b.f("forge.missing_n", {{"count", missing}}), colour::kMuted);
    else
        notice_bar(b, b.f("forge.makes", {{"count", static_cast<std::uint64_t>(n) * recipe.output.second}}), colour::kGreen);

    // Centres k slots of 72 with gaps of 14: one slot starts at 194, four start at 65 and line up
    // with the laid slots above.
    const float x0 = (kPanelW - (72.0f * static_cast<float>(k) + 14.0f * static_cast<float>(k - 1))) / 2;
    for (std::size_t c = 0; c < k; ++c) {
        const shared::craft::Recipe& r = b.db.recipes[matches[c].recipe];
        const auto out = b.db.index_of(r.output.first);
        // An output the database lacks leaves a gap. Position and Choose index both come from c,
        // so the other slots keep matching the list.
        if (!out) continue;
        const engine::Entity slot = spawn_parts(
            b.commands, b.panel,
            std::tuple{ForgeButton{ForgeButton::Kind::Choose, c}, ui::Interaction::None,
                       centred(absolute(x0 + 86.0f * static_cast<float>(c), 330, 72, 72))},
            picture(b.art.at(c == sel ? art_role::kFilledSlot : art_role::kEmptySlot)));
        item_icon(b, slot, *out, 56, unfilled(matches[c]) == 0 ? 1.0f : 0.4f);
        if (r.output.second >= 2) b.corner_label(slot, std::to_string(r.output.second), 14, colour::kLight);
    }
    // Falls back to the recipe's raw output name when the database has no such item, so the
    // caption is never blank for that reason.
    const auto out = b.db.index_of(recipe.output.first);
    b.caption(b.panel, with_count(out ? b.item_name(*out) : recipe.output.first, recipe.output.second), 17, colour::kGold,
              absolute(24, 410, 412, 23));

    std::string status;
    Colour status_colour = colour::kMuted;
    // Too low a crafting level outranks the other messages. With two or more matches the line only
    // says there is a choice, as the notice bar above already tells whether inputs are missing.
    if (level < recipe.level) {
        status = b.f("craft.need_level", {{"level", recipe.level}});
        status_colour = colour::kRed;
    } else if (matches.size() < 2) {
        status = b.t(missing == 0 ? "forge.ready" : "forge.put_missing");
        status_colour = missing == 0 ? colour::kGreen : colour::kMuted;
    } else {
        status = b.t("forge.choices");
    }
    b.caption(b.panel, std::move(status), 13, status_colour, absolute(24, 430, 412, 19));

    std::string list;
    // The match's inputs run parallel to the recipe's; the smaller size bounds both loops in case
    // the lengths differ.
    const std::size_t inputs = std::min(recipe.inputs.size(), match.inputs.size());
    for (std::size_t j = 0; j < inputs; ++j) {
        if (match.inputs[j]) continue;
        // An unfilled input is named by the first item its spec resolves to. One that resolves to
        // nothing drops out of this list, though the notice bar still counts it.
        if (const auto first = b.db.resolve_first(recipe.inputs[j].first)) {
            if (!list.empty()) list += ", ";
            list += b.item_name(*first);
        }
    }
    const engine::Entity content = section(
        b, page.materials, "forge.mats", list.empty() ? std::nullopt : std::optional(b.f("forge.missing_list", {{"list", list}})));
    for (std::size_t j = 0; j < inputs; ++j) {
        const auto& [spec, per] = recipe.inputs[j];
        // What all n crafts need, for example 5 crafts at 3 each make 15. The product is clamped
        // before narrowing, so an oversized need reads as the u32 top instead of wrapping to a
        // small number.
        const std::uint64_t need64 = static_cast<std::uint64_t>(n) * per;
        const auto need = static_cast<std::uint32_t>(std::min<std::uint64_t>(need64, 0xFFFFFFFFu));
        // A filled input shows what the inventory holds for the whole spec, not just for the laid
        // item. An unfilled one shows a fixed 0, which is not a count of the bag.
        if (match.inputs[j])
            material_slot(b, content, *match.inputs[j], true, inv.count_spec(b.db, spec), need, std::nullopt);
        else if (const auto first = b.db.resolve_first(spec))
            material_slot(b, content, *first, false, 0, need, "forge.missing");
    }
    // Fuel is not a recipe input, so it gets its own slot after them, scaled by n. The dry branch
    // only lends its icon; the amount held comes from fuel_count.
    if (recipe.fuel > 0)
        if (const auto branch = b.db.index_of("dry_branch")) {
            const std::uint64_t fuel = static_cast<std::uint64_t>(n) * recipe.fuel;
            material_slot(b, content, *branch, true, inv.fuel_count(b.db),
                          static_cast<std::uint32_t>(std::min<std::uint64_t>(fuel, 0xFFFFFFFFu)), "forge.fuel");
        }

    // The amount buttons only carry their kind. A press changes Forge::count elsewhere, and that
    // change of the resource brings the window back here with the new number.
    auto amount_button = [&](std::string label, float size, ForgeButton::Kind kind) {
        b.commands.entity(text_button(b, page.go_row, std::move(label), size)).insert(ForgeButton{kind});
    };
    amount_button("\u2212", 20, ForgeButton::Kind::Fewer);
    const engine::Entity count_box = art_at(b, page.go_row, art_role::kCountBox, centred(sized(44, 32)), 6.0f);
    spawn_in(b.commands, count_box, text(std::to_string(n), 16, colour::kLight, {}, b.font, ui::TextShadow{}));
    amount_button("+", 20, ForgeButton::Kind::More);
    amount_button(b.t("forge.most"), 14, ForgeButton::Kind::Most);
    // Unfilled inputs are named before a short bag, because laying the right items comes first. A
    // level too low does not alter this label; it appears in the status line and disables the
    // button.
    const std::string go = missing > 0 ? b.t("forge.not_ready")
                           : max > 0   ? b.f("forge.go_n", {{"count", n}})
                                       : b.t("forge.short");
    // The last test catches a bag that makes none: max is 0 while n is still 1, and 0 >= 1 fails.
    // With max 12 and n 12 it passes.
    const bool enabled = missing == 0 && level >= recipe.level && std::min(max, kMostCrafts) >= n;
    go_button(b, page.go_row, go, enabled, colour::kGold);
}

// Returns a text key, which build_frame translates. Forging is tested first because the plan is
// PlanNothing on the chooser too, and a plan without matches shares the craft subtitle.
std::string_view subtitle_of(const Forge& forge, const ForgePlan& plan) {
    if (!forge.forging) return "forge.choose";
    if (std::holds_alternative<PlanNothing>(plan)) return "forge.smelt";
    if (std::holds_alternative<PlanEnhance>(plan)) return "forge.sub_enhance";
    return "forge.sub_craft";
}

// An empty result stands for the default font. Missing font resources give it silently, as they
// may not exist yet; only a file that fails to load is logged.
std::string medium_font(engine::OptResMut<engine::ui::FontFiles>& files, const engine::OptRes<engine::ui::UiFonts>& fonts) {
    if (!files || !fonts || !fonts->fonts) return {};
    const auto path = std::filesystem::path(shared::assets_dir()) / "fonts/Kanit-Medium.ttf";
    auto family = ui::font_from_path(*fonts->fonts, *files, path);
    if (family) return *family;
    engine::log::warn("client::forge_ui", "{}; the forge's texts use the default font", family.error());
    return {};
}

}  // namespace

// ---- the system ------------------------------------------------------------------------------------

void rebuild_window(engine::Local<bool> wide, engine::Res<craft_ui::OpenStation> open, engine::Res<Forge> forge,
                    engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
                    engine::Res<shared::balance::Balance> balance, engine::OptRes<shared::lang::Lang> lang,
                    engine::OptRes<inventory::ItemIcons> icons, engine::Res<ui_paint::UiArt> art,
                    engine::OptResMut<engine::ui::FontFiles> font_files, engine::OptRes<engine::ui::UiFonts> fonts,
                    engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>> windows,
                    engine::OptRes<engine::ui::UiScale> scale, engine::Res<gather::LocalProfessions> professions,
                    engine::Query<engine::Entity, engine::With<ForgeWindow>> existing, engine::Res<ForgePending> wait,
                    craft_nodes::SfxWriter sfx, engine::Commands commands) {
    const engine::Window* window = windows.single();
    // A missing or zero scale counts as 1, which keeps the division below valid. A logical width
    // of 1200 at scale 1.25 gives 960 and is wide; at 1.5 it gives 800 and is not.
    const float ui_scale = scale && scale->scale > 0 ? scale->scale : 1.0f;
    const bool now_wide = window && window->logical_size().x / ui_scale >= kWideWidth;
    const bool icons_came = icons && icons.is_added();
    const bool changed = open.is_changed() || forge.is_changed() || inventory.is_changed() || professions.is_changed() ||
                         balance.is_changed() || icons_came || wait.is_changed();
    // Runs every frame but mostly stops here. The remembered layout makes only a crossing of the
    // threshold count, so resizing within one layout does not rebuild.
    if (!changed && now_wide == *wide) return;
    *wide = now_wide;

    // Tells a first opening or a real closing from a rebuild, so the sounds do not play again each
    // time the contents change.
    bool existed = false;
    for (engine::Entity e : existing) {
        commands.entity(e).despawn();
        existed = true;
    }
    // Reached after the old window is despawned, so leaving the workbench closes the window simply
    // by not building a new one.
    if (!icons || !open->is_workbench()) {
        if (existed) play(sfx, "ui.window_close");
        return;
    }
    if (!existed) play(sfx, "ui.window_open");

    // Lives for this one build. The language pointer may be null, and the empty member before the
    // wait flag is the panel, which build_frame fills in.
    ForgeBuild b{commands, *art, *icons, *db, lang ? &*lang : nullptr, *balance, medium_font(font_files, fonts), {},
                 wait->waiting()};
    const shared::items::Inventory& inv = inventory->inventory;
    // Worked out afresh from the current inventory. On the chooser it is left at PlanNothing, so
    // laid items have no effect there.
    const ForgePlan plan = forge->forging ? forge_plan(forge->laid, inv, *db) : ForgePlan{PlanNothing{}};
    build_frame(b, now_wide, subtitle_of(*forge, plan));
    if (!forge->forging) return build_chooser(b);

    const Page page = build_page_common(b, plan, *forge, inv);
    if (std::holds_alternative<PlanNothing>(plan)) return build_empty(b, page);
    // The two containers are passed one by one because Page is private to this file.
    if (const auto* target = std::get_if<PlanEnhance>(&plan)) return build_enhance(b, page.materials, page.go_row, *target, *forge, inv);
    // std::get would throw for another alternative; the two returns above have ruled those out.
    const auto& matches = std::get<PlanMatches>(plan).matches;
    if (matches.empty()) return build_no_recipe(b, page, *forge);
    build_craft(b, page, *forge, matches, inv, craft_ui::crafting_level(*professions));
}

}  // namespace client::forge_ui
