// The mall's rules and Update systems: history dates in UTC+7, the confirmation's texts and the
// bag-page rule, the notices, entering the world, the P key and the mall button, the server's
// mall messages and the mall bot; and the plugin.
#include "client/common/play_end.hpp"
#include "client/panels/mall.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/screen.hpp"

#include <array>
#include <cstdio>

#include "client/actors/loot.hpp"
#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/common/item_icons.hpp"
#include "client/common/item_text.hpp"
#include "client/common/panel_io.hpp"
#include "client/panels/mall_systems.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/log.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "shared/env.hpp"

namespace client::mall {

namespace {

using shared::lang::Arg;
using shared::mall::MallAction;
using shared::mall::MallNotice;
namespace ui = engine::ui;

constexpr std::int64_t kUtc7 = 25'200;
constexpr std::int64_t kDay = 86'400;

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's civil_from_days).
void civil(std::int64_t days, std::int64_t& y, unsigned& m, unsigned& d) {
    // Counting starts at 1 March of year 0, so the leap day is the last day of a counted year. Day
    // 0 becomes 719468: era 4, day 135080 of the era, year 369, day 306 of that year, which comes
    // out as 1970-01-01.
    days += 719468;
    // An era is 400 years, 146097 days. Division cuts towards zero, so a negative count is first
    // moved down to get the floor: -1 gives era -1, not 0, and doe stays within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    // The corrections take out the leap days of the 4, 100 and 400 year rules, so dividing by a
    // plain 365 gives a year of 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0. Five of them from there last 153 days, which gives the
    // month here and the day below without a table.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp 0 to 9 are March to December. 10 and 11 are January and February, which belong to the
    // next calendar year, hence the 1 added to y below.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

constexpr std::string_view kGemWord = "เพชร";  // the premium currency's Thai name, fixed in the bot's lines

}  // namespace

std::uint32_t bag_pages(std::size_t bag_slots) {
    // Rounds up, so a partly filled page counts: one slot more than a full page gives 2. No slots
    // give 0.
    return static_cast<std::uint32_t>((bag_slots + kPageSlots - 1) / kPageSlots);
}

std::string history_time(std::int64_t unix_seconds) {
    // Saturate instead of wrapping at the far ends of the range.
    const std::int64_t local = unix_seconds > INT64_MAX - kUtc7 ? INT64_MAX : unix_seconds + kUtc7;
    std::int64_t days = local / kDay, secs = local % kDay;
    // Before 1970 the remainder can be negative. Local second -1 becomes second 86399 of day -1,
    // which is 23:59 on 1969-12-31.
    if (secs < 0) secs += kDay, days -= 1;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civil(days, y, m, d);
    char buf[64];
    // Seconds are cut off, not rounded. Unix time 0 is 25,200 seconds into the local day and gives
    // 1970-01-01 07:00.
    std::snprintf(buf, sizeof buf, "%lld-%02u-%02u %02lld:%02lld", static_cast<long long>(y), m, d,
                  static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60));
    return buf;
}

std::string gem_delta(std::int64_t delta) {
    return (delta >= 0 ? "+" : "") + std::to_string(delta) + " \u25C6";
}

std::string item_name(const shared::items::ItemDb& db, const shared::lang::Lang& lang, std::string_view item_key) {
    if (!db.index_of(item_key)) return std::string(item_key);
    return std::string(lang.get(shared::items::name_key(item_key)));
}

std::string history_text(const shared::mall::MallHistoryEntry& entry, const shared::items::ItemDb& db,
                         const shared::lang::Lang& lang) {
    // Stays empty when the entry names no product or one the table does not have. The line is
    // still written, with nothing in the item's place.
    std::string item;
    if (entry.product)
        if (const auto* product = db.mall_product(*entry.product)) item = item_name(db, lang, product->item);
    // The kind is part of the text key, so a new kind needs its own mall.history text.
    return lang.format("mall.history." + entry.kind, {Arg("item", item)});
}

// Builds the question for a pending purchase or use. Nothing comes back when the product or the
// slot's item is not there, and a result without a request is a question that can be read but has
// nothing to send.
std::optional<Confirmation> confirmation(const Pending& pending, const ConfirmContext& c) {
    const auto& lang = *c.lang;
    const auto& db = *c.db;
    Confirmation out;
    if (const auto* buy = std::get_if<PendingBuy>(&pending)) {
        if (buy->product >= db.mall.size()) return std::nullopt;
        const auto& product = db.mall[buy->product];
        // The gems are capped before the cast so a huge balance cannot turn negative; a negative
        // left then means the price is too high. With 50 gems and a price of 80, left is -30: the
        // text shows 0, the shortage line is added and no request is made.
        const std::int64_t left = static_cast<std::int64_t>(std::min<std::uint64_t>(c.bag->gems, INT64_MAX)) -
                                  static_cast<std::int64_t>(product.price);
        out.text = lang.format("mall.confirm_buy", {Arg("item", item_name(db, lang, product.item)),
                                                    Arg("price", product.price), Arg("left", left > 0 ? left : 0)});
        if (left < 0)
            out.extra.emplace_back(lang.get("mall.notice.not_enough"));
        else
            out.request = MallAction{MallAction::Buy{static_cast<std::uint16_t>(buy->product), new_nonce()}};
        out.yes = std::string(lang.get("mall.yes_buy"));
        return out;
    }
    const auto slot = std::get<PendingUse>(pending).slot;
    // receive can replace the bag while the question is up, so the slot is checked again on each
    // call.
    if (slot >= c.bag->slots.size() || !c.bag->slots[slot]) return std::nullopt;
    const auto& stack = *c.bag->slots[slot];
    const auto* def = db.def(stack.item);  // an item beyond the table shows as the unknown item
    out.text = lang.format("mall.confirm_use", {Arg("item", inventory_ui::item_label(lang, db, {stack.item, 1, 0, 0, 0})),
                                                Arg("name", c.player)});
    const std::uint32_t pages = bag_pages(c.bag_slots);
    // Only a bag page below the page limit gets a request here. Another item, or one without a
    // definition, keeps the question but leaves nothing to send.
    if (def && std::holds_alternative<shared::items::BagPage>(def->kind)) {
        if (pages >= kMaxPages) {
            out.extra.push_back(lang.format("mall.notice.at_limit", {Arg("max", kMaxPages)}));
        } else {
            out.extra.push_back(lang.format("mall.confirm_use_page", {Arg("from", pages), Arg("to", pages + 1)}));
            out.request = MallAction{MallAction::Use{slot}};
        }
    }
    out.yes = std::string(lang.get("mall.yes_use"));
    return out;
}

NoticeLine notice_line(const MallNotice& notice, const shared::items::ItemDb& db, const shared::lang::Lang& lang) {
    struct Kind {
        std::string_view key;
        bool good;
    };
    // The rows have to follow the order of the variant's alternatives, because index() picks the
    // row. The assert below compares only the count, so two swapped rows would compile and show
    // the wrong text and sound.
    static constexpr std::array<Kind, 9> kKinds{{{"mall.notice.bought", true},
                                                 {"mall.notice.bag_grew", true},
                                                 {"mall.notice.not_enough", false},
                                                 {"mall.notice.off_sale", false},
                                                 {"mall.notice.full", false},
                                                 {"mall.notice.at_limit", false},
                                                 {"mall.notice.guest", false},
                                                 {"mall.notice.locked", false},
                                                 {"mall.notice.failed", false}}};
    static_assert(std::variant_size_v<decltype(MallNotice::value)> == kKinds.size());
    const Kind& kind = kKinds[notice.value.index()];
    std::string text;
    if (const auto* bought = std::get_if<MallNotice::Bought>(&notice.value)) {
        std::string item;
        // The item is looked up first because item_name would put the bare key of an unknown item
        // into the sentence. Here the name is left empty instead.
        if (bought->product < db.mall.size() && db.index_of(db.mall[bought->product].item))
            item = item_name(db, lang, db.mall[bought->product].item);
        text = lang.format(kind.key, {Arg("item", item)});
    } else if (const auto* grew = std::get_if<MallNotice::BagGrew>(&notice.value)) {
        text = lang.format(kind.key, {Arg("pages", grew->pages)});
    } else if (std::holds_alternative<MallNotice::AtLimit>(notice.value)) {
        text = lang.format(kind.key, {Arg("max", kMaxPages)});
    } else {
        text = std::string(lang.get(kind.key));
    }
    return {std::move(text), kind.good, kind.good ? std::string_view("item.coins") : std::string_view("ui.error")};
}

// ---- systems ----------------------------------------------------------------------------------

// The atlas loads from its file on the asset server's thread, so its texture may not exist at
// start: tried again every frame until it does.
void register_icons(engine::World& world) {
    if (world.get_resource<PanelIcons>()) return;
    const auto* icons = world.get_resource<inventory::ItemIcons>();
    // A missing icons resource and a texture that is not ready both give null, and nothing is
    // stored until there is a real texture.
    if (void* texture = icons ? engine::gui_texture_id(world, icons->image) : nullptr) world.insert_resource(PanelIcons{texture});
}

void spawn_button(engine::OptRes<ui_paint::UiArt> art, engine::OptRes<engine::Assets<engine::Image>> images,
                  engine::Commands commands) {
    if (!art || !images) return;  // an app without the interface art has no buttons
    ui::Node n;
    n.position = ui::Position::Absolute;
    // The border has its width from the start and is merely transparent, so the button keeps its
    // size when refresh_button colours it.
    n.border = ui::Edges::all(ui::px(1));
    n.padding = ui::Edges::axes(ui::px(8), ui::px(0));
    n.direction = ui::Direction::Row;
    n.align_items = ui::AlignItems::Centre;
    const engine::Entity button =
        commands
            .spawn(MallButton{}, ui::Interaction::None, ui_kit::UiPanel{}, ui_kit::KeepClear{}, ui::RelativeCursorPosition{},
                   ui::BackgroundColour{ui::Colour::srgb(0, 0, 0, 0.55f)}, ui::BorderColour{ui::Colour::transparent()}, n)
            .id();
    ui_kit::IconNode icon = ui_kit::icon_node(*images, art->gem);
    icon.picture.tint = ui::Colour::srgb(1, 1, 1, 0.6f);
    // The picture ignores the pointer, so hovering or pressing it counts for the button, whose
    // Interaction toggle and refresh_button read.
    const engine::Entity child = commands.spawn(MallButtonIcon{}, ui::IgnorePicking{}, icon.node, icon.picture, icon.icon).id();
    commands.entity(button).add_child(child);
}

void open_on_enter(engine::Query<engine::Entity, engine::Added<player::LocalPlayer>> arrived, engine::ResMut<MallView> view,
                   panel_io::Senders<MallAction> senders) {
    // Added matches only when the local player has just appeared, so what follows happens once per
    // arrival. Open is sent even though the window may stay closed; toggle sends it again when the
    // window opens.
    if (arrived.count() == 0) return;
    (void)panel_io::send(senders, MallAction{MallAction::Open{}});
    const auto open = shared::dev_env_var("TOVEL_OPEN_MALL");
    if (!open) return;
    if (*open == "1") {
        view->open = true;
    } else if (*open == "history") {
        view->open = true;
        view->tab = Tab::History;
        (void)panel_io::send(senders, MallAction{MallAction::History{}});
    } else if (*open == "use") {
        // Points at the first mall slot; confirmation gives nothing when that slot is empty.
        view->confirm = PendingUse{0};
    } else if (*open == "bag") {
        view->open_bag = true;
    }
}

void receive(panel_io::Receivers<shared::mall::MallBag> bags, panel_io::Receivers<shared::mall::MallHistory> histories,
             panel_io::Receivers<MallNotice> notices, engine::Res<shared::items::ItemDb> db,
             engine::Res<shared::lang::Lang> lang, engine::ResMut<LocalMallBag> bag, engine::ResMut<MallView> view,
             panel_io::SfxWriter sfx, engine::MessageWriter<loot::LogMessage> log) {
    // A message replaces the whole bag, so of several in one frame the last one stands.
    for (auto& sent : panel_io::take(bags)) *bag = LocalMallBag{std::move(sent.slots), sent.cash, sent.locked};
    for (auto& sent : panel_io::take(histories)) view->history = std::move(sent.entries);
    for (const MallNotice& notice : panel_io::take(notices)) {
        NoticeLine line = notice_line(notice, *db, *lang);
        panel_io::play(sfx, line.sound);
        log.write({std::move(line.text), line.good ? panel_io::kGood : panel_io::kBad});
    }
}

void toggle(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<engine::InterfaceFocus> focus,
            engine::Query<const ui::Interaction, engine::With<MallButton>, engine::Changed<ui::Interaction>> buttons,
            engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players, engine::ResMut<MallView> view,
            panel_io::SfxWriter sfx, panel_io::Senders<MallAction> senders) {
    // The request is cleared before the early returns, so it lasts one run: with the mall already
    // open or no player in the world it is dropped, not kept for later.
    const bool requested = view.read().open_request;
    if (requested) view->open_request = false;
    // P does nothing while a text field or a screen has the keys.
    const bool key = keys && !(focus && focus->keyboard()) && keys->just_pressed(engine::KeyCode::KeyP);
    bool pressed = false;
    // The Changed filter passes a button only when its Interaction has changed, so holding it down
    // toggles once.
    for (const ui::Interaction& i : buttons) pressed = pressed || i == ui::Interaction::Pressed;
    // A request can open the mall but not close it, while the key and the button do both.
    if (!key && !pressed && !(requested && !view.read().open)) return;
    if (players.empty()) return;
    const bool was_open = view.read().open;
    // Covered by another window, P brings it to the front instead of closing it.
    if (key && !pressed && screen::window_key("###mall", was_open) == screen::KeyPress::Raise) return;
    view->open = !was_open;
    panel_io::play(sfx, was_open ? "ui.window_close" : "ui.window_open");
    if (was_open) return;
    (void)panel_io::send(senders, MallAction{MallAction::Open{}});
    // The history is asked for only when its tab is showing; otherwise the last one received stays
    // in the view.
    if (view.read().tab == Tab::History) (void)panel_io::send(senders, MallAction{MallAction::History{}});
}

void refresh_button(engine::Res<MallView> view, engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players,
                    engine::Query<const ui::Interaction, ui::Visibility, ui::BorderColour, engine::With<MallButton>> buttons,
                    engine::Query<ui::UiImage, engine::With<MallButtonIcon>> icons) {
    // single() gives nothing unless exactly one entity matches, which covers an app where
    // spawn_button made no button.
    auto button = buttons.single();
    auto icon = icons.single();
    if (!button || !icon) return;
    auto [interaction, visibility, border] = *button;
    visibility.set_if_neq(players.empty() ? ui::Visibility::Hidden : ui::Visibility::Inherited);
    const bool lit = view->open || interaction != ui::Interaction::None;
    ui::UiImage picture = icon->read();
    picture.tint = picture.tint.with_alpha(lit ? 1.0f : 0.6f);
    icon->set_if_neq(picture);
    border.set_if_neq(ui::BorderColour{view->open ? ui::Colour::srgb(0.78f, 0.62f, 0.34f, 0.7f) : ui::Colour::transparent()});
}

void bot(engine::Local<BotState> state, engine::Res<engine::Time> time, engine::Res<LocalMallBag> bag,
         engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
         engine::Query<engine::Entity, engine::With<player::LocalPlayer>> players, panel_io::Senders<MallAction> senders) {
    const auto mode = shared::dev_env_var("TOVEL_BOT");
    if (!mode || (*mode != "mall" && *mode != "mall:buy") || state->done || players.empty()) return;
    // The bot acts at most once in two seconds, which leaves the server time to answer before the
    // bag and the inventory are read again.
    state->timer += time->delta_secs();
    if (state->timer < 2.0f) return;
    state->timer = 0;
    constexpr std::string_view kLog = "client::mall";
    const auto page_item = db->index_of("mall_bag_page");
    std::optional<std::uint8_t> held;
    std::size_t filled = 0;
    for (std::size_t i = 0; i < bag->slots.size(); ++i) {
        if (!bag->slots[i]) continue;
        ++filled;
        // Keeps the first bag page found. The slot is held in 8 bits, so a page past slot 255 is
        // counted in filled but not used.
        if (!held && page_item && bag->slots[i]->item == *page_item && i <= 255) held = static_cast<std::uint8_t>(i);
    }
    const std::uint32_t pages = bag_pages(inventory->inventory.bag.size());
    engine::log::info(kLog, "mall bot: {} {}, {} bag pages, {} mall items", bag->gems, kGemWord, pages, filled);
    // mall:buy stops as soon as a page is held. Plain mall uses the page and goes round again,
    // buying the next, until the bag has more than 4 pages or the gems run out.
    if (*mode == "mall:buy" && held) {
        engine::log::info(kLog, "mall bot: holding a bag page, done");
        state->done = true;
    } else if (pages <= 4) {
        if (held) {
            engine::log::info(kLog, "mall bot: using the bag page in mall slot {}", static_cast<unsigned>(*held));
            (void)panel_io::send(senders, MallAction{MallAction::Use{*held}});
            return;
        }
        const auto offer = find_bag_entry(*db, page_item);
        // done stays false, so the bot looks again two seconds later.
        if (!offer) return;
        if (bag->gems >= offer->product->price) {
            engine::log::info(kLog, "mall bot: buying {} for {}", offer->product->key, offer->product->price);
            (void)panel_io::send(senders, MallAction{MallAction::Buy{static_cast<std::uint16_t>(offer->position),
                                                                    new_nonce()}});
        } else {
            engine::log::info(kLog, "mall bot: not enough {} for {}, done", kGemWord, offer->product->key);
            state->done = true;
        }
    } else {
        engine::log::info(kLog, "mall bot: the bag is at its limit, done");
        state->done = true;
    }
}

void MallPlugin::build(engine::App& app) const {
    app.init_resource<LocalMallBag>().init_resource<MallView>().init_resource<TopUp>();
    // The window and its question close with the session; the tab and the history stay, as they
    // do while the window is closed. A top-up on its way is still taken.
    play_end::on_end(app, [](engine::World& world) {
        if (!world.get_resource<MallView>()) return;
        MallView& view = world.resource_mut<MallView>();
        // open_request is cleared as well, or one left over could open the mall in the next
        // session.
        view.open = view.open_bag = view.open_request = false;
        view.confirm.reset();
    });
    app.add_message<loot::LogMessage>();
    app.add_systems(engine::Schedule::PostStartup, engine::systems(register_icons, spawn_button));
    // The chain fixes the order: receive fills the bag before the bot reads it, and refresh_button
    // comes after toggle so the button shows this frame's state.
    app.add_systems(engine::Schedule::Update,
                    engine::systems(open_on_enter, receive, toggle, finish_topup, refresh_button, bot).chain());
    app.add_systems(engine::Schedule::Update, engine::systems(register_icons).run_if(engine::not_(engine::resource_exists<PanelIcons>)));
    app.add_systems(engine::Schedule::Gui, engine::systems(draw).run_if(engine::imgui::gui_context_exists));
}

}  // namespace client::mall
