// The bag played by hand in the running client (a real window under Xvfb) against the account and
// game stand-ins over loopback: with TOVEL_OPEN_INVENTORY=1 the bag shows the stand-in's starting
// bag; the mouse drags the sword to an empty bag slot and then onto the Weapon slot, the stand-in
// answers each with a new inventory, and the window shows it. Pictures of each step are kept in
// the build tree for a look.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "../launcher/fixture.hpp"
#include "game_parts.hpp"
#include "game_server.hpp"
#include "process.hpp"
#include "serving.hpp"
#include "x_shot.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using shared::items::EquipSlot;

const fs::path kClient = DM_CLIENT_EXE;
const fs::path kShots = DM_SHOT_DIR;
constexpr std::string_view kTitle = "Dunmarsh Online";

// Where a point of the bag panel's own layout lands in the 1280 x 720 window: the 748 x 712
// panel is centred 32 above the window's middle and drawn at 0.77 around its centre.
struct Point {
    int x, y;
};
Point on_screen(float x, float y) {
    return {static_cast<int>(std::lround(640 + (x - 374) * 0.77f)), static_cast<int>(std::lround(328 + (y - 356) * 0.77f))};
}
// The middle of bag cell i on the first page: 72-pixel cells, 8 apart, from (337, 130).
Point bag_cell(int i) { return on_screen(337 + 80.0f * (i % 4) + 36, 130 + 80.0f * (i / 4) + 36); }
Point weapon_slot() { return on_screen(58 + 30, 270 + 30); }

// Mean difference per channel between the 28 x 28 squares around two points of two pictures.
double difference(const window::image::Image& a, Point pa, const window::image::Image& b, Point pb) {
    double sum = 0;
    int n = 0;
    for (int dy = -14; dy < 14; ++dy)
        for (int dx = -14; dx < 14; ++dx)
            for (int c = 0; c < 3; ++c) {
                const auto at = [&](const window::image::Image& img, Point p) {
                    return img.rgba[(static_cast<std::size_t>(p.y + dy) * img.width + (p.x + dx)) * 4 + c];
                };
                sum += std::abs(int{at(a, pa)} - int{at(b, pb)});
                ++n;
            }
    return sum / n;
}

class BagRun : public ::testing::Test {
protected:
    fixture::TempDir dir;
    std::unique_ptr<standins::GameServer> game;
    std::unique_ptr<standins::AccountService> account;
    std::optional<standins::process::Child> client;

    void SetUp() override {
        standins::GameOptions game_options;
        game_options.monster = false;  // nothing walks over the bag's picture or hurts the player
        auto services = e2e::start_services(game_options);
        game = std::move(services.game);
        account = std::move(services.account);
        ASSERT_FALSE(HasFailure());
    }
    void TearDown() override {
        if (!client) return;
        ::kill(client->pid, SIGTERM);
        (void)standins::process::wait(*client, 10s);
    }

    std::string log() { return fixture::read(dir / "run.log").value_or(""); }
    template <class F>
    bool serve_until(std::chrono::milliseconds limit, F done) {
        return e2e::serve_until(*game, limit, done);
    }
    void serve_for(std::chrono::milliseconds time) { e2e::serve_for(*game, time); }
    const standins::game::Player* player() {
        engine::World& w = game->app().world();
        const auto& players = w.resource<standins::game::GameState>().players;
        if (players.empty() || !w.alive(players.begin()->second)) return nullptr;
        return w.get<standins::game::Player>(players.begin()->second);
    }
    // The window's picture once `ready` holds of it and the bag's slots look the same in two
    // pictures a quarter of a second apart (the curtain has lifted, the tooltip has gone), within
    // 20 s; saved as `name`.
    window::image::Image picture(const std::string& name, const std::function<bool(const window::image::Image&)>& ready) {
        window::image::Image shot, before;
        const auto steady = [&] {
            if (before.width != shot.width || before.height != shot.height) return false;
            for (int i = 0; i < 24; ++i)
                if (difference(shot, bag_cell(i), before, bag_cell(i)) > 1) return false;
            return difference(shot, weapon_slot(), before, weapon_slot()) <= 1;
        };
        bool held = false;
        for (auto until = Clock::now() + 20s; !held && Clock::now() < until; serve_for(250ms)) {
            auto taken = e2e::capture_window(kTitle);
            if (!taken || taken->width != 1280 || taken->height != 720) continue;
            before = std::exchange(shot, std::move(*taken));
            held = ready(shot) && steady();
        }
        fs::create_directories(kShots);
        if (shot.width > 0) (void)window::image::write_png(kShots / name, shot);
        EXPECT_TRUE(held) << name << " never showed what was awaited\n" << log();
        return shot;
    }
    // A hand's drag: press over `from`, a few moves to `to`, release, then off the panel.
    void drag(e2e::XMouse& mouse, Point from, Point to) {
        const auto step = [&](int x, int y) {
            mouse.move_to(x, y);
            serve_for(120ms);
        };
        step(from.x, from.y);
        mouse.button(true);
        serve_for(120ms);
        step(from.x + 10, from.y);
        for (int k = 1; k <= 4; ++k) step(from.x + (to.x - from.x) * k / 4, from.y + (to.y - from.y) * k / 4);
        mouse.button(false);
        serve_for(120ms);
        step(1200, 700);  // away from the slots, so no tooltip or lit frame hides them
    }
};

