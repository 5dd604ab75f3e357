// The client's crafting bots against the account and game stand-ins, in a real window (under
// Xvfb). The loop bot (TOVEL_BOT=loop), set down beside the village campfire, cooks three fish
// and eats one, then at the workbench enhances the worn sword and bow; the forge bot
// (TOVEL_BOT=forge:iron_sword) opens the workbench and lays the sword from the bag, which brings
// up the forge's enhancement page. Pictures of the campfire window and both forge pages are kept
// in the build tree for a look.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>

#include "../launcher/fixture.hpp"
#include "game_parts.hpp"
#include "game_server.hpp"
#include "process.hpp"
#include "serving.hpp"
#include "x_shot.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shared::items::EquipSlot;

const fs::path kClient = DM_CLIENT_EXE;
const fs::path kShots = DM_SHOT_DIR;

// The stand-ins and a client started with one bot, and the means to wait on the stand-in's world.
struct BotRun {
    fixture::TempDir dir;
    e2e::Services services = e2e::start_services();
    standins::GameServer& game = *services.game;
    std::optional<standins::process::Child> client;

    explicit BotRun(const std::string& bot) {
        auto started = standins::process::spawn(
            {kClient.string()}, e2e::client_env(services.account->base(), dir / "config", "Crafter", {{"TOVEL_BOT", bot}}), {},
            dir / "run.log");
        EXPECT_TRUE(started) << started.error();
        if (started) client = *started;
    }
    ~BotRun() {
        if (!client) return;
        ::kill(client->pid, SIGTERM);
        (void)standins::process::wait(*client, 10s);
    }

    std::string log() { return fixture::read(dir / "run.log").value_or(""); }
    engine::World& world() { return game.app().world(); }
    bool serve_until(std::chrono::milliseconds limit, auto done) { return e2e::serve_until(game, limit, done); }
    void serve_for(std::chrono::milliseconds span) { e2e::serve_for(game, span); }
    engine::Entity player() {
        const auto& players = world().resource<standins::game::GameState>().players;
        return players.empty() ? engine::Entity() : players.begin()->second;
    }
    bool joined() { return serve_until(45s, [&] { return world().alive(player()); }); }
    shared::items::Inventory& bag() { return world().get_mut<standins::game::Player>(player())->inventory; }
    std::uint32_t count(std::string_view key) {
        return bag().count_item(*world().resource<shared::items::ItemDb>().index_of(key));
    }
    // Sets the player down where the bots walk to: 34 units below the station.
    void set_down_at(shared::world::PropKind::Variant station) {
        for (const auto& p : world().resource<shared::world::WorldMap>().props)
            if (p.kind.variant == station) {
                world().get_mut<shared::Position>(player()).set_if_neq({p.pos.x, p.pos.y - 34});
                return;
            }
        ADD_FAILURE() << "no such station in the world";
    }
    // Puts the first bag stack of `key` on, in `slot`.
    void wear(std::string_view key, EquipSlot slot) {
        const auto item = *world().resource<shared::items::ItemDb>().index_of(key);
        for (auto& s : bag().bag)
            if (s && s->item == item) return std::swap(s, bag().equipment[static_cast<std::size_t>(slot)]);
        ADD_FAILURE() << "no " << key << " in the bag";
    }
    std::uint8_t worn_level(EquipSlot slot) {
        const auto& s = bag().equipment[static_cast<std::size_t>(slot)];
        return s ? s->level : 0;
    }
    void shoot(const std::string& name) {
        const auto picture = e2e::capture_window("Dunmarsh Online");
        ASSERT_TRUE(picture) << picture.error();
        fs::create_directories(kShots);
        EXPECT_TRUE(window::image::write_png(kShots / name, *picture));
    }
};

TEST(LoopBot, CooksAtTheCampfireAndEnhancesAtTheWorkbench) {
    BotRun run("loop");
    ASSERT_TRUE(run.joined()) << run.log();
    run.wear("iron_sword", EquipSlot::Weapon);
    run.wear("hunting_bow", EquipSlot::Bow);  // at +3, an 85 % step
    const std::uint32_t gold = run.bag().gold;
    const std::uint32_t fish = run.count("grilled_fish");
    const std::string id = std::to_string(run.world().resource<standins::game::GameState>().players.begin()->first);
    ASSERT_TRUE(run.game.command("give " + id + " fish 3"));
    ASSERT_TRUE(run.game.command("give " + id + " dry_branch 3"));
    ASSERT_TRUE(run.game.command("give " + id + " spider_silk 4"));  // the bow's own material at +3
    run.set_down_at(shared::world::PropKind::Campfire);

    ASSERT_TRUE(run.serve_until(20s, [&] { return run.count("grilled_fish") == fish + 3; })) << run.log();
    run.serve_for(600ms);  // the snapshot reaches the open window
    run.shoot("loop_bot_campfire.png");
    ASSERT_TRUE(run.serve_until(10s, [&] { return run.count("grilled_fish") == fish + 2; })) << "one is eaten\n" << run.log();

    run.set_down_at(shared::world::PropKind::Workbench);
    ASSERT_TRUE(run.serve_until(20s, [&] { return run.worn_level(EquipSlot::Weapon) > 0; })) << run.log();
    run.serve_for(600ms);
    run.shoot("loop_bot_workbench.png");
    ASSERT_TRUE(run.serve_until(20s, [&] { return run.worn_level(EquipSlot::Bow) != 3; })) << "the bow's try\n" << run.log();
    // The five sword tries begin with the three sure steps (20, 40 and 70 gold) before the bow's.
    EXPECT_LE(run.bag().gold, gold - 130 - 110);
    EXPECT_NE(run.log().find("loop bot: enhanced the bow"), std::string::npos);
}

TEST(ForgeBot, LaysTheSwordAtTheWorkbenchAndShowsItsEnhancement) {
    BotRun run("forge:iron_sword");
    ASSERT_TRUE(run.joined()) << run.log();
    run.set_down_at(shared::world::PropKind::Workbench);
    const std::string laid = "forge bot: laid iron_sword: true";
    ASSERT_TRUE(run.serve_until(20s, [&] { return run.log().find(laid) != std::string::npos; })) << run.log();
    run.serve_for(600ms);
    run.shoot("forge_bot_enhance.png");
}

}  // namespace
