// The shop and trade bots in the built client against the game stand-in, in a real window under
// Xvfb: TOVEL_BOT=shop beside the herbalist sells then buys, TOVEL_BOT=trade trades with the
// stand-in's own player, and two clients with TOVEL_BOT=trade trade with each other through it.
// The window's pictures are kept in DM_SHOT_DIR for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game_parts.hpp"
#include "game_server.hpp"
#include "process.hpp"
#include "shared/protocol/items.hpp"
#include "window/image.hpp"
#include "x_shot.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const fs::path kClient = DM_CLIENT_EXE;
const fs::path kAssets = fs::path(DM_SOURCE_DIR) / "assets";
const fs::path kShots = DM_SHOT_DIR;

std::uint64_t counter(const std::string& text, const std::string& name) {
    const auto at = text.find(name + " ");
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + name.size() + 1));
}

class Bots : public ::testing::TestWithParam<std::string> {
protected:
    std::unique_ptr<standins::GameServer> game;
    std::vector<standins::process::Child> clients;
    std::vector<fs::path> logs;

    // The stand-in, with the world's spawn where the bot needs it (the stand-in reads it too);
    // `companion`: with the stand-in's own player beside the spawn.
    void start(const std::string& spawn, bool companion = true) {
        ::setenv("TOVEL_SPAWN", spawn.c_str(), 1);
        standins::GameOptions options;
        options.target.address = net::Address::loopback(0);
        options.monster = false;
        options.bot = companion;
        game = std::make_unique<standins::GameServer>(options);
        ASSERT_TRUE(game->start());
    }
    // Starts one more client; its log is logs.back().
    void run(const std::string& bot, const std::string& lang, const std::string& spawn) {
        const fs::path log = fs::temp_directory_path() /
                             ("shop_bots_" + std::to_string(::getpid()) + "_" + std::to_string(logs.size()) + ".log");
        logs.push_back(log);
        auto started = standins::process::spawn({kClient.string()},
                                                {{"TOVEL_BOT", bot},
                                                 {"TOVEL_SERVER_ADDR", "127.0.0.1"},
                                                 {"TOVEL_PORT", std::to_string(game->address().port)},
                                                 {"TOVEL_ASSETS", kAssets.string()},
                                                 {"TOVEL_NO_PATCH", "1"},
                                                 {"TOVEL_SPAWN", spawn},
                                                 {"TOVEL_LANG", lang},
                                                 {"TOVEL_SETTINGS", (fs::temp_directory_path() / "shop_bots_none.ron").string()},
                                                 {"TOVEL_SHOT", std::nullopt}},
                                                {}, log);
        ASSERT_TRUE(started) << started.error();
        clients.push_back(*started);
    }
    void TearDown() override {
        for (const auto& client : clients) (void)standins::process::wait(client, 0ms);  // ends it
        ::unsetenv("TOVEL_SPAWN");
        for (const auto& log : logs) fs::remove(log);
    }
    template <class F>
    bool serve_until(std::chrono::milliseconds limit, F done) {
        for (auto until = Clock::now() + limit; Clock::now() < until;) {
            game->update();
            if (done()) return true;
            std::this_thread::sleep_for(4ms);
        }
        return false;
    }
    void serve(std::chrono::milliseconds how_long) {
        serve_until(how_long, [] { return false; });
    }
    std::string counters() {
        auto text = game->command("counters");
        return text ? *text : text.error();
    }
    const standins::game::Player* player() {
        auto all = players();
        return all.empty() ? nullptr : all.front();
    }
    std::vector<const standins::game::Player*> players() {
        std::vector<const standins::game::Player*> out;
        for (auto [e, p] : game->app().world().query<engine::Entity, const standins::game::Player>()) out.push_back(&p);
        return out;
    }
    std::vector<engine::Entity> player_entities() {
        std::vector<engine::Entity> out;
        for (auto [e, p] : game->app().world().query<engine::Entity, const standins::game::Player>()) out.push_back(e);
        return out;
    }
    const shared::items::Inventory& bag_of(engine::Entity e) {
        return game->app().world().get<standins::game::Player>(e)->inventory;
    }
    void shot(const std::string& name) {
        auto picture = e2e::capture_window("Dunmarsh Online");
        ASSERT_TRUE(picture) << picture.error();
        fs::create_directories(kShots);
        ASSERT_TRUE(window::image::write_png(kShots / name, *picture));
    }
    std::string client_log(std::size_t which = 0) {
        std::ifstream in(logs.at(which));
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_P(Bots, TheShopBotSellsThenBuysBesideTheHerbalist) {
    const std::string spawn = "384, 470";  // the herbalist stands at (384, 430)
    start(spawn);
    run("shop", GetParam(), spawn);
    std::optional<shared::items::Inventory> first;
    ASSERT_TRUE(serve_until(60s, [&] {
        if (!first)
            if (const auto* p = player()) first = p->inventory;
        return counter(counters(), "received shared::items::ShopAction") >= 2;
    })) << counters() << client_log();
    serve(1500ms);
    const auto* p = player();
    ASSERT_TRUE(p && first);
    // Slot 0 held three mangoes, sold for a third of their value; then one small potion bought.
    const auto& db = game->app().world().resource<shared::items::ItemDb>();
    const std::uint16_t mango = *db.index_of("mango"), potion = *db.index_of("potion_small");
    EXPECT_EQ(p->inventory.count_item(mango), first->count_item(mango) - 1);
    EXPECT_EQ(p->inventory.count_item(potion), first->count_item(potion) + 1);
    EXPECT_EQ(p->inventory.gold, first->gold + db.items[mango].value / 3 - db.items[potion].value);
    shot("shop_bot_" + GetParam() + ".png");
}

TEST_P(Bots, TheTradeBotCompletesATradeWithTheStandInsOwnPlayer) {
    start("960, 608");
    run("trade", GetParam(), "960, 608");
    // The trading window while the bot fills its offer.
    ASSERT_TRUE(serve_until(90s, [&] { return counter(counters(), "sent shared::trade::TradeState") >= 2; }))
        << counters() << client_log();
    serve(300ms);
    shot("trade_open_" + GetParam() + ".png");
    ASSERT_TRUE(serve_until(90s, [&] { return counter(counters(), "sent shared::trade::TradeClosed") >= 1; }))
        << counters() << client_log();
    serve(700ms);
    const std::string c = counters();
    EXPECT_GE(counter(c, "received shared::trade::TradeEdit"), 4u) << c;
    const auto* p = player();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->trade) << "the trade is over";
    const auto& db = game->app().world().resource<shared::items::ItemDb>();
    // The bot gave its first stack (three mangoes) and a gold piece for the stand-in's five mangoes.
    EXPECT_EQ(p->inventory.count_item(*db.index_of("mango")), 5u);
    EXPECT_EQ(p->inventory.gold, 4999u);
    EXPECT_NE(client_log().find(GetParam() == "en" ? "Trade complete" : "แลกเปลี่ยนสำเร็จ"), std::string::npos) << client_log();
    shot("trade_bot_" + GetParam() + ".png");
}

TEST_P(Bots, TwoClientsTradeWithEachOtherThroughTheStandIn) {
    start("960, 608", false);  // no stand-in player to pick instead
    run("trade", GetParam(), "960, 608");
    run("trade", GetParam(), "960, 608");
    ASSERT_TRUE(serve_until(60s, [&] { return player_entities().size() == 2; }))
        << counters() << client_log(0) << client_log(1);
    // The first one's bag slot 0 now holds four herbs instead of its mangoes, so the exchange
    // shows which way each stack went (its client still sees mangoes; the bot offers slot 0).
    const auto& db = game->app().world().resource<shared::items::ItemDb>();
    const std::uint16_t mango = *db.index_of("mango"), herb = *db.index_of("herb");
    const engine::Entity a = player_entities()[0], b = player_entities()[1];
    game->app().world().get_mut<standins::game::Player>(a)->inventory.bag[0] = shared::items::ItemStack{herb, 4, 0, 0, 0};
    const shared::items::Inventory a_before = bag_of(a), b_before = bag_of(b);
    ASSERT_EQ(b_before.bag[0], (shared::items::ItemStack{mango, 3, 0, 0, 0}));

    // The trading window once both have offered their stacks.
    ASSERT_TRUE(serve_until(90s, [&] { return counter(counters(), "received shared::trade::TradeEdit") >= 4; }))
        << counters() << client_log(0) << client_log(1);
    serve(400ms);
    shot("trade_two_clients_" + GetParam() + ".png");
    ASSERT_TRUE(serve_until(90s, [&] { return counter(counters(), "sent shared::trade::TradeClosed") >= 2; }))
        << counters() << client_log(0) << client_log(1);
    serve(700ms);
    for (const engine::Entity e : {a, b}) EXPECT_FALSE(game->app().world().get<standins::game::Player>(e)->trade);
    // Each gave its slot 0 and a gold piece: the herbs went to b, b's three mangoes to a.
    EXPECT_EQ(bag_of(a).count_item(herb), a_before.count_item(herb) - 4);
    EXPECT_EQ(bag_of(a).count_item(mango), a_before.count_item(mango) + 3);
    EXPECT_EQ(bag_of(b).count_item(herb), b_before.count_item(herb) + 4);
    EXPECT_EQ(bag_of(b).count_item(mango), b_before.count_item(mango) - 3);
    EXPECT_EQ(bag_of(a).gold, a_before.gold);
    EXPECT_EQ(bag_of(b).gold, b_before.gold);
    const std::string done = GetParam() == "en" ? "Trade complete" : "แลกเปลี่ยนสำเร็จ";
    for (std::size_t i = 0; i < 2; ++i) EXPECT_NE(client_log(i).find(done), std::string::npos) << client_log(i);
}

INSTANTIATE_TEST_SUITE_P(Languages, Bots, ::testing::Values("en", "th"),
                         [](const ::testing::TestParamInfo<std::string>& language) { return language.param; });

}  // namespace