TEST_F(BagRun, TheSwordIsDraggedToAnotherSlotThenOntoTheWeaponSlotAndEachSnapshotShows) {
    auto started = standins::process::spawn(
        {kClient.string()},
        e2e::client_env(account->base(), dir / "config", "Packer",
                        {{"TOVEL_OPEN_INVENTORY", "1"}, {"TOVEL_FAKE_INVENTORY", std::nullopt}}),
        {}, dir / "run.log");
    ASSERT_TRUE(started) << started.error();
    client = *started;
    ASSERT_TRUE(serve_until(45s, [&] { return player() != nullptr; })) << log();

    // The stand-in's starting bag fills every other slot: the sword lies in slot 2, slot 3 is empty.
    const auto& db = game->app().world().resource<shared::items::ItemDb>();
    const std::uint16_t sword = *db.index_of("iron_sword");
    ASSERT_TRUE(player()->inventory.bag[2]);
    ASSERT_EQ(player()->inventory.bag[2]->item, sword);
    ASSERT_FALSE(player()->inventory.bag[3]);
    auto mouse = e2e::XMouse::over(kTitle);
    ASSERT_TRUE(mouse) << mouse.error();
    mouse->move_to(1200, 700);  // off the panel: the X server starts its pointer in the middle
    const auto filled = [](const window::image::Image& shot, Point p) { return difference(shot, p, shot, bag_cell(1)) > 12; };
    const window::image::Image start = picture("bag_run_start.png", [&](const window::image::Image& shot) {
        return filled(shot, bag_cell(0)) && filled(shot, bag_cell(2)) && !filled(shot, bag_cell(3));
    });

    // To the empty slot beside it: one move, answered with a new inventory.
    drag(*mouse, bag_cell(2), bag_cell(3));
    ASSERT_TRUE(serve_until(10s, [&] { return player()->inventory.bag[3] && !player()->inventory.bag[2]; }))
        << "the stand-in did not move the sword\n" << log();
    EXPECT_EQ(player()->inventory.bag[3]->item, sword);
    const window::image::Image moved = picture("bag_run_moved.png", [&](const window::image::Image& shot) {
        return filled(shot, bag_cell(3)) && !filled(shot, bag_cell(2));
    });
    // The two cells sit at different fractions of a pixel, so the same picture differs a little.
    EXPECT_LT(difference(moved, bag_cell(3), start, bag_cell(2)), 10) << "slot 3 shows the sword slot 2 showed";

    // Onto the Weapon slot: worn, and the starting sword it replaces comes back into its cell.
    drag(*mouse, bag_cell(3), weapon_slot());
    ASSERT_TRUE(serve_until(10s, [&] {
        const auto& worn = player()->inventory.equipment[static_cast<std::size_t>(EquipSlot::Weapon)];
        return worn && worn->item == sword;
    })) << "the stand-in did not equip the sword\n" << log();
    ASSERT_TRUE(player()->inventory.bag[3]);
    EXPECT_EQ(player()->inventory.bag[3]->item, *db.index_of("rusty_sword"));
    // The two swords look much alike: each place only has to change by more than a steady picture does.
    const window::image::Image equipped = picture("bag_run_equipped.png", [&](const window::image::Image& shot) {
        return filled(shot, bag_cell(3)) && difference(shot, bag_cell(3), moved, bag_cell(3)) > 1.5 &&
               difference(shot, weapon_slot(), moved, weapon_slot()) > 1.5;
    });
    EXPECT_LT(difference(equipped, bag_cell(0), start, bag_cell(0)), 3) << "the rest of the bag is as it was";
}

}  // namespace
