// The game stand-in's player market: listings of its own player ("Wanderer") and of the clients,
// Browse, List from the bag, Buy, Cancel (the item goes to the seller's mailbox) and Collect, each
// answered with the market as that player sees it.
#include <map>

#include "game_parts.hpp"
#include "shared/market.hpp"
#include "shared/protocol/trade.hpp"

namespace standins::game {

namespace {

using shared::market::MarketAction;
using shared::market::MarketNotice;

// The offer holds the stack itself, not a slot number: listing moves the item out of the seller's
// bag, and buying or cancelling hands it on before the offer is erased.
struct Offer {
    std::int64_t id = 0;
    std::string seller;
    shared::items::ItemStack item;
    std::uint32_t price = 0;
};

// What waits for a player by name, connected or not: gold from sales or credit_mailbox, and items
// from cancelled listings. Collect empties it as far as the bag has room.
struct Mailbox {
    std::uint32_t gold = 0;
    std::vector<shared::items::ItemStack> items;
};

struct Market {
    std::vector<Offer> offers;
    std::map<std::string, Mailbox> mailboxes;
    // Counts up and is not wound back when an offer goes, so a client acting on an outdated list
    // gets Gone rather than someone else's newer offer.
    std::int64_t next_id = 1;
    bool stocked = false;
};

// The stand-in's own player has a few things on sale from the start.
void stock(engine::World& w, Market& m) {
    // Runs on every market action, but fills the market only once; wares that have sold do not
    // come back.
    if (m.stocked) return;
    m.stocked = true;
    const auto& db = w.resource<shared::items::ItemDb>();
    // Key, then count and price. The price is for the whole stack, as Buy charges it once: three
    // wolf pelts cost 40 together.
    const std::pair<std::string_view, std::pair<std::uint32_t, std::uint32_t>> wares[] = {
        {"wolf_pelt", {3, 40}}, {"potion_small", {2, 25}}, {"iron_sword", {1, 300}}, {"slime_jelly", {5, 12}}};
    for (const auto& [key, count_price] : wares)
        if (auto item = db.index_of(key))
            m.offers.push_back({m.next_id++, std::string(kCompanionName), {*item, count_price.first, 0, 0, 0}, count_price.second});
}

std::string name_of(Session& s) {
    const auto* name = s.world.get<shared::PlayerName>(s.player);
    return name ? name->name : std::string();
}

shared::market::MarketState state_for(Market& m, const std::string& me) {
    shared::market::MarketState out;
    for (const Offer& o : m.offers) out.listings.push_back({o.id, o.seller, o.item, o.price, o.seller == me});
    // Indexing creates an empty mailbox for a name that had none, so a first look shows zero gold
    // and no items.
    const Mailbox& box = m.mailboxes[me];
    out.gold = box.gold;
    out.items = box.items;
    return out;
}

void act(Session& s, const MarketAction& action) {
    Player* p = s.player_state();
    if (!p) return;
    Market& m = s.world.resource_mut<Market>();
    stock(s.world, m);
    const std::string me = name_of(s);
    const auto& db = s.world.resource<shared::items::ItemDb>();
    auto& bag = p->inventory.bag;
    bool bag_changed = false;
    auto find = [&](std::int64_t id) { return std::ranges::find_if(m.offers, [&](const Offer& o) { return o.id == id; }); };
    // A return inside the visitor leaves only the lambda, so a refused action still gets the fresh
    // market state sent after it.
    std::visit(
        [&](const auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, MarketAction::List>) {
                if (a.price < 1 || a.price > shared::market::kMaxPrice) return s.reply(MarketNotice{MarketNotice::BadPrice{}});
                if (std::ranges::count_if(m.offers, [&](const Offer& o) { return o.seller == me; }) >=
                    static_cast<std::ptrdiff_t>(shared::market::kMaxListings))
                    return s.reply(MarketNotice{MarketNotice::TooMany{}});
                // The range check must come before the slot is read, since the slot number comes
                // from the client.
                if (a.slot >= bag.size() || !bag[a.slot]) return s.reply(MarketNotice{MarketNotice::Gone{}});
                m.offers.push_back({m.next_id++, me, *std::exchange(bag[a.slot], std::nullopt), a.price});
                bag_changed = true;
                s.reply(MarketNotice{MarketNotice::Listed{}});
            } else if constexpr (std::is_same_v<A, MarketAction::Buy>) {
                auto it = find(a.listing);
                if (it == m.offers.end()) return s.reply(MarketNotice{MarketNotice::Gone{}});
                if (p->inventory.gold < it->price) return s.reply(MarketNotice{MarketNotice::NoGold{}});
                // Comes after the gold check because it already changes the bag. It is the last
                // step that can refuse, so payment below needs no undoing.
                if (!add_to_bag(p->inventory, it->item, db)) return s.reply(MarketNotice{MarketNotice::BagFull{}});
                p->inventory.gold -= it->price;
                // The buyer pays the full price, while the seller's mailbox gets what after_fee
                // leaves; the seller need not be connected.
                m.mailboxes[it->seller].gold += shared::market::after_fee(it->price);
                if (engine::Entity seller = player_by_name(s.world, it->seller); s.world.alive(seller) && it->seller != me)
                    if (const auto* sp = s.world.get<Player>(seller))
                        send(s.world, sp->link, MarketNotice{MarketNotice::Sold{shared::market::after_fee(it->price)}});
                // Erased last, because the seller and price are read through this iterator up to
                // here.
                m.offers.erase(it);
                bag_changed = true;
                s.reply(MarketNotice{MarketNotice::Bought{}});
            } else if constexpr (std::is_same_v<A, MarketAction::Cancel>) {
                auto it = find(a.listing);
                // Another player's offer gets the same answer as one that no longer exists.
                if (it == m.offers.end() || it->seller != me) return s.reply(MarketNotice{MarketNotice::Gone{}});
                // Goes to the mailbox rather than the bag, so cancelling works with a full bag and
                // needs no inventory snapshot.
                m.mailboxes[me].items.push_back(it->item);
                m.offers.erase(it);
                s.reply(MarketNotice{MarketNotice::Cancelled{}});
            } else if constexpr (std::is_same_v<A, MarketAction::Collect>) {
                Mailbox& box = m.mailboxes[me];
                const std::uint32_t gold = box.gold;
                // Added in 64 bits and capped: 4294967290 plus 10 gives 4294967295, where a 32-bit
                // sum would wrap round to 4.
                p->inventory.gold = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    static_cast<std::uint64_t>(p->inventory.gold) + gold, 0xFFFFFFFFu));
                box.gold = 0;
                std::uint32_t taken = 0;
                std::vector<shared::items::ItemStack> left;
                // One stack that does not fit does not end the loop, since a later one may still
                // join a stack in the bag. The rest stay in the mailbox in their order.
                for (const auto& item : box.items) {
                    if (add_to_bag(p->inventory, item, db)) ++taken;
                    else left.push_back(item);
                }
                box.items = std::move(left);
                bag_changed = true;
                s.reply(MarketNotice{MarketNotice::Collected{gold, taken}});
                if (!box.items.empty()) s.reply(MarketNotice{MarketNotice::BagFull{}});
            }
        },
        action.value);
    s.reply(state_for(m, me));
    if (bag_changed) s.reply(shared::items::InventorySnapshot{p->inventory});
}

}  // namespace

void credit_mailbox(engine::World& w, const std::string& name, std::uint32_t gold) {
    w.init_resource<Market>();
    w.resource_mut<Market>().mailboxes[name].gold += gold;
}

// Needs both a name and a Player component, and compares names exactly; with no match it returns a
// null entity, which callers must check.
engine::Entity player_by_name(engine::World& w, std::string_view name) {
    for (auto [e, n, p] : w.query<engine::Entity, const shared::PlayerName, const Player>())
        if (n.name == name) return e;
    return {};
}

void add_market(engine::App& app) {
    app.world().init_resource<Market>();
    answer(app, act);
}

}  // namespace standins::game
