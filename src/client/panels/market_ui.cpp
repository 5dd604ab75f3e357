/*
 * Runs the auction window, from asking the server for listings when an auctioneer is opened to
 * sending what the player clicks. In Update, browse_on_open runs before receive, which replaces
 * MarketView::state and turns notices into log lines. In the Gui pass, draw lets the two columns
 * edit a copy of MarketView and collect MarketActions, then stores the copy if it differs and
 * sends the actions. Wait links the two passes: while a List or Buy is outstanding, the buttons
 * for both are disabled.
 */
#include "client/panels/market_ui.hpp"

#include <array>

#include <imgui.h>

#include "client/actors/loot.hpp"
#include "client/actors/npc.hpp"
#include "client/common/counted_text.hpp"
#include "client/common/inventory.hpp"
#include "client/common/item_text.hpp"
#include "client/common/panel_io.hpp"
#include "client/common/pending.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "shared/market.hpp"
#include "shared/text.hpp"

namespace client::market_ui {

namespace {

namespace gui = engine::imgui;
using shared::lang::Arg;
using shared::market::MarketAction;
using shared::market::MarketNotice;

constexpr ImU32 kGold = IM_COL32(240, 200, 110, 255);
// Each column's width: half the window's 760 points less its margins and the gap between them.
constexpr float kColumn = (760.0f - 60.0f - 8.0f) / 2;

// A vertical line `height` tall where the cursor stands, for a row of labels.
void vertical_separator(float height) {
    // AddLine only paints and leaves the cursor where it was; the Dummy after it reserves the
    // room, so that the next SameLine continues beside the line.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 2), ImVec2(at.x, at.y + height - 2),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy(ImVec2(1, height));
}

// The first test guards the second: with no service open there is no kind to read.
bool auctioneer_open(const npc::OpenService& service) {
    return service.service && service.service->kind == shared::world::NpcKind::Auctioneer;
}

void browse_on_open(engine::Res<npc::OpenService> service, panel_io::Senders<MarketAction> senders,
                    panel_io::SfxWriter sfx) {
    // The change test makes this one request per opening instead of one per frame. Closing the
    // window changes the resource too, but then auctioneer_open fails.
    if (!service.is_changed() || !auctioneer_open(*service)) return;
    panel_io::play(sfx, "ui.window_open");
    (void)panel_io::send(senders, MarketAction{MarketAction::Browse{}});
}

void receive(panel_io::Receivers<shared::market::MarketState> states, panel_io::Receivers<MarketNotice> notices,
             engine::Res<shared::lang::Lang> lang, engine::ResMut<MarketView> view, panel_io::SfxWriter sfx,
             engine::MessageWriter<loot::LogMessage> log) {
    // Each state replaces the one before it whole, so of several arriving in one frame the last
    // one stays.
    for (auto& state : panel_io::take(states)) view->state = std::move(state);
    for (const MarketNotice& notice : panel_io::take(notices)) {
        NoticeLine line = notice_line(notice, *lang);
        panel_io::play(sfx, line.sound);
        log.write({std::move(line.text), line.good ? panel_io::kGood : panel_io::kBad});
    }
}

// List and Buy on their way; a notice or the market's state answers them.
struct MarketWait {};
using Wait = pending::Pending<MarketWait>;

// The listings for sale over the mailbox's room (its heading, the gold, one item and Collect),
// the two as tall as the column beside them.
constexpr float kListingsHeight = 190, kMailboxHeight = 98;

// After a scroll area: the room it did not fill, so the window keeps its size as rows come and go.
void keep_height(float max_height) {
    // Has to follow end_scroll_area directly, because it reads the size of the last item. An area
    // of at most 190 points that took 120 moves the cursor down by 70; a full one moves nothing.
    const float pad = max_height - ImGui::GetItemRectSize().y;
    if (pad > 0) ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);
}

// Used for the rows and for the search in for_sale, so a search matches the text the player sees.
std::string stack_label(const shared::lang::Lang& lang, const shared::items::ItemDb& db, const shared::items::ItemStack& s) {
    return inventory_ui::item_label(lang, db, s);
}

void left_column(MarketView& view, const shared::lang::Lang& lang, const shared::items::ItemDb& db, bool waiting,
                 std::vector<MarketAction>& actions) {
    panel_kit::section_heading(lang.get("market.for_sale"));
    gui::TextFieldOptions search;
    search.width = 220;
    search.hint = lang.get("market.search");
    // Edits view.search in place before the rows are filtered, so a typed letter takes effect in
    // the same frame.
    gui::text_field("market_search", view.search, search);
    gui::begin_scroll_area("listings", kListingsHeight, kColumn);
    // The rows are pointers into view.state.listings, which must not change while they are in use.
    const auto rows = for_sale(view.state, view.search, lang, db);
    for (const auto* listing : rows) {
        // The ID comes from the listing, not from its row, so a button keeps its identity when
        // rows above it come or go.
        ImGui::PushID(static_cast<int>(listing->id));
        gui::label(stack_label(lang, db, listing->item));
        ImGui::SameLine();
        gui::label(std::to_string(listing->price), kGold);
        ImGui::SameLine();
        gui::label_weak(listing->seller);
        ImGui::SameLine();
        if (gui::small_button(lang.get("market.buy"), !waiting)) actions.push_back(MarketAction{MarketAction::Buy{listing->id}});
        ImGui::PopID();
    }
    if (rows.empty()) gui::label(lang.get("market.nothing"));
    gui::end_scroll_area();
    keep_height(kListingsHeight);
    gui::separator(kColumn);
    // The mailbox fills in when something sells, under an open window: its room is kept from
    // the start (and scrolls when it holds more), so the window neither grows nor moves.
    gui::begin_scroll_area("mailbox", kMailboxHeight, kColumn);
    const auto& state = view.state;
    // Only the contents depend on there being something to collect; the area itself is drawn
    // either way, to hold its room.
    if (state.gold != 0 || !state.items.empty()) {
        panel_kit::section_heading(lang.get("market.mailbox"));
        if (state.gold != 0) gui::label(lang.format("inventory.gold", {Arg("amount", state.gold)}), kGold);
        for (const auto& item : state.items) gui::label(stack_label(lang, db, item));
        if (gui::button(lang.get("market.collect"))) actions.push_back(MarketAction{MarketAction::Collect{}});
    }
    gui::end_scroll_area();
    keep_height(kMailboxHeight);
}

void right_column(MarketView& view, const shared::items::Inventory& bag, const shared::lang::Lang& lang,
                  const shared::items::ItemDb& db, bool waiting, std::vector<MarketAction>& actions) {
    panel_kit::section_heading(lang.format("market.mine", {Arg("max", shared::market::kMaxListings)}));
    // Room for every listing a player may have: a new one takes a row kept for it, and nothing
    // below (the bag's List buttons) moves.
    const float rows_top = ImGui::GetCursorPosY();
    // The same list that for_sale filters, seen from the other side: here only the player's own
    // listings. Cancel does not look at waiting, so it stays usable while a List or Buy is
    // outstanding.
    for (const auto& listing : view.state.listings) {
        if (!listing.mine) continue;
        ImGui::PushID(static_cast<int>(listing.id));
        gui::label(stack_label(lang, db, listing.item));
        ImGui::SameLine();
        gui::label(std::to_string(listing.price), kGold);
        ImGui::SameLine();
        if (gui::small_button(lang.get("market.cancel"))) actions.push_back(MarketAction{MarketAction::Cancel{listing.id}});
        ImGui::PopID();
    }
    const float row = ImGui::GetTextLineHeightWithSpacing();
    const float kept = row * static_cast<float>(shared::market::kMaxListings);
    // With rows of 20 points and a maximum of 5, for example, 100 points are kept: two listings
    // use 40 and the cursor jumps over the other 60. Rows that already fill the room are left as
    // they are.
    if (ImGui::GetCursorPosY() - rows_top < kept) ImGui::SetCursorPosY(rows_top + kept);
    gui::separator(kColumn);
    panel_kit::section_heading(lang.get("market.sell_from"));
    gui::begin_scroll_area("bag", 150, kColumn);
    // A slot is sent as one byte, so the loop ends at index 255 and the cast below cannot wrap.
    for (std::size_t i = 0; i < bag.bag.size() && i <= 255; ++i) {
        if (!bag.bag[i]) continue;
        const auto slot = static_cast<std::uint8_t>(i);
        ImGui::PushID(static_cast<int>(i));
        // The texts and the small button sit level with the text inside the taller field.
        const float top = ImGui::GetCursorPosY(), level = top + ImGui::GetStyle().FramePadding.y;
        ImGui::SetCursorPosY(level);
        gui::label(stack_label(lang, db, *bag.bag[i]));
        ImGui::SameLine();
        ImGui::SetCursorPosY(top);
        // Fetched before the field is drawn, so a price typed for an item that has since left the
        // slot is gone before it can be shown or listed.
        PriceField& field = price_field(view, slot, *bag.bag[i]);
        gui::TextFieldOptions options;
        options.width = 56;
        options.hint = lang.get("market.price");
        gui::text_field("price" + std::to_string(i), field.text, options);
        const auto price = list_price(field.text);
        // List stands right after the field and the seller's share after it, so what is typed
        // never moves the button under the pointer.
        ImGui::SameLine();
        ImGui::SetCursorPosY(level);
        // price is tested again because the body dereferences it. Clearing the text does not touch
        // the parsed price, so the seller's share below is still drawn this frame.
        if (gui::small_button(lang.get("market.list"), price.has_value() && !waiting) && price) {
            actions.push_back(MarketAction{MarketAction::List{slot, *price}});
            field.text.clear();
        }
        if (price) {
            ImGui::SameLine();
            ImGui::SetCursorPosY(level);
            gui::label_weak(lang.format("market.you_get", {Arg("gold", shared::market::after_fee(*price))}));
        }
        ImGui::PopID();
    }
    gui::end_scroll_area();
    keep_height(150);
}

void draw(engine::ResMut<npc::OpenService> service, engine::ResMut<MarketView> view_res,
          engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
          engine::Res<shared::lang::Lang> lang, engine::OptRes<panel_kit::PanelArt> art,
          panel_io::Senders<MarketAction> senders, engine::ResMut<Wait> wait, engine::Res<engine::Time> time,
          panel_io::SfxWriter sfx) {
    if (!auctioneer_open(service.read()) || !art) return;
    // Read once, so both columns treat their buttons alike throughout the frame.
    const bool waiting = wait.read().waiting();
    // The columns work on a copy, and the resource is written only if the search, a price field or
    // another part of it came out different.
    MarketView view = view_res.read();
    std::vector<MarketAction> actions;
    const bool closed = panel_kit::panel_window(*art, lang->get("market.title"), panel_kit::MARKET, [&] {
        const std::string gold = lang->format("inventory.gold", {Arg("amount", inventory->inventory.gold)});
        gui::label(gold);
        ImGui::SameLine();
        vertical_separator(gui::measure_text(gold).y);
        ImGui::SameLine();
        gui::label(lang->format("market.tax", {Arg("percent", kFeePercent)}));
        ImGui::BeginGroup();
        // An empty item that gives the group its full width of 346 points even when its contents
        // are narrower, which keeps the right column in place.
        ImGui::Dummy(ImVec2(kColumn, 0));
        left_column(view, *lang, *db, waiting, actions);
        ImGui::EndGroup();
        // The gap of 8 points that kColumn already subtracts.
        ImGui::SameLine(0, 8);
        ImGui::BeginGroup();
        ImGui::Dummy(ImVec2(kColumn, 0));
        right_column(view, inventory->inventory, *lang, *db, waiting, actions);
        ImGui::EndGroup();
    });
    // The actions hold ids, slots and prices rather than pointers into view, so moving it away
    // here leaves them valid.
    if (view != view_res.read()) *view_res = std::move(view);
    // An empty OpenService makes auctioneer_open fail, which hides the window from the next frame
    // on. Actions clicked in this frame are still sent below.
    if (closed) {
        *service = npc::OpenService{};
        panel_io::play(sfx, "ui.window_close");
    }
    // Without a way to send, the frame's actions are dropped, not kept for later.
    if (!panel_io::can_send(senders)) return;
    for (MarketAction& action : actions) {
        const bool costs = std::holds_alternative<MarketAction::List>(action.value) ||
                           std::holds_alternative<MarketAction::Buy>(action.value);
        // A listing or a purchase waits for its answer; nothing else costs anything.
        const bool sent = costs ? pending::send(wait, senders, std::move(action), time->elapsed_secs())
                                : panel_io::send(senders, std::move(action));
        // The click is heard only for an action that really went out.
        if (sent) panel_io::play(sfx, "ui.click");
    }
}

}  // namespace

