// The game stand-in's land office: every housing action on plots in every state but the hammer's
// (buy free or listed land, pay and automate the land tax, list and call off a sale, choose a
// style, put materials in, set who helps), the town treasury the office shows, and the GM
// command "land" (the level, gold, a hammer and a cottage's materials, and the office opened)
// that gets a new player ready to buy and build.
#include <algorithm>
#include <map>

#include "game_parts.hpp"
#include "shared/env.hpp"
#include "shared/text.hpp"
#include "shared/housing_rules.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/housing.hpp"

namespace standins::game {

namespace {

using shared::housing::HousingAction;
using shared::housing::HousingNotice;
using shared::housing::Plot;

// Thirty days in seconds (30 × 86,400), to match the unix seconds in `paid_until`. Buying free
// land, paying tax and the prepay limit all count in this unit.
constexpr std::int64_t kMonth = 2'592'000;
// Caps `Treasury::recent` only; the gold total still includes sums whose lines have dropped off.
constexpr std::size_t kTreasuryLines = 8;

// The town treasury: what came in, newest last.
struct Treasury {
    std::int64_t gold = 25'000;
    std::vector<shared::housing::TreasuryEntry> recent;
};

std::int64_t now() { return static_cast<std::int64_t>(shared::unix_time()); }

// Adds one line per call, so erasing a single front entry is enough to hold the list at its cap.
// The front is the oldest because new lines go on the back.
void take_in(engine::World& w, std::int64_t gold, std::string reason, std::string who) {
    auto& t = w.resource_mut<Treasury>();
    t.gold += gold;
    t.recent.push_back({gold, std::move(reason), std::move(who), now()});
    if (t.recent.size() > kTreasuryLines) t.recent.erase(t.recent.begin());
}

// Entries are stored oldest first and copied through reverse iterators, so the client receives the
// newest first. `open` is true from the GM command and false when answering OpenOffice.
shared::housing::TreasuryState treasury_state(engine::World& w, bool open) {
    const auto& t = w.resource<Treasury>();
    return {open, t.gold, {t.recent.rbegin(), t.recent.rend()}};
}

// Wraps one HousingNotice alternative and replies with it. Returning void lets the handlers below
// refuse and leave in a single return statement.
void notice(Session& s, auto value) { s.reply(HousingNotice{value}); }

// Runs `act` on the plot with that number (changing it replicates it); false without one.
template <class F>
bool with_plot(engine::World& w, std::uint16_t number, F act) {
    for (auto [e, plot] : w.query<engine::Entity, Plot>()) {
        if (plot.read().index != number) continue;
        // `act` edits a copy, and set_if_neq writes it back only when it differs, so a refused
        // action leaves the plot component unchanged. A return inside `act` ends only `act`: the
        // result here is still true, meaning the plot was found, not that the action succeeded.
        Plot changed = plot.read();
        act(changed);
        plot.set_if_neq(std::move(changed));
        return true;
    }
    return false;
}

// Gives an empty string when the player entity is gone or has no name. An unowned plot still never
// matches it, because an empty optional does not equal any string.
std::string name_of(Session& s) {
    const auto* name = s.world.alive(s.player) ? s.world.get<shared::PlayerName>(s.player) : nullptr;
    return name ? name->name : std::string();
}

// What the handlers need for one action. Apart from `me` it holds references into the session and
// the world's resources, so it must not outlive the land_action call that builds it.
struct Ctx {
    Session& s;
    Player& p;
    std::string me;
    const shared::world::WorldMap& map;
    const shared::housing::HouseDb& houses;
    const shared::items::ItemDb& items;
    const shared::balance::HousingBalance& housing;
};

// Indexes the map by `plot.index` without a check of its own. land_action has already compared the
// number with the map's size, and with_plot passes on only the plot carrying that number.
std::uint32_t appraisal(const Ctx& c, const Plot& plot) {
    return shared::housing::plot_price(plot, c.map.plots[plot.index].size, c.houses, c.items, c.housing);
}

// Handles both free land and a listed plot. Every refusal comes before the first change to gold,
// so a failed purchase costs nothing. `seen` is the price the client was shown.
void buy(Ctx& c, Plot& plot, std::uint32_t seen) {
    const auto* level = c.s.world.get<shared::combat::Level>(c.s.player);
    if (!level || level->level < c.housing.min_level) return notice(c.s, HousingNotice::LowLevel{c.housing.min_level});
    if (plot.owner == c.me) return notice(c.s, HousingNotice::Taken{});
    if (plot.owner && !plot.listing) return notice(c.s, HousingNotice::Taken{});
    // A listing may name one buyer, compared without regard to ASCII case. Reading `plot.listing`
    // is valid here because an owned plot without a listing was turned away just above.
    if (plot.owner && plot.listing->buyer && shared::ascii_lower(*plot.listing->buyer) != shared::ascii_lower(c.me))
        return notice(c.s, HousingNotice::NotForYou{});
    const std::uint32_t price = plot.owner ? plot.listing->price : appraisal(c, plot);
    // The price may have moved since the client saw it, through a new listing or a changed
    // appraisal. Demanding an exact match means the player pays only the amount they agreed to.
    if (seen != price) return notice(c.s, HousingNotice::PriceChanged{});
    if (c.p.inventory.gold < price) return notice(c.s, HousingNotice::NoGold{});
    c.p.inventory.gold -= price;
    if (plot.owner) {
        const std::uint32_t tax = shared::housing::transfer_tax(price, appraisal(c, plot), c.housing);
        const std::string seller = *plot.owner;
        // The transfer tax comes out of the seller's share, not on top of the price: at a price of
        // 2,500 and a tax of 100 the buyer pays 2,500 and the seller gets 2,400. A tax above the
        // price yields 0 instead of wrapping the unsigned subtraction.
        const std::uint32_t paid = price > tax ? price - tax : 0;
        credit_mailbox(c.s.world, seller, paid);
        take_in(c.s.world, tax, "transfer_tax", c.me);
        // The money has already been credited by name, so a seller who is not in the world misses
        // only this notice.
        if (engine::Entity other = player_by_name(c.s.world, seller); c.s.world.alive(other))
            if (const auto* link = c.s.world.get<Player>(other))
                send(c.s.world, link->link, HousingNotice{HousingNotice::Sold{paid}});
    } else {
        take_in(c.s.world, price, "land_sale", c.me);
        // Only free land starts a fresh paid month. A plot bought from another player keeps its
        // `paid_until`, and its house and helpers setting as well.
        plot.paid_until = now() + kMonth;
    }
    plot.owner = c.me;
    plot.listing.reset();
    notice(c.s, HousingNotice::Bought{});
    c.s.reply(shared::items::InventorySnapshot{c.p.inventory});
}

void pay_tax(Ctx& c, Plot& plot, std::uint8_t months) {
    if (months == 0) return;
    // Months are added to the time already paid, or to now if the tax has lapsed, so overdue time
    // is not charged. With 10 days left and a prepay limit of 3 months, paying 2 reaches day 70
    // and passes, while paying 3 would reach day 100, beyond 90, and is refused.
    const std::int64_t from = std::max(plot.paid_until, now());
    if (from + static_cast<std::int64_t>(months) * kMonth > now() + c.housing.prepay_months * kMonth)
        return notice(c.s, HousingNotice::TooFarAhead{});
    // The product is kept in 64 bits for the comparison with the player's gold. Narrowing it
    // afterwards loses nothing, since it is then no larger than the gold held.
    const std::uint64_t cost = static_cast<std::uint64_t>(months) * shared::housing::monthly_tax(appraisal(c, plot), c.housing);
    if (c.p.inventory.gold < cost) return notice(c.s, HousingNotice::NoGold{});
    c.p.inventory.gold -= static_cast<std::uint32_t>(cost);
    plot.paid_until = from + static_cast<std::int64_t>(months) * kMonth;
    take_in(c.s.world, static_cast<std::int64_t>(cost), "land_tax", c.me);
    notice(c.s, HousingNotice::Paid{months, static_cast<std::uint32_t>(cost)});
    c.s.reply(shared::items::InventorySnapshot{c.p.inventory});
}

void list(Ctx& c, Plot& plot, const HousingAction::List& a) {
    if (a.price < 1 || a.price > shared::housing::kMaxPlotPrice) return notice(c.s, HousingNotice::BadPrice{});
    if (plot.paid_until <= now()) return notice(c.s, HousingNotice::Overdue{});
    // Replaces any earlier listing, so listing again is how an owner changes the price or the
    // named buyer.
    plot.listing = shared::housing::PlotListing{a.price, a.buyer, 0, now()};
    notice(c.s, HousingNotice::Listed{});
}

void choose(Ctx& c, Plot& plot, shared::housing::HouseStyle style) {
    // A style can be chosen only once; the hammer and deposits then work through its stages.
    if (plot.style) return notice(c.s, HousingNotice::Taken{});
    const auto& def = c.houses.style(style);
    if (std::find(def.sizes.begin(), def.sizes.end(), c.map.plots[plot.index].size) == def.sizes.end())
        return notice(c.s, HousingNotice::WrongSize{});
    // Crafting level L takes 25 (L - 1)^2 experience.
    const std::uint64_t need = def.level > 1 ? 25ull * (def.level - 1) * (def.level - 1) : 0;
    // A style of level 3 needs 25 × 2 × 2 = 100 experience. Levels 0 and 1 need none.
    if (profession_xp(c.s.world, c.s.client_id, shared::craft::Profession::Crafting) < need)
        return notice(c.s, HousingNotice::LowCrafting{def.level});
    plot.style = style;
    plot.stage = 0;
    plot.work = 0;
    // One zero per material of the first stage, in the same order, because deposit matches the two
    // lists by position.
    plot.delivered.assign(def.stages.front().materials.size(), 0);
}

void deposit(Ctx& c, Plot& plot) {
    const auto* stage = plot.current_stage(c.houses);
    if (!stage) return notice(c.s, HousingNotice::Taken{});
    // hammer_plot clears `delivered` when a stage finishes, so the list is padded with zeros to
    // the new stage's length before it is indexed.
    plot.delivered.resize(stage->materials.size(), 0);
    std::uint32_t put = 0;
    for (std::size_t i = 0; i < stage->materials.size(); ++i) {
        const auto& [spec, need] = stage->materials[i];
        // With 20 needed, 12 delivered and 5 in the bag, 8 are missing and 5 are taken, leaving 17
        // delivered. The comparison keeps an overfilled material from wrapping below zero.
        const std::uint32_t missing = need > plot.delivered[i] ? need - plot.delivered[i] : 0;
        const std::uint32_t n = std::min(missing, c.p.inventory.count_spec(c.items, spec));
        if (n == 0 || !c.p.inventory.take_spec(c.items, spec, n)) continue;
        plot.delivered[i] += n;
        put += n;
    }
    // Covers both a stage that already has everything and a bag with nothing suitable.
    if (put == 0) return notice(c.s, HousingNotice::Nothing{});
    notice(c.s, HousingNotice::Deposited{put});
    c.s.reply(shared::items::InventorySnapshot{c.p.inventory});
}

std::optional<std::uint16_t> plot_of(const HousingAction& a) {
    return std::visit(
        [](const auto& v) -> std::optional<std::uint16_t> {
            // Picks out the alternatives with a `plot` field at compile time, so a new action with
            // that field needs no change here.
            if constexpr (requires { v.plot; }) return v.plot;
            else return std::nullopt;
        },
        a.value);
}

}  // namespace

void land_action(Session& s, const HousingAction& action) {
    Player* p = s.player_state();
    if (!p) return;
    if (std::holds_alternative<HousingAction::OpenOffice>(action.value)) return s.reply(treasury_state(s.world, false));
    Ctx c{s, *p, name_of(s), s.world.resource<shared::world::WorldMap>(), s.world.resource<shared::housing::HouseDb>(),
          s.world.resource<shared::items::ItemDb>(), s.world.resource<shared::balance::Balance>().housing};
    const auto number = plot_of(action);
    if (!number || *number >= c.map.plots.size()) return notice(s, HousingNotice::Taken{});
    const bool found = with_plot(s.world, *number, [&](Plot& plot) {
        const bool mine = plot.owner == c.me;
        std::visit(
            [&](const auto& a) {
                using A = std::decay_t<decltype(a)>;
                // Order matters in this chain. Buy and Deposit stand before the `!mine` test
                // because players other than the owner may use them; every branch after that test
                // can rely on the sender owning the plot.
                if constexpr (std::is_same_v<A, HousingAction::Buy>) {
                    buy(c, plot, a.price);
                } else if constexpr (std::is_same_v<A, HousingAction::Deposit>) {
                    const bool helper = mine || (plot.owner && plot.helpers != shared::housing::Helpers::Owner);
                    if (!helper) return notice(s, HousingNotice::NotYours{});
                    deposit(c, plot);
                } else if constexpr (std::is_same_v<A, HousingAction::Work>) {
                    // game_housing.cpp hands the hammer to the building site's blows.
                } else if (!mine) {
                    notice(s, HousingNotice::NotYours{});
                } else if constexpr (std::is_same_v<A, HousingAction::List>) {
                    list(c, plot, a);
                } else if constexpr (std::is_same_v<A, HousingAction::CancelSale>) {
                    plot.listing.reset();
                    notice(s, HousingNotice::Cancelled{});
                } else if constexpr (std::is_same_v<A, HousingAction::PayTax>) {
                    pay_tax(c, plot, a.months);
                } else if constexpr (std::is_same_v<A, HousingAction::SetAutoTax>) {
                    plot.auto_tax = a.on;
                } else if constexpr (std::is_same_v<A, HousingAction::ChooseStyle>) {
                    choose(c, plot, a.style);
                } else if constexpr (std::is_same_v<A, HousingAction::SetHelpers>) {
                    plot.helpers = a.helpers;
                }
            },
            action.value);
    });
    // Reached when the number is within the map but no Plot entity carries it.
    if (!found) notice(s, HousingNotice::Taken{});
}

namespace {

// "land": what a new player needs to buy a small plot and build a cottage on it.
void gm(Session& s, const shared::chat::GmCommand& m) {
    // Any other command line is ignored without a reply. Level and gold are only ever raised, so
    // repeating the command does not set a richer player back.
    Player* p = s.player_state();
    if (!p || shared::trim(m.line) != "land") return;
    const auto& items = s.world.resource<shared::items::ItemDb>();
    const auto& housing = s.world.resource<shared::balance::Balance>().housing;
    if (auto level = s.world.get_mut<shared::combat::Level>(s.player); level && level->level < housing.min_level)
        level->level = housing.min_level;
    p->inventory.gold = std::max<std::uint32_t>(p->inventory.gold, 20'000);
    std::map<std::string, std::uint32_t> wanted{{"hammer", 1}};
    // Sums each material over all the cottage's stages, so one spec used in two stages becomes a
    // single total.
    for (const auto& stage : s.world.resource<shared::housing::HouseDb>().style(shared::housing::HouseStyle::Cottage).stages)
        for (const auto& [spec, n] : stage.materials) wanted[spec] += n;
    for (const auto& [spec, n] : wanted) {
        const auto item = items.resolve_first(spec);
        const std::uint32_t have = p->inventory.count_spec(items, spec);
        // Adds only the shortfall: with 30 wanted and 12 held, 18 are added. An item that finds no
        // room in the bag is passed over.
        if (item && have < n) (void)add_to_bag(p->inventory, {*item, n - have, 0, 0, 0}, items);
    }
    s.reply(shared::items::InventorySnapshot{p->inventory});
    s.reply(treasury_state(s.world, true));
}

}  // namespace

void add_land(engine::App& app) {
    // take_in and treasury_state both read this resource, so it has to exist before the first
    // action arrives. land_action is not registered here, because housing_action calls it.
    app.world().init_resource<Treasury>();
    answer(app, gm);
}

}  // namespace standins::game
