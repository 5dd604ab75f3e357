// The server's housing answers: treasury states for the land office, the 28 notices as log lines
// with their sounds, the office request's opening message, and the housing bot's timed script.
#include <array>
#include <optional>
#include <type_traits>

#include "client/common/counted_text.hpp"
#include "client/panels/housing_systems.hpp"
#include "engine/log.hpp"
#include "shared/env.hpp"
#include "shared/housing_rules.hpp"
#include "shared/text.hpp"

namespace client::housing_ui {

namespace {

using shared::lang::Arg;
namespace hn = shared::housing;

// What the client needs to present one kind of notice; its values and texts come from the notice
// itself.
struct NoticeKind {
    std::string_view key;
    // Used by notice_debug for the log, not shown to the player.
    std::string_view name;
    // Chooses between the good and the bad colour of the log line.
    bool good;
    std::string_view sound;
};

// By the notice's wire index.
constexpr std::array<NoticeKind, 28> kNotices{{
    {"house.notice.bought", "Bought", true, "item.coins"},
    {"house.notice.sold", "Sold", true, "item.coins"},
    {"house.notice.listed", "Listed", true, "ui.click"},
    {"house.notice.cancelled", "Cancelled", true, "ui.click"},
    {"house.notice.paid", "Paid", true, "item.coins"},
    {"house.notice.deposited", "Deposited", true, "ui.click"},
    {"house.notice.stage_done", "StageDone", true, "craft.done"},
    {"house.notice.house_done", "HouseDone", true, "craft.done"},
    {"house.notice.stopped", "Stopped", false, "ui.error"},
    {"house.notice.too_far", "TooFar", false, "ui.error"},
    {"loot.no_gold", "NotEnoughGold", false, "ui.error"},
    {"house.notice.low_level", "LowLevel", false, "ui.error"},
    {"house.notice.low_crafting", "LowCrafting", false, "ui.error"},
    {"house.notice.price_changed", "PriceChanged", false, "ui.error"},
    {"house.notice.not_yours", "NotYours", false, "ui.error"},
    {"house.notice.not_for_you", "NotForYou", false, "ui.error"},
    {"house.notice.taken", "Taken", false, "ui.error"},
    {"house.notice.bad_price", "BadPrice", false, "ui.error"},
    {"house.notice.overdue", "Overdue", false, "ui.error"},
    {"house.notice.wrong_size", "WrongSize", false, "ui.error"},
    {"house.notice.nothing", "NothingToAdd", false, "ui.error"},
    {"house.notice.need_materials", "NeedMaterials", false, "ui.error"},
    {"house.notice.need_hammer", "NeedHammer", false, "ui.error"},
    {"house.notice.locked", "Locked", false, "ui.error"},
    {"house.notice.too_far_ahead", "TooFarAhead", false, "ui.error"},
    {"house.notice.guest", "Guest", false, "ui.error"},
    {"house.notice.tax_due", "TaxDue", false, "ui.error"},
    {"house.notice.seized", "Seized", false, "ui.error"},
}};
// Checks the count only. Two swapped rows would still compile and give each notice the other's
// text and sound, so a new variant alternative needs its row at the same position.
static_assert(std::variant_size_v<decltype(HousingNotice::value)> == kNotices.size());

// An index beyond the map gives an empty key instead of an invalid read.
std::string plot_key(const shared::world::WorldMap& map, std::uint16_t plot) {
    return plot < map.plots.size() ? map.plots[plot].key : std::string();
}

// The notice's fields as (name, value text) pairs, in wire order.
std::vector<std::pair<std::string_view, std::string>> fields(const HousingNotice& notice) {
    using Fields = std::vector<std::pair<std::string_view, std::string>>;
    // The order inside each list matters: notice_line overwrites the first entry of TaxDue and
    // Seized with the plot's key, so the plot must stay first there. Kinds without values fall
    // through to an empty list.
    return std::visit(
        [](const auto& v) -> Fields {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, HousingNotice::Sold>) return {{"gold", std::to_string(v.gold)}};
            else if constexpr (std::is_same_v<V, HousingNotice::Paid>)
                return {{"months", std::to_string(v.months)}, {"gold", std::to_string(v.gold)}};
            else if constexpr (std::is_same_v<V, HousingNotice::Deposited>) return {{"items", std::to_string(v.items)}};
            else if constexpr (std::is_same_v<V, HousingNotice::StageDone>) return {{"stage", std::to_string(v.stage)}};
            else if constexpr (std::is_same_v<V, HousingNotice::LowLevel> || std::is_same_v<V, HousingNotice::LowCrafting>)
                return {{"level", std::to_string(v.level)}};
            else if constexpr (std::is_same_v<V, HousingNotice::TaxDue>)
                return {{"plot", std::to_string(v.plot)}, {"months", std::to_string(v.months)}};
            else if constexpr (std::is_same_v<V, HousingNotice::Seized>) return {{"plot", std::to_string(v.plot)}};
            else return {};
        },
        notice.value);
}

// The count whose number the notice's text reads ("1 month", "2 months"), for notices with one.
std::optional<long long> counted_by(const HousingNotice& notice) {
    // Paid with 3 months and 50 gold gives 3, the months, because only that number changes the
    // wording. Sold gives nothing although it carries gold, and so keeps its plain key.
    return std::visit(
        [](const auto& v) -> std::optional<long long> {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, HousingNotice::Paid> || std::is_same_v<V, HousingNotice::TaxDue>) return v.months;
            else if constexpr (std::is_same_v<V, HousingNotice::Deposited>) return v.items;
            else if constexpr (std::is_same_v<V, HousingNotice::StageDone>) return v.stage;
            else return std::nullopt;
        },
        notice.value);
}