// The other players' listings whose label contains the search text, ignoring case, in the order of
// the state. The result points into state.listings and is valid only as long as that list is
// unchanged.
std::vector<const shared::market::Listing*> for_sale(const shared::market::MarketState& state, std::string_view search,
                                                     const shared::lang::Lang& lang, const shared::items::ItemDb& db) {
    const std::string key = shared::unicode_lower(search);
    std::vector<const shared::market::Listing*> out;
    for (const auto& listing : state.listings) {
        if (listing.mine) continue;
        // An empty search passes everything and skips building the labels.
        if (!key.empty() && shared::unicode_lower(stack_label(lang, db, listing.item)).find(key) == std::string::npos) continue;
        out.push_back(&listing);
    }
    return out;
}

// Blanks around the number are ignored and zero is refused: " 25 " gives 25, "0" gives none.
// Without a value the List button stays disabled and no share is shown.
std::optional<std::uint32_t> list_price(std::string_view text) {
    const auto price = shared::parse_u32(shared::trim(text));
    if (!price || *price < 1) return std::nullopt;
    return price;
}

// Ties the typed price to the item it was typed for. If "50" was typed for slot 3 and another item
// now lies there, the text is cleared and the new item remembered; on a slot's first use there is
// no earlier item, so the text is left alone.
PriceField& price_field(MarketView& view, std::uint8_t slot, const shared::items::ItemStack& item) {
    PriceField& field = view.prices[slot];
    if (field.item != item) {
        if (field.item) field.text.clear();  // the bag moved another item here
        field.item = item;
    }
    return field;
}

