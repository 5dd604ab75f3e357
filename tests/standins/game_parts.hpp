// The game stand-in's pieces, shared by its source files: its resource and server-side
// components, the shape of a scripted answer and of a control line, the areas' hooks, and the
// conditions on what it sends.
//
// A scripted answer is one function of a Session and the message, added with answer<M>() in the
// hook of its area (game_<area>.cpp):
//
//   void echo_chat(Session& s, const shared::chat::ChatSend& m) { s.reply(shared::chat::ChatLine{...}); }
//   void add_social(engine::App& app) { answer(app, echo_chat); }
//
// A control line is one function of the world and the line's words after the verb, added with
// control_line() in the same hook.
#pragma once

#include <cstdint>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/app.hpp"
#include "game_server.hpp"
#include "net/conditioner.hpp"
#include "net/layer.hpp"
#include "net/netcode.hpp"
#include "net/transport.hpp"
#include "shared/balance_rules.hpp"
#include "shared/craft.hpp"
#include "shared/housing_rules.hpp"
#include "shared/items_rules.hpp"
#include "shared/path.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/protocol/session.hpp"
#include "shared/protocol/trade.hpp"
#include "shared/rect.hpp"
#include "shared/townsfolk.hpp"

namespace standins::game {

// ---- world state ----------------------------------------------------------------------------

// A trade a player has open, from that player's side: with another player, or (null partner)
// with the stand-in's own player.
struct OpenTrade {
    engine::Entity partner;
    shared::trade::Offer mine, theirs;
    bool mine_ready = false, theirs_ready = false;
};

// Experience in each profession, by shared::craft::Profession.
using Professions = std::array<std::uint32_t, 5>;

// The server's side of a connected player; not replicated.
struct Player {
    std::uint64_t client_id = 0;
    engine::Entity link;
    shared::items::Inventory inventory;
    // Ticks run on a guessed input (none had arrived), with the input used, oldest first.
    std::deque<std::pair<std::uint32_t, shared::MoveInput>> guessed;
    std::vector<std::string> friends;  // names, in the order added
    bool partied = false;              // in a party with the stand-in's own player
    std::optional<OpenTrade> trade;
    std::optional<engine::Entity> invited_by;  // a pending invitation; null: the stand-in's own player
    Professions professions{};
};

inline constexpr shared::combat::Health kPlayerHealth{100.0f, 100.0f};
inline constexpr std::string_view kCompanionName = "Wanderer";

// A bot walking back and forth between its points.
struct Bot {
    shared::path::Walker walker;
    std::vector<shared::Vec2> points;
    std::size_t next = 0;
};

// The stand-in's own player (with a Bot to walk): what it carries into trades and when it
// speaks next.
struct Companion {
    shared::items::Inventory inventory;
    std::uint32_t next_line = 0;  // ticks until it says something
    std::size_t lines_said = 0;
};

// A monster: the spawn it belongs to (its index in WorldMap::mobs; none for one a control line
// made), the area it wanders in, and where it is going.
struct Monster {
    std::optional<std::size_t> spawn;
    shared::world::Rect area;
    std::optional<shared::Vec2> target;
    std::uint32_t rest = 0;     // ticks before it sets out again
    std::uint32_t walking = 0;  // ticks on its way; it gives up at a limit
};

// A monster killed a moment ago: it goes when the ticks run out.
struct Dying {
    std::uint32_t ticks = 0;
};
inline constexpr std::uint32_t kDyingTicks = 15;

// A townsfolk's way through its day (which townsfolk it is, is in the replicated Townsfolk).
struct Resident {
    shared::path::Walker walker;
    std::optional<shared::Vec2> arrived_at;  // the place it reached last
};

// A worker's round: out to a spot of its area, work there, carry the load to its shop's
// unloading point, rest at home.
struct WorkerRound {
    enum class Leg : std::uint8_t { Resting, ToWork, Working, ToUnload };
    Leg leg = Leg::Resting;
    shared::Vec2 spot;
    std::uint32_t ticks = 0;  // in this leg
    shared::path::Walker walker;
};

// The scene's own dice (wandering, places), apart from the enhancement rolls.
struct SceneDice {
    shared::world::SplitMix64 rng{1};
    float unit() { return rng.unit(); }
    // Uniform in the rectangle.
    shared::Vec2 in(const shared::world::Rect& r) {
        const float u = unit(), v = unit();
        return {r.min.x + (r.max.x - r.min.x) * u, r.min.y + (r.max.y - r.min.y) * v};
    }
};

struct GameState {
    std::uint32_t protocol = 37;
    std::string welcome;
    engine::Duration world_time_every{};
    engine::Duration next_world_time{};
    net::Random rolls{1};
    std::unordered_map<std::uint64_t, engine::Entity> players;  // by client id
    std::uint64_t players_made = 0;
    std::uint64_t connections = 0, rollbacks = 0, resends = 0;
    std::unordered_map<std::uint64_t, std::uint64_t> resends_seen;  // per live link, by client id
    // Requests by kind where one message carries several ("ShopAction.Buy"), for the counters.
    std::map<std::string, std::uint64_t> asked;
    double clock_offset = 0.0;  // seconds added to the wall clock: the world clock
};

// One game day in seconds of the world clock, as the client's day cycle runs it.
inline constexpr double kDaySecs = 1200.0;
// The world clock (what WorldTime carries), in Unix seconds.
double world_clock(const GameState& state);
// The hour of the day, 0 to 24, at a world clock time.
float day_hour(double clock);

// One tick of the shared movement step. Writes back only what changed, so replication sends
// only real changes.
void walk_step(engine::Mut<shared::Position>& pos, engine::Mut<shared::Facing>& facing, std::int8_t x, std::int8_t y,
               const shared::world::CollisionMap& map);

// ---- sending --------------------------------------------------------------------------------

// Queues `m` on the control channel of one link; nothing when the link does not send M.
template <class M>
void send(engine::World& w, engine::Entity link, M m) {
    if (auto s = w.get_mut<net::MessageSender<M>>(link)) s->template send<shared::ControlChannel>(std::move(m));
}

// Every connected link.
std::vector<engine::Entity> connected_links(engine::World& w);

template <class M>
void broadcast(engine::World& w, const M& m) {
    for (engine::Entity link : connected_links(w)) send(w, link, m);
}

// ---- scripted answers -----------------------------------------------------------------------

// One message's context: who sent it and their player (null entity before the player exists).
struct Session {
    engine::World& world;
    GameState& state;
    engine::Entity link;
    std::uint64_t client_id = 0;
    engine::Entity player;