// Fills out only on success; with no single name it returns false and leaves out as it was.
bool exactly_one_name(LocalNames& names, std::string& out) {
    auto one = names.single();
    if (!one) return false;
    out = one->name;
    return true;
}

// Keeps a missing name apart from an empty one: None against Some("").
std::string debug_name(const std::optional<std::string>& name) {
    return name ? "Some(\"" + *name + "\")" : std::string("None");
}

// Two missing materials print as [("plank", 4), ("nail", 20)], and an empty list as [].
std::string debug_materials(const std::vector<shared::ItemAmount>& missing) {
    std::string out = "[";
    for (std::size_t i = 0; i < missing.size(); ++i)
        out += std::string(i ? ", " : "") + "(\"" + missing[i].first + "\", " + std::to_string(missing[i].second) + ")";
    return out + "]";
}

// For sends whose result the caller does not need. The bot has already asked can_send by then, and
// it sends its chat command directly because its first step depends on the result.
template <class M>
void queue(panel_io::Senders<M>& senders, M m) {
    (void)panel_io::send(senders, std::move(m));
}

}  // namespace

// Builds the player's line in three steps: raw fields as arguments, then corrections for
// particular kinds, then the text. TaxDue for plot 2 with 1 month ends up with the key of
// plots[2], months 1 and the wording for a count of one.
NoticeLine notice_line(const HousingNotice& notice, const shared::world::WorldMap& map, const shared::lang::Lang& lang) {
    const NoticeKind& kind = kNotices[notice.value.index()];
    std::vector<Arg> args;
    for (auto& [name, value] : fields(notice)) args.emplace_back(name, value);
    // The field holds the plot's index, which means nothing to a player, so the map's key replaces
    // it. Seized gets the same treatment below.
    if (const auto* due = std::get_if<HousingNotice::TaxDue>(&notice.value)) args[0] = Arg("plot", plot_key(map, due->plot));
    if (const auto* seized = std::get_if<HousingNotice::Seized>(&notice.value)) args[0] = Arg("plot", plot_key(map, seized->plot));
    // BadPrice carries no values of its own; the limit its text mentions comes from the client's
    // constant.
    if (std::holds_alternative<HousingNotice::BadPrice>(notice.value)) args.emplace_back("max", kMaxSalePrice);
    const auto count = counted_by(notice);
    // Kinds with a count let counted pick the key that fits the number; the others use the table's
    // key unchanged.
    const std::string key = count ? counted_text::counted(lang, kind.key, *count) : std::string(kind.key);
    std::string text = args.empty() ? std::string(lang.get(key)) : lang.format(key, std::span<const Arg>(args));
    return {std::move(text), kind.good, kind.sound};
}

// Gives "Paid { months: 2, gold: 40 }", or the bare name when there are no fields. Plots stay as
// indexes here, unlike in notice_line, so no map is needed.
std::string notice_debug(const HousingNotice& notice) {
    std::string out(kNotices[notice.value.index()].name);
    const auto f = fields(notice);
    if (f.empty()) return out;
    out += " {";
    for (std::size_t i = 0; i < f.size(); ++i) out += std::string(i ? ", " : " ") + std::string(f[i].first) + ": " + f[i].second;
    return out + " }";
}