NoticeLine notice_line(const MarketNotice& notice, const shared::lang::Lang& lang) {
    struct Kind {
        std::string_view key;
        bool good;
    };
    // Entries stand in the order of the alternatives of MarketNotice::value, because index() picks
    // the entry: index 2 is Sold and gives "market.sold". The static_assert below compares only
    // the counts, so a reordering on either side must be repeated here by hand.
    static constexpr std::array<Kind, 12> kKinds{{{"market.listed", true},
                                                  {"market.bought", true},
                                                  {"market.sold", true},
                                                  {"market.cancelled", true},
                                                  {"market.collected", true},
                                                  {"market.too_many", false},
                                                  {"market.bad_price", false},
                                                  {"loot.no_gold", false},
                                                  {"market.gone", false},
                                                  {"loot.too_far", false},
                                                  {"loot.bag_full", false},
                                                  {"market.guest", false}}};
    static_assert(std::variant_size_v<decltype(MarketNotice::value)> == kKinds.size());
    const Kind& kind = kKinds[notice.value.index()];
    std::string text;
    // Only the kinds whose text has values to fill in are handled one by one; the others use their
    // text as it is.
    if (const auto* sold = std::get_if<MarketNotice::Sold>(&notice.value))
        text = lang.format(kind.key, {Arg("gold", sold->gold)});
    else if (const auto* got = std::get_if<MarketNotice::Collected>(&notice.value))
        text = lang.format(counted_text::counted(lang, kind.key, static_cast<long long>(got->items)),
                           {Arg("gold", got->gold), Arg("items", got->items)});
    else if (std::holds_alternative<MarketNotice::TooMany>(notice.value))
        text = lang.format(kind.key, {Arg("max", shared::market::kMaxListings)});
    else if (std::holds_alternative<MarketNotice::BadPrice>(notice.value))
        text = lang.format(kind.key, {Arg("max", shared::market::kMaxPrice)});
    else
        text = std::string(lang.get(kind.key));
    // Both sounds are string literals, so the view in the returned line stays valid.
    return {std::move(text), kind.good, kind.good ? std::string_view("item.coins") : std::string_view("ui.error")};
}

// Notices and market states are registered as the two answers that end a wait. The chain puts the
// browse request before the receiving of answers within a frame.
void MarketUiPlugin::build(engine::App& app) const {
    app.init_resource<MarketView>().init_resource<npc::OpenService>();
    app.add_message<loot::LogMessage>();
    pending::add<MarketWait, MarketNotice, shared::market::MarketState>(app);
    app.add_systems(engine::Schedule::Update, engine::systems(browse_on_open, receive).chain());
    // ImGui calls need a current context, so draw is skipped while there is none.
    app.add_systems(engine::Schedule::Gui, engine::systems(draw).run_if(gui::gui_context_exists));
}

}  // namespace client::market_ui
