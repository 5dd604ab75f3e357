// The plot window: opened with E at a plot (or once by TOVEL_OPEN_PLOT), it shows the plot's
// price or owner, the lock for unpaid tax, the owner's style choice, the building stage with its
// materials, Deposit, the work bar and Hammer, and who may help build. Also the module's plugin.
#include <imgui.h>
#include <imgui_internal.h>

#include "client/common/play_end.hpp"
#include "client/panels/housing_systems.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "shared/env.hpp"
#include "shared/housing_rules.hpp"
#include "shared/craft.hpp"
#include "shared/items_rules.hpp"

namespace client::housing_ui {

namespace {

namespace gui = engine::imgui;
using shared::lang::Arg;
using shared::housing::HouseStyle;
using shared::housing::Helpers;

constexpr ImU32 kRed = IM_COL32(230, 120, 100, 255);
constexpr ImU32 kMuted = IM_COL32(170, 155, 130, 255);
constexpr ImU32 kLight = IM_COL32(235, 220, 190, 255);
// The position in this list is the numeric value of Helpers: helpers_row looks up the shown text
// by it and casts a clicked row back to the enum. A new choice needs its entry in enum order and a
// change to both fours in helpers_row.
constexpr std::string_view kHelperKeys[] = {"house.helpers.owner", "house.helpers.party", "house.helpers.guild",
                                            "house.helpers.everyone"};

// Names a material by the first item its spec resolves to. A spec that resolves to nothing is
// shown as written, so the row still has a name.
std::string item_text(const shared::items::ItemDb& items, const shared::lang::Lang& lang, std::string_view spec) {
    const auto item = items.resolve_first(spec);
    const auto* def = item ? items.def(*item) : nullptr;
    std::string name = def ? std::string(lang.get(shared::items::name_key(def->key))) : std::string(spec);
    // The colon is looked for in the spec, not in the item found, so such a spec gets the any-tier
    // wording even when it resolved to nothing.
    if (spec.find(':') != std::string_view::npos) return lang.format("house.plot.any_tier", {Arg("item", name)});
    return name;
}

// A click only fills action; draw_plot sends it once the window is drawn. A size outside the
// style's list is reported ahead of the level, so a row shows one reason at a time.
void style_choice(const Plot& plot, shared::world::PlotSize size, std::uint32_t crafting,
                  const shared::housing::HouseDb& houses, const shared::lang::Lang& lang, bool waiting,
                  std::optional<HousingAction>& action) {
    panel_kit::section_heading(lang.get("house.plot.choose"));
    for (HouseStyle style : {HouseStyle::Cottage, HouseStyle::WoodHouse, HouseStyle::ThaiHouse}) {
        const auto& def = houses.style(style);
        const bool fits = std::find(def.sizes.begin(), def.sizes.end(), size) != def.sizes.end();
        // Equal is enough: with def.level 10 on a fitting plot, crafting 10 passes, while 9
        // disables the button and turns the level text red.
        const bool skilled = crafting >= def.level;
        // The style's number becomes part of the widget id, so two styles with the same translated
        // name would still be separate buttons.
        ImGui::PushID(static_cast<int>(style));
        if (gui::button(style_name(lang, style), fits && skilled && !waiting))
            action = HousingAction{HousingAction::ChooseStyle{plot.index, style}};
        ImGui::SameLine();
        if (fits)
            gui::label(lang.format("house.style.need", {Arg("level", def.level)}), skilled ? kMuted : kRed, 13);
        else
            gui::label(lang.get("house.notice.wrong_size"), kRed, 13);
        ImGui::PopID();
    }
}

// Needs plot.style to be set, because the heading dereferences it; draw_plot gets here only after
// testing that.
void building(const Plot& plot, const shared::housing::StageDef& stage, const shared::housing::HouseDb& houses,
              const shared::items::ItemDb& items, const shared::items::Inventory& bag, const shared::lang::Lang& lang,
              bool waiting, std::optional<HousingAction>& action) {
    // Stages count from zero. The heading adds one but the language key takes the raw number, so
    // the first stage reads as 1 and uses house.stage.0.
    panel_kit::section_heading(lang.format("house.plot.building",
                                           {Arg("style", style_name(lang, *plot.style)), Arg("n", plot.stage + 1),
                                            Arg("stage", lang.get("house.stage." + std::to_string(plot.stage)))}));
    for (std::size_t i = 0; i < stage.materials.size(); ++i) {
        const auto& [spec, need] = stage.materials[i];
        // Deliveries are matched to the stage's materials by position. The list may be shorter
        // than the materials, and a missing entry counts as zero instead of being read past the
        // end.
        const std::uint32_t delivered = i < plot.delivered.size() ? plot.delivered[i] : 0;
        // Capped for display: 12 delivered of 10 needed shows 10, and the row turns muted.
        const std::uint32_t have = std::min(delivered, need);
        gui::label(lang.format("house.plot.material", {Arg("item", item_text(items, lang, spec)), Arg("have", have),
                                                       Arg("need", need), Arg("bag", bag.count_spec(items, spec))}),
                   have < need ? kLight : kMuted);
    }
    const bool complete = plot.stage_complete(houses);
    // Deposit is drawn only while materials are lacking, and Hammer below is enabled only once
    // they are complete, so the two are not usable together.
    if (!complete && gui::button(lang.get("house.plot.deposit"), !waiting)) action = HousingAction{HousingAction::Deposit{plot.index}};
    ImGui::Dummy(ImVec2(0, 4));
    // At least 1, so a stage without work does not divide by zero. 50 work of 200 fills a quarter,
    // and work beyond the need is held at a full bar.
    const float need = static_cast<float>(std::max<std::uint32_t>(stage.work, 1));
    // Taken before the bar is submitted, because ImGui then moves the cursor below it; the text is
    // centred from this corner.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A timber-brown fill with shadowed white text reads at any fill; the toolkit's yellow does not.
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, IM_COL32(150, 105, 50, 255));
    ImGui::ProgressBar(std::min(static_cast<float>(plot.work) / need, 1.0f), ImVec2(280, 0), "");
    ImGui::PopStyleColor();
    const std::string work = lang.format("house.plot.work", {Arg("work", plot.work), Arg("need", stage.work)});
    const ImVec2 size = gui::measure_text(work);
    // Read before another widget is submitted, since GetItemRectSize reports the last one and the
    // bar's height was left to ImGui. A text 100 wide starts (280 - 100) / 2 = 90 from the left
    // edge.
    const float bar_height = ImGui::GetItemRectSize().y;
    const ImVec2 text_at(at.x + (280 - size.x) / 2, at.y + (bar_height - size.y) / 2);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The shadow goes first, one pixel right and down; painted second it would cover the white
    // text.
    gui::paint_text(list, work, ImVec2(text_at.x + 1, text_at.y + 1), IM_COL32(0, 0, 0, 200));
    gui::paint_text(list, work, text_at, IM_COL32(255, 255, 255, 255));
    const auto hammer = items.index_of("hammer");
    // The index is tested before it is dereferenced, so an item table without a hammer counts as
    // the player having none.
    const bool has_hammer = hammer && bag.count_item(*hammer) > 0;
    if (!has_hammer) gui::label(lang.get("house.notice.need_hammer"), kRed, 13);
    if (gui::button(lang.get("house.plot.hammer"), has_hammer && complete)) action = HousingAction{HousingAction::Work{plot.index}};
}

// Builds a drop-down by hand from an invisible button, a painted frame and a popup. The caller
// shows it only to the plot's owner.
void helpers_row(const Plot& plot, const shared::lang::Lang& lang, std::optional<HousingAction>& action) {
    gui::label(lang.get("house.plot.helpers"));
    ImGui::SameLine();
    // The remainder keeps the lookup inside the four keys whatever number arrives: 5 would show
    // entry 1.
    const auto current = static_cast<std::size_t>(plot.helpers) % 4;
    // A drop-down: the current choice and the toolkit's arrow in one frame; the list opens below.
    const std::string_view shown = lang.get(kHelperKeys[current]);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 text = gui::measure_text(shown);
    const float arrow = ImGui::GetFontSize();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Three paddings: left of the text, between text and arrow, and right of the arrow. With
    // padding 4, text 60 and arrow 13 the frame is 85 wide.
    const ImVec2 size(style.FramePadding.x * 3 + text.x + arrow, std::max(text.y, arrow) + style.FramePadding.y * 2);
    // The button supplies the click and the hover state. It comes before the frame because
    // IsItemHovered asks about the last submitted item.
    if (ImGui::InvisibleButton("helpers_choice", size)) ImGui::OpenPopup("helpers");
    const ImVec2 max(at.x + size.x, at.y + size.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImGui::RenderFrame(at, max, ImGui::GetColorU32(ImGui::IsItemHovered() ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), true,
                       style.FrameRounding);
    gui::paint_text(list, shown, ImVec2(at.x + style.FramePadding.x, at.y + (size.y - text.y) / 2), ImGui::GetColorU32(ImGuiCol_Text));
    ImGui::RenderArrow(list, ImVec2(max.x - style.FramePadding.x - arrow, at.y + (size.y - arrow) / 2),
                       ImGui::GetColorU32(ImGuiCol_Text), ImGuiDir_Down);
    // Applies to the next window begun, which is the popup, and puts its top left corner at the
    // frame's bottom left.
    ImGui::SetNextWindowPos(ImVec2(at.x, max.y));
    if (ImGui::BeginPopup("helpers")) {
        for (std::size_t i = 0; i < 4; ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (gui::selectable(lang.get(kHelperKeys[i]), i == current)) {
                // Picking the current entry just closes the list, so no request goes out for a
                // setting that would not change.
                if (i != current) action = HousingAction{HousingAction::SetHelpers{plot.index, static_cast<Helpers>(i)}};
                ImGui::CloseCurrentPopup();
            }
            ImGui::PopID();
        }
        ImGui::EndPopup();
    }
}

}  // namespace

// Works out the open plot from the old value, the nearby plot and this run's input, then stores it
// for draw_plot. Leaving the plot, or coming near a different one, closes the window before the
// keys are considered.
void open_plot_window(engine::Local<bool> switched, engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys,
                      engine::OptRes<engine::InterfaceFocus> focus, engine::OptRes<housing_view::NearPlot> near_res,
                      engine::Res<npc::OpenShop> shop, engine::Res<npc::OpenService> service,
                      engine::Res<npc::OpenOffice> office, engine::OptRes<shared::world::WorldMap> map,
                      engine::ResMut<PlotWindow> window) {
    const std::optional<std::uint16_t> near = near_res ? near_res->plot : std::nullopt;
    std::optional<std::uint16_t> open = window.read().plot;
    if (open && near != open) open.reset();
    // The latch is set only on a match, so the variable is tried on each run until the player
    // stands at the named plot, and afterwards the window can be closed for good.
    if (!*switched && map && near && *near < map->plots.size()) {
        if (const auto wanted = shared::dev_env_var("TOVEL_OPEN_PLOT"); wanted && *wanted == map->plots[*near].key) {
            open = near;
            *switched = true;
        }
    }
    PlotKeys k;
    // E does nothing while a text field or a screen has the keys.
    k.e_pressed = keys && !(focus && focus->keyboard()) && keys->just_pressed(engine::KeyCode::KeyE);
    k.talk_changed = shop.is_changed() || service.is_changed();
    k.window_elsewhere = shop->shop || service->service || office->state != npc::OpenOffice::State::Closed;
    k.office_changed = office.is_changed();
    open = next_plot_window(open, near, k);
    // Written only when the value differs, so an idle run leaves the resource untouched.
    if (open != window.read().plot) window->plot = open;
}

// Draws from the current plot data and collects at most one action, which is sent after the window
// is finished. If something it needs is absent it draws nothing but keeps the window's plot
// number.
void draw_plot(engine::ResMut<PlotWindow> window, engine::Query<const Plot> plots, LocalNames names,
               engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::housing::HouseDb> houses,
               engine::Res<shared::items::ItemDb> items, engine::Res<shared::balance::Balance> balance,
               engine::OptRes<gather::LocalProfessions> professions, engine::Res<inventory::LocalInventory> inventory,
               engine::Res<shared::lang::Lang> lang, engine::OptRes<panel_kit::PanelArt> art,
               panel_io::Senders<HousingAction> senders, engine::ResMut<HousingPending> wait,
               engine::Res<engine::Time> time, panel_io::SfxWriter sfx) {
    const auto me = names.single();
    const auto number = window.read().plot;
    if (!me || !map || !number || !art || *number >= map->plots.size()) return;
    const Plot* plot = nullptr;
    for (const Plot& p : plots)
        if (p.index == *number) plot = &p;
    if (!plot) return;  // reappears when the plot arrives
    const std::string my_name = me->name;
    const auto& site = map->plots[*number];
    const std::int64_t now = whole_seconds(shared::unix_time());
    const bool mine = is_mine(*plot, my_name);
    // An unowned plot has no tax to be late with. The lock starts at the limit itself: with
    // lock_months 2, one month overdue is still open and two is locked.
    const std::int64_t overdue = plot->owner ? months_overdue(now, plot->paid_until) : 0;
    const bool locked = overdue >= balance->housing.lock_months;
    constexpr auto kCrafting = static_cast<std::size_t>(shared::craft::Profession::Crafting);
    // Without profession data the level is worked out from 0 xp.
    const std::uint32_t crafting = gather::level_of(professions ? professions->xp[kCrafting] : 0);
    std::optional<HousingAction> action;
    const std::string title =
        lang->format("house.detail.title", {Arg("plot", site.key), Arg("size", size_name(*lang, site.size))});
    const bool closed = panel_kit::panel_window(*art, title, panel_kit::PLOT, [&] {
        // An item without height that keeps the content at least 320 wide, even when the only text
        // is short.
        ImGui::Dummy(ImVec2(320, 0));
        if (!plot->owner) {
            const std::uint32_t price =
                shared::housing::plot_price(*plot, site.size, *houses, *items, balance->housing);
            gui::label(lang->format("house.plot.buy_at_office", {Arg("price", price)}));
            // Leaves the lambda only; the close button and the sending below still run.
            return;
        }
        gui::label(lang->format("house.detail.owner", {Arg("name", *plot->owner)}));
        if (locked) gui::label(lang->get("house.plot.locked"), kRed);
        if (!plot->style) {
            if (mine)
                panel_kit::inset_panel(*art, [&] { style_choice(*plot, site.size, crafting, *houses, *lang, wait.read().waiting(), action); });
            else
                gui::label(lang->get("house.detail.no_house"));
        } else if (const auto* stage = plot->current_stage(*houses)) {
            // Everyone at the plot gets the building panel, not just the owner, since others may
            // be allowed to help. A null current_stage with a style set means the house is
            // finished.
            panel_kit::inset_panel(*art, [&] { building(*plot, *stage, *houses, *items, inventory->inventory, *lang, wait.read().waiting(), action); });
            if (mine) helpers_row(*plot, *lang, action);
        } else {
            gui::label(lang->format("house.plot.done", {Arg("style", style_name(*lang, *plot->style))}), kLight);
        }
    });
    if (closed) window->plot.reset();
    if (action) send_action(senders, sfx, std::move(*action), wait, time->elapsed_secs());
}

// Registers the resources the systems take as plain Res, then the systems themselves. The bot is
// added too, but returns at once unless its variable is set.
void HousingUiPlugin::build(engine::App& app) const {
    app.init_resource<OfficeView>().init_resource<PlotWindow>();
    play_end::reset_on_end<PlotWindow>(app);  // the land office closes with npc::OpenOffice
    app.init_resource<npc::OpenShop>().init_resource<npc::OpenService>().init_resource<npc::OpenOffice>();
    app.add_message<loot::LogMessage>();
    pending::add<HousingWait, HousingNotice>(app);
    app.add_systems(engine::Schedule::Update, engine::systems(open_office, receive, bot));
    // Runs after NPC talk so that a shop, service or office opened in the same update is already
    // visible to the window logic.
    app.add_systems(engine::Schedule::Update, engine::systems(open_plot_window).after(npc::NpcTalk{}));
    app.add_systems(engine::Schedule::Gui, engine::systems(draw_office, draw_plot).run_if(gui::gui_context_exists));
}

}  // namespace client::housing_ui
