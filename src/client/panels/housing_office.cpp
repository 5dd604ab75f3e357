// The land office window: the treasury, the plot map coloured by state with clickable plots,
// the picked plot's details with the buy and owner controls, and the latest money in.
#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "client/common/counted_text.hpp"
#include "client/panels/housing_systems.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "shared/env.hpp"
#include "shared/housing_rules.hpp"
#include "shared/text.hpp"

namespace client::housing_ui {

namespace {

namespace gui = engine::imgui;
using shared::lang::Arg;

constexpr ImU32 kHeading = IM_COL32(245, 204, 115, 255);
constexpr ImU32 kTreasury = IM_COL32(235, 220, 190, 255);
constexpr ImU32 kMuted = IM_COL32(170, 155, 130, 255);
constexpr ImU32 kWarning = IM_COL32(230, 120, 100, 255);
// Indexed by the number of plot_shade's result, so the order here must follow that enum and a new
// shade needs a new entry.
constexpr ImU32 kShades[] = {IM_COL32(92, 140, 70, 255), IM_COL32(70, 110, 170, 255), IM_COL32(190, 150, 60, 255),
                             IM_COL32(95, 88, 80, 255)};
constexpr ImU32 kPicked = IM_COL32(255, 220, 120, 255);

ImU32 tone_colour(Tone tone) {
    switch (tone) {
        case Tone::Heading: return kHeading;
        case Tone::Muted: return kMuted;
        case Tone::Warning: return kWarning;
        case Tone::Plain: break;
    }
    return 0;
}

void show(const Line& line) {
    // Headings are split off because they alone pass a text size; the other tones differ only in
    // colour.
    if (line.tone == Tone::Heading)
        gui::label(line.text, kHeading, 18);
    else
        gui::label(line.text, tone_colour(line.tone));
}

// The plot map: one rounded cell per replicated plot, north up; a click picks the plot.
void plot_map(const std::vector<const Plot*>& sorted, const shared::world::WorldMap& map, std::string_view me,
              OfficeView& view, const shared::lang::Lang& lang) {
    panel_kit::section_heading(lang.get("house.office.plots"));
    const auto layout = map_layout(map.plots);
    // Without a layout only the heading is shown; the legend is left out as well.
    if (!layout) return;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Painting through the draw list does not move the layout cursor, so this blank item reserves
    // the map's area. Without it the legend would land on top of the cells.
    ImGui::Dummy(ImVec2(kMapWidth, layout->height));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float bottom = origin.y + layout->height;
    for (const Plot* plot : sorted) {
        // Plots come from the server and sites from the loaded map, so an index can lie past the
        // map's list; such a plot is not drawn and cannot be clicked.
        if (plot->index >= map.plots.size()) continue;
        const auto& site = map.plots[plot->index];
        const ScreenRect r = plot_on_map(*layout, site, origin.x, bottom);
        const ImVec2 min(r.left, r.top), max(r.right, r.bottom);
        list->AddRectFilled(min, max, kShades[static_cast<std::size_t>(plot_shade(*plot, me))], 2.0f);
        // The frame is drawn one pixel outside the cell on each side, so the state colour below
        // stays fully visible.
        if (view.selected == plot->index)
            list->AddRect(ImVec2(min.x - 1, min.y - 1), ImVec2(max.x + 1, max.y + 1), kPicked, 2.0f, 0, 2.0f);
        const ImVec2 size = gui::measure_text(site.key, 11);
        // Centres the site's key in the cell: for edges at 100 and 140 and a text 20 wide, (100 +
        // 140 - 20) / 2 = 110, which leaves 10 on either side.
        gui::paint_text(list, site.key, ImVec2((min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2),
                        IM_COL32(255, 255, 255, 255), 11);
        // The index makes each cell's id distinct, so that clicks on neighbouring plots are told
        // apart.
        const std::string id = "plot" + std::to_string(plot->index);
        if (gui::interact(min, max, id).clicked) {
            // Picking a plot also clears the half-filled sale and tax fields, so a price or buyer
            // typed for one plot cannot be sent for another. Clicking the plot already picked
            // clears them too.
            view.selected = plot->index;
            view.price_text.clear();
            view.buyer_text.clear();
            view.months = 1;
        }
    }
    ImGui::Dummy(ImVec2(0, 4));
    gui::label_wrapped(lang.get("house.office.legend"), kMapWidth, kMuted, 12);
}

// A label and a one-line field on one row, the label level with the field's text.
void labelled_field(std::string_view label, std::string_view id, std::string& text, const gui::TextFieldOptions& options) {
    const float top = ImGui::GetCursorPosY();
    // A field's text sits FramePadding.y below its frame's top, so the label is lowered by that
    // much. The cursor goes back to the row's top before the field is drawn, or the field would be
    // lowered as well.
    ImGui::SetCursorPosY(top + ImGui::GetStyle().FramePadding.y);
    gui::label(label);
    ImGui::SameLine();
    ImGui::SetCursorPosY(top);
    gui::text_field(id, text, options);
}

// The owner's controls; the action they ask for, if any.
std::optional<HousingAction> owner_controls(const Plot& plot, const DetailContext& c, OfficeView& view,
                                            const shared::balance::HousingBalance& housing,
                                            const shared::lang::Lang& lang) {
    std::optional<HousingAction> out;
    // The stored count is brought into 1 to kMaxTaxMonths before use, since the tax below is
    // worked out from it even on frames when the field is not touched.
    view.months = std::clamp<std::uint8_t>(view.months, 1, kMaxTaxMonths);
    int months = view.months;
    ImGui::SetNextItemWidth(60);
    // The toolkit's own font lacks the shaped face: the number is painted over the field.
    if (ImGui::DragInt("##months", &months, 0.1f, 1, kMaxTaxMonths, "", ImGuiSliderFlags_AlwaysClamp))
        view.months = static_cast<std::uint8_t>(std::clamp(months, 1, static_cast<int>(kMaxTaxMonths)));
    {
        const std::string number = std::to_string(view.months);
        // The rectangle is that of the last item submitted, the drag field, so nothing may be
        // drawn as an item between the two.
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax(), size = gui::measure_text(number);
        gui::paint_text(ImGui::GetWindowDrawList(), number,
                        ImVec2((min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2), ImGui::GetColorU32(ImGuiCol_Text));
    }
    ImGui::SameLine();
    // Worked out after the drag field, so the label, the purse test and the action all use the
    // month count now on show.
    const std::uint64_t gold = tax_for(view.months, c.monthly_tax);
    if (gui::button(lang.format(counted_text::counted(lang, "house.tax.pay", view.months),
                                {Arg("months", view.months), Arg("gold", gold)}),
                    c.purse >= gold && !c.waiting))
        out = HousingAction{HousingAction::PayTax{plot.index, view.months}};
    // The box flips a local copy and the plot itself is left alone. The tick follows the plot
    // again next frame, so the new state shows for good once the plot's own value changes.
    bool automatic = plot.auto_tax;
    if (ImGui::Checkbox("##auto_tax", &automatic)) out = HousingAction{HousingAction::SetAutoTax{plot.index, automatic}};
    ImGui::SameLine();
    gui::label(lang.get("house.tax.auto"));
    ImGui::Dummy(ImVec2(0, 6));
    // A plot is either being offered or already listed: the first case shows the form, the second
    // the current price and the cancel button.
    if (!plot.listing) {
        gui::TextFieldOptions price;
        price.width = 90;
        labelled_field(lang.get("house.sale.price"), "sale_price", view.price_text, price);
        gui::TextFieldOptions buyer;
        buyer.width = 110;
        labelled_field(lang.get("house.sale.buyer"), "sale_buyer", view.buyer_text, buyer);
        const auto asked = sale_price(view.price_text);
        if (asked) {
            // The preview needs a price that parsed, so while the field is empty or unreadable the
            // tax lines are hidden and the list button is disabled.
            const SalePreview preview = sale_preview(*asked, c.appraisal, housing);
            gui::label(lang.format("house.sale.tax", {Arg("tax", preview.tax), Arg("get", preview.get)}));
            if (preview.reserve) gui::label(lang.format("house.sale.reserve", {Arg("gold", *preview.reserve)}), kWarning);
        }
        if (gui::button(lang.get("house.sale.list"), asked.has_value()) && asked) {
            const std::string_view buyer_name = shared::trim(view.buyer_text);
            std::optional<std::string> named;
            // Only a name that is not blank after trimming is passed on; a field with nothing but
            // spaces lists the plot without a named buyer.
            if (!buyer_name.empty()) named = std::string(buyer_name);
            out = HousingAction{HousingAction::List{plot.index, *asked, named}};
        }
    } else {
        gui::label(lang.format("house.sale.listed", {Arg("price", plot.listing->price)}));
        if (plot.listing->buyer) gui::label(lang.format("house.sale.for", {Arg("name", *plot.listing->buyer)}));
        if (gui::button(lang.get("house.sale.cancel"))) out = HousingAction{HousingAction::CancelSale{plot.index}};
    }
    return out;
}

}  // namespace

// Draws the window from a copy of the view, collecting at most one action on the way. The changed
// view, the closing and the action are all applied after the drawing is done, so every part of one
// frame works from the same view.
void draw_office(engine::ResMut<npc::OpenOffice> office, engine::ResMut<OfficeView> view_res,
                 engine::Query<const Plot> plots,
                 engine::Query<const shared::PlayerName, const shared::combat::Level, engine::With<player::LocalPlayer>> me,
                 engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::housing::HouseDb> houses,
                 engine::Res<shared::items::ItemDb> items, engine::Res<shared::balance::Balance> balance,
                 engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::lang::Lang> lang,
                 engine::OptRes<panel_kit::PanelArt> art, panel_io::Senders<HousingAction> senders,
                 engine::ResMut<HousingPending> wait, engine::Res<engine::Time> time, panel_io::SfxWriter sfx) {
    const auto player = me.single();
    if (!player || office.read().state == npc::OpenOffice::State::Closed || !map || !art) return;
    const auto& [name, level] = *player;
    const std::string my_name = name.name;
    const std::uint32_t my_level = level.level;
    const std::int64_t now = whole_seconds(shared::unix_time());
    std::vector<const Plot*> sorted;
    for (const Plot& p : plots) sorted.push_back(&p);
    // Index order keeps the drawing order the same from frame to frame, whatever order the query
    // yields.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Plot* a, const Plot* b) { return a->index < b->index; });

    // Only what the player touches marks the view changed.
    OfficeView view = view_res.read();
    std::optional<HousingAction> action;
    const auto& housing = balance->housing;
    const bool closed = panel_kit::panel_window(*art, lang->get("house.office.title"), panel_kit::LAND_OFFICE, [&] {
        gui::label(lang->format("house.office.treasury", {Arg("gold", view.treasury.gold)}), kTreasury);
        gui::label(lang->format("house.office.purse", {Arg("gold", inventory->inventory.gold)}));
        ImGui::Dummy(ImVec2(0, 4));
        // Taken before the first group, because the row's width is measured from here to the right
        // edge of the second one.
        const float row_left = ImGui::GetCursorScreenPos().x;
        // The group makes the whole map panel count as one item, which lets SameLine put the
        // details beside it instead of beside its last line.
        ImGui::BeginGroup();
        panel_kit::inset_panel(*art, [&] { plot_map(sorted, *map, my_name, view, *lang); });
        ImGui::EndGroup();
        ImGui::SameLine();
        ImGui::BeginGroup();
        panel_kit::inset_panel(*art, [&] {
            // Holds the panel at least 300 wide, so it does not shrink to the short hint while no
            // plot is picked.
            ImGui::Dummy(ImVec2(300, 0));
            const Plot* picked = nullptr;
            // The range test matters as much as the match, since the picked plot's index is used
            // on the map's list just below.
            for (const Plot* p : sorted)
                if (view.selected == p->index && p->index < map->plots.size()) picked = p;
            if (!picked) {
                gui::label(lang->get("house.office.pick"));
                // Leaves only this inner panel; the group is still closed and the treasury lines,
                // the write-back and the closing still run.
                return;
            }
            DetailContext c;
            c.site = &map->plots[picked->index];
            c.me = my_name;
            c.level = my_level;
            c.purse = inventory->inventory.gold;
            c.now = now;
            c.appraisal = shared::housing::plot_price(*picked, c.site->size, *houses, *items, housing);
            // The monthly tax is derived from the appraisal, so it has to come second.
            c.monthly_tax = shared::housing::monthly_tax(c.appraisal, housing);
            c.min_level = housing.min_level;
            c.waiting = wait.read().waiting();
            const Detail detail = office_detail(*picked, c, *lang);
            for (const Line& line : detail.lines) show(line);
            ImGui::Dummy(ImVec2(0, 6));
            for (const Line& line : detail.offer_lines) show(line);
            if (detail.offer == Offer::BuyFree || detail.offer == Offer::BuyListed) {
                // A purchase needs both the offer's own conditions and no earlier action still
                // waiting. The action carries the price shown on the button, so what is asked for
                // is what the player saw.
                if (gui::button(lang->format("house.buy", {Arg("price", detail.buy_price)}), detail.buy_enabled && !c.waiting))
                    action.emplace().value = HousingAction::Buy{picked->index, detail.buy_price};
            } else if (detail.offer == Offer::OwnerControls) {
                if (auto a = owner_controls(*picked, c, view, housing, *lang)) action = std::move(a);
            }
        });
        ImGui::EndGroup();
        // After EndGroup the last item is the whole details group. With the row starting at 40 and
        // that group ending at 700, the width is 660.
        const float row_width = ImGui::GetItemRectMax().x - row_left;
        // The first sale or tax brings the treasury's recent lines under an open window: their
        // header's room is kept from the start, so the window does not move when it comes.
        if (view.treasury.entries.empty()) {
            // Text height plus the frame padding above and below, the height of a framed header:
            // 14 with a padding of 3 gives 20.
            const float header = gui::measure_text(lang->get("house.office.recent")).y + ImGui::GetStyle().FramePadding.y * 2;
            ImGui::Dummy(ImVec2(row_width, header));
        } else if (gui::collapsing_header(lang->get("house.office.recent"), false, row_width)) {
            for (const auto& entry : view.treasury.entries)
                gui::label(lang->format("house.office.line", {Arg("gold", entry.gold),
                                                              Arg("reason", lang->get("house.reason." + entry.reason)),
                                                              Arg("who", entry.who)}),
                           kMuted);
        }
    });
    // This comparison decides whether edits survive the frame, so a field missing from
    // OfficeView's equality could lose its change here.
    if (view != view_res.read()) *view_res = std::move(view);
    if (closed) *office = npc::OpenOffice{};
    // Handing over wait lets the sending and the waiting test above share one state, which keeps
    // the buy and tax buttons disabled while it reports waiting.
    if (action) send_action(senders, sfx, std::move(*action), wait, time->elapsed_secs());
}

}  // namespace client::housing_ui