// Reads kind:plot, and for a sale also price and buyer: "sell:A1:250:Bo" lists A1 at 250 for Bo.
// An unknown kind or a text without a colon gives nothing, and extra parts are ignored.
std::optional<BotScript> bot_script(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        // The last part has no colon after it and runs to the end of the text; the loop stops once
        // it is stored.
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 2) return std::nullopt;
    BotScript script;
    if (parts[0] == "buy") script.kind = BotScript::Kind::Buy;
    else if (parts[0] == "sell") script.kind = BotScript::Kind::Sell;
    else if (parts[0] == "house") script.kind = BotScript::Kind::House;
    else return std::nullopt;
    script.plot = std::string(parts[1]);
    if (script.kind == BotScript::Kind::Sell) {
        // A price that does not parse becomes 100, while an absent one leaves the script's default
        // in place.
        if (parts.size() > 2) script.price = shared::parse_u32(parts[2]).value_or(100);
        if (parts.size() > 3) script.buyer = std::string(parts[3]);
    }
    return script;
}

void open_office(engine::Res<npc::OpenOffice> office, panel_io::Senders<HousingAction> senders, panel_io::SfxWriter sfx) {
    // Every writer of the request marks it changed, so each opening asks once.
    if (!office.is_changed()) return;
    // Closing marks the resource changed as well, and must neither play the sound nor ask the
    // server.
    if (office->state == npc::OpenOffice::State::Closed) return;
    panel_io::play(sfx, "ui.window_open");
    queue(senders, HousingAction{HousingAction::OpenOffice{}});
}

// Handles treasury states before notices, and without needing the map, so the office view stays
// current while notices are still held back.
void receive(panel_io::Receivers<shared::housing::TreasuryState> treasury, panel_io::Receivers<HousingNotice> notices,
             engine::OptRes<shared::world::WorldMap> map, engine::Res<shared::lang::Lang> lang,
             engine::ResMut<OfficeView> view, engine::ResMut<npc::OpenOffice> office,
             engine::MessageWriter<loot::LogMessage> log, panel_io::SfxWriter sfx) {
    for (auto& state : panel_io::take(treasury)) {
        // An open state can arrive with the office closed here, as after the bot's command.
        // Writing office counts as a change, so open_office then asks once more; the test for
        // Closed keeps that answer from writing again and starting a loop.
        if (state.open && office.read().state == npc::OpenOffice::State::Closed)
            *office = npc::OpenOffice{npc::OpenOffice::State::Open, {}};
        // Each state replaces the one before, so the newest wins. The move comes last because
        // state.open is read above.
        view->treasury = std::move(state);
    }
    if (!map || !notices.single()) return;  // without the map they wait in the receiver
    for (const HousingNotice& notice : panel_io::take(notices)) {
        NoticeLine line = notice_line(notice, *map, *lang);
        engine::log::info("client::housing_ui", "housing: {}", notice_debug(notice));
        panel_io::play(sfx, line.sound);
        log.write({std::move(line.text), line.good ? panel_io::kGood : panel_io::kBad});
    }
}