    template <class M>
    void reply(M m) {
        send(world, link, std::move(m));
    }
    // The sender's server-side state; null without a player.
    Player* player_state();
};

template <class M>
using Handler = void (*)(Session&, const M&);

// Runs `handler` in Update for every M that arrived this frame, in arrival order per link.
template <class M>
void answer(engine::App& app, Handler<M> handler) {
    app.add_systems(engine::Schedule::Update, [handler](engine::World& w) {
        std::vector<std::pair<engine::Entity, std::vector<M>>> arrived;
        for (auto [e, r] : w.query<engine::Entity, net::MessageReceiver<M>, engine::With<net::Connected>>())
            if (!r.read().received.empty()) arrived.emplace_back(e, r->take());
        for (auto& [link, messages] : arrived) {
            const net::ClientOf* of = w.get<net::ClientOf>(link);
            if (!of) continue;
            GameState& state = w.resource_mut<GameState>();
            auto player = state.players.find(of->client_id);
            Session session{w, state, link, of->client_id, player == state.players.end() ? engine::Entity() : player->second};
            for (const M& m : messages) handler(session, m);
        }
    });
}

// Counts a request under its kind in GameState::asked: `kinds` names the message's variants in
// their order.
template <class Variant, std::size_t N>
void count_asked(GameState& state, const Variant& value, const char* const (&kinds)[N]) {
    static_assert(N == std::variant_size_v<Variant>, "one name per variant");
    ++state.asked[kinds[value.index()]];
}

// ---- control lines --------------------------------------------------------------------------

// One control line's action: the words after the verb in, the answer text or an error out.
using ControlLine = std::function<base::Result<std::string>(engine::World&, const std::vector<std::string>&)>;

struct ControlLines {
    std::map<std::string, ControlLine, std::less<>> by_verb;
};

// Adds the control line `verb`; a verb already taken keeps its first action (a programming
// error the stand-in's tests catch by the line's answer).
void control_line(engine::App& app, std::string verb, ControlLine line);

// A control line's words: a whole number, a finite real number; none for anything else.
std::optional<std::uint64_t> number_word(std::string_view text);
std::optional<float> real_word(const std::string& text);
// The player of the client a control line names, or an error: "not a client id: W", "no
// player for client N".
base::Result<engine::Entity> player_named(engine::World& w, const std::string& word);

// The control lines of game_server.hpp that act on the world: the built-in ones (notices,
// close, desync), then those the areas added.
base::Result<std::string> world_command(engine::World& w, std::string_view verb, const std::vector<std::string>& args);

// ---- the world and its areas ------------------------------------------------------------------

// Players and their movement, the hello, world time, and the counters kept in GameState.
void add_world(engine::App& app, const GameOptions& options);

// What the sample world holds at start: the stand-in's own player, monsters, ground items.
void add_scene(engine::App& app, const GameOptions& options);

// Each area keeps its answers, its part of the scene's behaviour and its control lines in
// game_<area>.cpp, added by its hook; a hook with nothing to add yet is empty.
void add_combat(engine::App& app);
void add_items(engine::App& app);
void add_gathering(engine::App& app);
void add_fishing(engine::App& app);
void add_crafting(engine::App& app);
void add_shops(engine::App& app);
void add_trade(engine::App& app);
void add_social(engine::App& app);
void add_housing(engine::App& app);
void add_land(engine::App& app);
void add_travel(engine::App& app);
void add_mall(engine::App& app);
void add_market(engine::App& app);
void add_stats(engine::App& app);
void add_characters(engine::App& app);

// ---- what the areas offer each other ---------------------------------------------------------

// Items (game_items.cpp): a new player's inventory from the item database (items the data
// lacks are left out).
shared::items::Inventory starting_inventory(const shared::items::ItemDb& db);
// Into a plain stack of the same item with room, else the first empty slot; false when full.
[[nodiscard]] bool add_to_bag(shared::items::Inventory& inv, const shared::items::ItemStack& stack,
                              const shared::items::ItemDb& db);

// Gathering (game_gathering.cpp): an axe swing aimed within 48 units of a tree hits it; the
// felling hit drops its wood around it and uses the tree up until it grows back.
void chop_trees(Session& s, const shared::combat::Attack& a);
// Adds to a player's profession experience and tells its client the new total.
void gain_profession_xp(engine::World& w, std::uint64_t client, engine::Entity link, shared::craft::Profession p,
                        std::uint32_t amount);
// A player's experience in a profession (0 before any).
std::uint32_t profession_xp(engine::World& w, std::uint64_t client, shared::craft::Profession p);

// Combat (game_combat.cpp): a monster's health from the monster numbers, its level and the
// difficulty in force.
shared::combat::Health monster_health(const shared::balance::Balance& balance, shared::combat::MobKind kind,
                                      std::uint32_t level);
// Takes `amount` from the target's health and tells everyone (CombatEvent); a monster at 0 dies
// and goes, a player at 0 dies and stands up again at full health; a boss changes phase as its
// health falls. Nothing for an entity without health.
void hurt(engine::World& w, engine::Entity target, float amount, std::optional<engine::Entity> source = {},
          std::optional<shared::combat::Weapon> weapon = {}, bool crit = false);
// A monster kind by its data name ("CaveTroll"); none for another word.
std::optional<shared::combat::MobKind> mob_kind_named(std::string_view word);
// Gives up to `amount` back to the target's health, never past its most, and tells everyone what it
// gained (CombatEvent Heal). Nothing for an entity without health or one dying.
void heal(engine::World& w, engine::Entity target, float amount);
// The boss phase for a health fraction: 1 above two thirds, 2 above one third, else 3.
std::uint8_t boss_phase(float fraction);

// The scene (game_scene.cpp): the stand-in's own player; null entity without one.
engine::Entity companion(engine::World& w);
// A monster with its health from the monster numbers; `spawn` as in Monster.
engine::Entity spawn_monster(engine::World& w, shared::combat::MobKind kind, std::uint32_t level, shared::Vec2 at,
                             shared::world::Rect area, std::optional<std::size_t> spawn);
engine::Entity spawn_ground_item(engine::World& w, const shared::items::ItemStack& stack, shared::Vec2 at);

// Residents (game_residents.cpp): the monsters' wandering, the townsfolk's day by the world
// clock, the workers' rounds and the companion's walk and talk.
void add_residents(engine::App& app);
// Where townsfolk `index` (of the world's townsfolk spawns, which must hold it) goes for an
// activity: home, work, stall, meal or fire place (home without one), and for a delivery the
// stall of the townsfolk keeping the shop of its first delivery (work without one).
shared::Vec2 place_of(const shared::world::WorldMap& world, const shared::items::ItemDb& db, std::size_t index,
                      shared::townsfolk::Activity activity);
shared::Vec2 resident_place(engine::World& w, std::size_t index, shared::townsfolk::Activity activity);
// The companion says `text` to everyone around (a Say line with it as the speaker).
void companion_says(engine::World& w, std::string text);
// The player of a client id; null entity without one.
engine::Entity player_of(engine::World& w, std::uint64_t client_id);

// Housing (game_housing_build.cpp): a hammer blow of the session's player on plot `index`,
// answered with a hit for everyone or a notice why not; the plot's house walls in the collision
// map as the plot now stands; the control line `plot`.
void hammer_plot(Session& s, std::uint16_t index);
void wall_in(engine::World& w, const shared::housing::Plot& plot);
void add_housing_build(engine::App& app);
// The land office (game_land.cpp): every housing action but the hammer's.
void land_action(Session& s, const shared::housing::HousingAction& m);

// Market (game_market.cpp): gold for a player to collect at the auctioneer's mailbox, by name.
void credit_mailbox(engine::World& w, const std::string& name, std::uint32_t gold);
// The connected player of that name; null entity without one.
engine::Entity player_by_name(engine::World& w, std::string_view name);

// Characters (game_characters.cpp), kept by name while the stand-in runs. A new player takes up
// its character as it was left (taking it over from a link of the same character still open,
// which it ends) and tells its client the bag and professions; a player leaving puts its
// character away, unless a newer login holds it.
void take_up_character(engine::World& w, engine::Entity player);
void put_character_away(engine::World& w, engine::Entity player);
// A player's most health: the base, its strength's share and its worn armour's, each piece raised
// by its enhancement level; and its defence from the same.
float player_max_health(const shared::items::Inventory& inv, std::uint32_t level, const shared::stats::StatSheet& sheet,
                        const shared::items::ItemDb& db, const shared::balance::Balance& balance,
                        const shared::stats::PerkDb& perks);
float player_defense(engine::World& w, engine::Entity player);
// Social (game_social.cpp): tells every connected player who has `player` among its friends that
// it came online, with their friend list anew.
void greet_friends(engine::World& w, engine::Entity player);

// ---- conditions on what is sent -------------------------------------------------------------

struct SendConditions {
    net::LinkConditions link;
    double duplicate = 0;  // fraction of payloads sent twice
    bool any() const { return link.latency.count() > 0 || link.jitter.count() > 0 || link.loss > 0 || duplicate > 0; }
};

// Wraps the server's transport: conditions on outgoing payloads, per client, and silence (no
// packet in or out, keep-alives included).
class ConditionedTransport : public net::ServerTransport {
public:
    explicit ConditionedTransport(std::shared_ptr<net::ServerTransport> inner) : inner_(std::move(inner)) {}
    void set_conditions(const SendConditions& c);
    const SendConditions& conditions() const { return conditions_; }
    void set_silent(bool silent) { silent_ = silent; }
    bool silent() const { return silent_; }

    void update(double now_seconds) override;
    std::vector<Event> take_events() override { return inner_->take_events(); }
    void send(std::uint64_t client_id, net::ByteSpan payload) override;
    std::optional<net::Bytes> receive(std::uint64_t client_id) override { return inner_->receive(client_id); }
    void disconnect(std::uint64_t client_id) override;

private:
    void flush_due();
    std::shared_ptr<net::ServerTransport> inner_;
    SendConditions conditions_;
    bool silent_ = false;
    net::Instant now_{};
    std::map<std::uint64_t, net::Conditioner> lanes_;
    net::Random duplicates_{0xD0B1E};
    std::uint64_t lane_seed_ = 1;
};

}  // namespace standins::game