// Plays the script by looking at the plot and sending the next request, rather than tracking
// replies. Step 0 opens the office, 1 makes the request, 2 waits for or continues the result, and
// 3 is finished.
void bot(engine::Local<BotMemory> memory, engine::Res<engine::Time> time, LocalNames names,
         engine::Query<const Plot> plots, engine::OptRes<shared::world::WorldMap> map,
         engine::Res<shared::housing::HouseDb> houses, engine::Res<shared::items::ItemDb> items,
         engine::Res<shared::balance::Balance> balance, engine::ResMut<OfficeView> view,
         panel_io::Senders<HousingAction> senders, panel_io::Senders<shared::chat::GmCommand> gm) {
    const auto text = shared::dev_env_var("TOVEL_BOT");
    if (!text) return;
    const auto script = bot_script(*text);
    if (!script) return;
    std::string me;
    // These may all be absent early on. Returning before the timer is touched means the bot simply
    // tries again on the next run.
    if (!exactly_one_name(names, me) || !panel_io::can_send(senders) || !map) return;
    std::optional<std::uint16_t> number;
    // Stops at the first plot with the wanted key; a key not on the map leaves the bot idle.
    for (std::size_t i = 0; i < map->plots.size() && !number; ++i)
        if (map->plots[i].key == script->plot) number = static_cast<std::uint16_t>(i);
    if (!number) return;
    const Plot* plot = nullptr;
    for (const Plot& p : plots)
        if (p.index == *number) plot = &p;
    if (!plot) return;

    BotMemory& m = *memory;
    m.timer -= time->delta_secs();
    if (m.timer > 0) return;
    // One second between looks by default, giving the server time to answer. Some branches below
    // set a longer pause, so this has to come before them.
    m.timer = 1.0f;
    const bool mine = is_mine(*plot, me);
    const std::string& key = script->plot;
    constexpr std::string_view kLog = "client::housing_ui";

    if (m.step == 0) {
        // The step advances only if the command was sent; otherwise it is tried again a second
        // later.
        if (panel_io::send(gm, shared::chat::GmCommand{"land"})) {
            engine::log::info(kLog, "house bot: opening the land office");
            m.step = 1;
        }
        return;
    }
    if (m.step >= 3) return;
    switch (script->kind) {
        case BotScript::Kind::Buy:
            // Waits until the plot is listed and belongs to someone else, then offers exactly the
            // listed price. Step 2 looks for the ownership change and does not repeat the offer.
            if (m.step == 1 && plot->listing && !mine) {
                engine::log::info(kLog, "house bot: buying {} from {} for {}", key, debug_name(plot->owner), plot->listing->price);
                queue(senders, HousingAction{HousingAction::Buy{*number, plot->listing->price}});
                m.step = 2;
            } else if (m.step == 2 && mine) {
                engine::log::info(kLog, "house bot: {} is mine now", key);
                m.step = 3;
            }
            break;
        case BotScript::Kind::Sell:
            // Lists the plot only while it is owned and not yet listed. In step 2, losing
            // ownership is taken as the sign of the sale.
            if (m.step == 1 && mine && !plot->listing) {
                engine::log::info(kLog, "house bot: listing {} for {} to {}", key, script->price, debug_name(script->buyer));
                queue(senders, HousingAction{HousingAction::List{*number, script->price, script->buyer}});
                m.step = 2;
            } else if (m.step == 2 && !mine) {
                // The treasury figure is the last one receive stored.
                engine::log::info(kLog, "house bot: {} sold, treasury {}", key, view.read().treasury.gold);
                m.step = 3;
            }
            break;
        case BotScript::Kind::House:
            if (m.step == 1) {
                // Already owning the plot skips the purchase. Otherwise the step stays at 1, so
                // the offer is repeated every two seconds, with a freshly computed price, until
                // ownership shows up.
                if (mine) {
                    m.step = 2;
                    break;
                }
                const std::uint32_t price =
                    shared::housing::plot_price(*plot, map->plots[*number].size, *houses, *items, balance->housing);
                engine::log::info(kLog, "house bot: buying {} for {} (treasury {})", key, price, view.read().treasury.gold);
                queue(senders, HousingAction{HousingAction::Buy{*number, price}});
                m.timer = 2.0f;
            } else if (!plot->style) {
                engine::log::info(kLog, "house bot: choosing a cottage");
                // From here on the step stays at 2 and the plot's own state picks the branch, so a
                // request without effect is repeated on a later look.
                queue(senders, HousingAction{HousingAction::ChooseStyle{*number, shared::housing::HouseStyle::Cottage}});
            } else if (plot->stage <= 4) {
                // Stages 0 to 4 are built in turn: deposits until the materials are complete, then
                // hammering until the server moves the stage on. At stage 5 the last branch ends
                // the script.
                if (plot->stage_complete(*houses)) {
                    engine::log::info(kLog, "house bot: hammering stage {} ({} work)", plot->stage + 1, plot->work);
                    queue(senders, HousingAction{HousingAction::Work{*number}});
                    m.timer = 3.0f;
                } else {
                    engine::log::info(kLog, "house bot: stage {} needs {}, putting in", plot->stage + 1,
                                      debug_materials(plot->missing_materials(*houses)));
                    queue(senders, HousingAction{HousingAction::Deposit{*number}});
                    m.timer = 2.0f;
                }
            } else {
                engine::log::info(kLog, "house bot: the cottage on {} is finished", key);
                // Leaves the office view on the finished plot with one month chosen.
                view->selected = *number;
                view->months = 1;
                m.step = 3;
            }
            break;
    }
}

}  // namespace client::housing_ui
