// Gathering: the node under F, the server's answers, profession experience and its panel, the
// node effects and the gathering bot, on the fixture's field (tree 0 at (320, 96), boulder 1 at
// (448, 416), herb 2 at (256, 384)).
#include <gtest/gtest.h>

#include "actors_app.hpp"
#include "client/actors/chop_fx.hpp"
#include "client/actors/effects.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/player.hpp"
#include "client/actors/player_input.hpp"
#include "client/common/combat_hud.hpp"
#include "client/common/settings_state.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/map_entity.hpp"
#include "client/world_view/map_view.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "shared/protocol/craft.hpp"

namespace {

using namespace client::gather;
using shared::craft::GatherState;
using shared::craft::Profession;
using shared::world::PropKind;
using shared::world::PropSpawn;

// A node's number is its position in the map's prop list. The same numbers travel in the messages
// to and from the server, so these must follow the order of the fixture's props.
constexpr std::uint32_t kTree = 0, kRock = 1, kHerb = 2;

// Level L starts at 25 * (L - 1)^2 experience, so levels 2, 3 and 4 start at 25, 100 and 225. The
// fill is the share of the way to the next start: at 99 it is 74 of the 75 between 25 and 100. For
// the largest 32-bit value the next start, 25 * 13108^2, no longer fits in 32 bits, so the sum
// needs a wider type.
TEST(Levels, ComeFromWholeNumbersEvenPastFloatPrecision) {
    struct Case {
        std::uint32_t xp, level;
        double fill;
    } cases[] = {
        {0, 1, 0},
        {24, 1, 96},
        {25, 2, 0},
        {99, 2, 100.0 * 74 / 75},
        {100, 3, 0},
        {225, 4, 0},
        // 25 * 820^2 - 1: a float rounds it up to the next level's start.
        {16'809'999, 820, 100.0 * (16'809'999 - 25.0 * 819 * 819) / (25.0 * (820.0 * 820 - 819.0 * 819))},
        {16'810'000, 821, 0},
        {4'294'967'295u, 13108, 100.0 * (4'294'967'295.0 - 25.0 * 13107 * 13107) / (25.0 * (13108.0 * 13108 - 13107.0 * 13107))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(level_of(c.xp), c.level) << c.xp;
        EXPECT_NEAR(level_fill(c.xp), c.fill, 1e-9) << c.xp;
        EXPECT_GE(level_fill(c.xp), 0) << c.xp;
        // The fill stays below 100 even one point short of the next level; at the start of that
        // level it is back at 0.
        EXPECT_LT(level_fill(c.xp), 100) << c.xp;
    }
}

TEST(NearestNode, TiesGoToTheLowerNumberAndUsedUpNodesAreSkipped) {
    const auto data = harness::fixture_data();
    const PropKind rock{PropKind::Boulder};
    // The list is built so that the order of distance differs from the order of numbers: number 2
    // is nearest of the rocks at 10, numbers 0 and 1 tie at 52, and the tree at 5 is nearer than
    // all of them but is passed over unless wood is asked for.
    const std::vector<PropSpawn> props = {{rock, {52, 0}}, {rock, {0, 52}}, {rock, {10, 0}}, {PropKind::tree(shared::world::Tree::Sak), {5, 0}}};
    auto pick = [&](std::unordered_set<std::uint32_t> gone, float reach, bool wood) {
        auto n = nearest_node(props, data.items, gone, {0, 0}, reach, wood);
        return n ? std::optional(n->number) : std::nullopt;
    };
    EXPECT_EQ(pick({}, 52, false), 2u);
    EXPECT_EQ(pick({2}, 52, false), 0u);  // the nearest is used up; of the two at 52, the lower number
    EXPECT_EQ(pick({0, 2}, 52, false), 1u);
    // The reach is inclusive: 52 finds the rocks at exactly 52, and 51.99 finds none.
    EXPECT_EQ(pick({2}, 51.99f, false), std::nullopt);
    EXPECT_EQ(pick({}, 52, true), 3u);  // the tree, only when asked for trees
}

// The bot script starts empty, so the bot does nothing until a test gives it a value. The first
// frame finishes start-up before a player is spawned.
struct GatherTest : testing::Test {
    actors_app::ClientApp app{harness::kFrame};
    void SetUp() override {
        app.insert_resource(client::player::BotScript{});
        // The map view's set, which the gathering chain follows, with nothing of the map view in it.
        app.add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(client::map_view::MapViewSystems{}));
        app.add_plugins(GatherPlugin{}, client::player::PlayerPlugin{});
        app.frame();
    }
    std::vector<std::string> hints() {
        // The hint line is emptied in PostUpdate by the UI kit, which this app lacks: read and clear.
        auto& h = app.world().resource_mut<client::ui_kit::ActionHints>();
        return std::exchange(h.texts, {});
    }
    // Gives one full key press with a single frame inside it. Clearing the "just" state afterwards
    // keeps this press or release from being seen again by the next frame a test runs.
    void press_f() {
        app.keys().press(engine::KeyCode::KeyF);
        app.frame();
        app.keys().release(engine::KeyCode::KeyF);
        app.keys().clear_just();
    }
};

TEST_F(GatherTest, FAtARockSendsGatherAndShowsItsHint) {
    // The player stands exactly 52 below the boulder, at the very edge of the reach, so this also
    // holds the limit as inclusive in the running game.
    app.spawn_local_player({448, 416 - 52});
    app.frame();
    EXPECT_EQ(hints(), std::vector<std::string>{"[F] Mine stone"});
    press_f();
    auto sent = app.take_sent<shared::craft::Gather>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].node, kRock);
}

TEST_F(GatherTest, AnItemWithinReachOrAWorkUnderWayTakesFAway) {
    const engine::Entity p = app.spawn_local_player({448, 380});
    // The item lies exactly 36 away, which still counts as within reach, and so F belongs to
    // picking it up. The rock is 36 away too and would otherwise be gathered. Moving the item by a
    // hundredth gives F back to the rock.
    const engine::Entity item = app.remote(shared::items::GroundItem{}, shared::Position{448, 380 - 36});
    app.frame();
    // Drops the hints of the frame before, so that the next read holds only what the key press
    // frame put there.
    hints();
    press_f();
    EXPECT_TRUE(hints().empty());
    EXPECT_TRUE(app.take_sent<shared::craft::Gather>().empty());
    app.world().get_mut<shared::Position>(item)->y = 380 - 36.01f;
    press_f();
    EXPECT_EQ(app.take_sent<shared::craft::Gather>().size(), 1u);
    // A work under way blocks F by itself: the item is now out of reach, so nothing else can
    // explain the silence.
    app.receive(GatherState{GatherState::Working{kRock}});
    app.frame();
    hints();
    press_f();
    EXPECT_TRUE(hints().empty());
    EXPECT_TRUE(app.take_sent<shared::craft::Gather>().empty());
    (void)p;
}

TEST_F(GatherTest, NearATreeOnlyTheAxeHintShowsAndFSendsNothing) {
    // At 40 from the tree it is well inside the reach, so the lack of a message comes from the
    // kind of node and not from the distance. The axe is swung with a click, which leaves F
    // without a task here.
    app.spawn_local_player({320, 96 - 40});
    app.frame();
    EXPECT_EQ(hints(), std::vector<std::string>{"[3] Hold the axe and click the tree"});
    press_f();
    EXPECT_TRUE(app.take_sent<shared::craft::Gather>().empty());
}

TEST_F(GatherTest, WithoutAConnectionNoHintPromisesWhatFCannotDo) {
    // Removing the client entity leaves the app without a connection. The player still stands near
    // enough to the rock, yet neither a hint nor an error sound may come.
    app.world().despawn(app.client());
    app.spawn_local_player({448, 380});
    app.frame();
    EXPECT_TRUE(hints().empty());
    press_f();
    EXPECT_TRUE(app.sounds().empty());
}

TEST_F(GatherTest, TheServersAnswersSetTheWorkAndSayWhatWentWrong) {
    app.spawn_local_player({448, 380});
    app.frame();
    // The server's level answer carries a number but no profession, so the client must remember
    // what it tried last. This press makes that Mining, which the last case relies on.
    press_f();  // asks for the rock: a mining node
    struct Case {
        GatherState state;
        std::optional<std::uint32_t> node;
        std::uint32_t done;
        // The cases run in order on one app, so the count of finished works carries over. Only
        // Finished raises it, from 0 to 1. Stopped clears the node without counting, and the
        // refusals leave the count alone while adding one line to the log and an error sound.
        std::optional<std::string> line;
    } cases[] = {
        {{GatherState::Working{7}}, 7u, 0, std::nullopt},
        {{GatherState::Finished{}}, std::nullopt, 1, std::nullopt},
        {{GatherState::Working{7}}, 7u, 1, std::nullopt},
        {{GatherState::Stopped{}}, std::nullopt, 1, std::nullopt},
        {{GatherState::Depleted{}}, std::nullopt, 1, "Already gathered \u2014 give it a while to grow back"},
        {{GatherState::TooFar{}}, std::nullopt, 1, "Too far away \u2014 move closer"},
        {{GatherState::NeedAxe{}}, std::nullopt, 1, "Trees need the axe (press 3 and click)"},
        {{GatherState::NeedLevel{5}}, std::nullopt, 1, "Needs Mining level 5"},
    };
    for (const Case& c : cases) {
        app.clear_log();
        app.clear_sounds();
        app.receive(c.state);
        app.frame();
        const Work& w = app.world().resource<Work>();
        EXPECT_EQ(w.node, c.node);
        EXPECT_EQ(w.done, c.done);
        if (c.line) {
            EXPECT_EQ(app.log_texts(), std::vector<std::string>{*c.line});
            EXPECT_EQ(app.sounds(), std::vector<harness::Heard>{harness::heard("ui.error")});
        } else {
            EXPECT_TRUE(app.log().empty());
        }
    }
}

TEST_F(GatherTest, ALevelAnswerNamesTheProfessionOfThePlayersLastTry) {
    const engine::Entity me = app.spawn_local_player({256, 384 - 40});
    // Receives the answer and runs one frame. A swing written just before is handled in that same
    // frame, so the expected texts also require the swing to be taken in before the answer is
    // worded.
    auto answer = [&] {
        app.clear_log();
        app.receive(GatherState{GatherState::NeedLevel{4}});
        app.frame();
        return app.log_texts();
    };
    EXPECT_EQ(answer(), std::vector<std::string>{"Needs gathering level 4"});  // nothing tried yet
    app.frame();
    press_f();  // the herb
    ASSERT_EQ(app.take_sent<shared::craft::Gather>().size(), 1u);
    EXPECT_EQ(answer(), std::vector<std::string>{"Needs Herbalism level 4"});
    // Trees are tried with the axe: the player's own swing, not another's.
    const engine::Entity other = app.remote(shared::PlayerId{}, shared::Position{0, 0});
    // Swings of every nearby player arrive as the same kind of message. If the entity were not
    // compared with the local player, somebody else's axe would change the profession named here.
    app.world().write_message(client::effects::SwingFx{other, shared::combat::Weapon::Axe, {1, 0}, 20});
    EXPECT_EQ(answer(), std::vector<std::string>{"Needs Herbalism level 4"});
    app.world().write_message(client::effects::SwingFx{me, shared::combat::Weapon::Axe, {1, 0}, 20});
    EXPECT_EQ(answer(), std::vector<std::string>{"Needs Woodcutting level 4"});
}

TEST_F(GatherTest, TheFirstReportFillsSilentlyALaterGainShowsThePanel) {
    const engine::Entity panel = app.world().query<engine::Entity, engine::With<ProfessionHud>>().single().value();
    // The first report only fills in the known experience: 50 is stored, and the last gain stays
    // at 255, which means none. The second raises Mining to 100, the start of level 3, so it is
    // logged and shown.
    app.receive(shared::craft::ProfessionXp{Profession::Mining, 50, false});
    app.frame();
    EXPECT_EQ(app.world().resource<LocalProfessions>().xp[1], 50u);
    EXPECT_EQ(app.world().resource<LastGain>().profession, 255);
    EXPECT_EQ(*app.world().get<engine::ui::Visibility>(panel), engine::ui::Visibility::Hidden);
    app.receive(shared::craft::ProfessionXp{Profession::Mining, 100, true});
    app.frame();
    EXPECT_EQ(app.world().resource<LastGain>().profession, 1);
    EXPECT_EQ(app.log_texts(), std::vector<std::string>{"Mining level 3"});
    // The panel is checked one frame after the gain was read.
    app.frame();
    EXPECT_EQ(*app.world().get<engine::ui::Visibility>(panel), engine::ui::Visibility::Inherited);
    const engine::Entity text = app.world().query<engine::Entity, engine::With<ProfessionText>>().single().value();
    EXPECT_EQ(app.world().get<engine::ui::Text>(text)->value, "Mining level 3");
    auto text_alpha = [&] { return app.world().get<engine::ui::TextColour>(text)->colour.a; };
    // Two frames have already passed since the gain, so they are taken off to stop at 4 s. Until
    // then the text is fully opaque. It then fades over one second: half is left at 4.5 s, and
    // just past 5 s the panel is hidden. The tolerance of 0.02 covers a frame more or less.
    app.seconds(4.0 - 2.0 / 60);
    EXPECT_NEAR(text_alpha(), 1.0f, 0.02f);
    app.seconds(0.5);
    EXPECT_NEAR(text_alpha(), 0.5f, 0.02f);
    app.seconds(0.51);
    EXPECT_EQ(*app.world().get<engine::ui::Visibility>(panel), engine::ui::Visibility::Hidden);
}

// The health display is as tall as its font makes its lines; the profession panel's text must
// not land on its experience bar, nor on the folded button's text.
TEST(ProfessionPanel, KeepsBelowTheHealthDisplayAndBesideItsFoldedButton) {
    harness::ClientApp app;
    app.insert_resource(client::player::BotScript{});
    app.add_systems(engine::Schedule::Update, engine::systems([] {}).in_set(client::map_view::MapViewSystems{}));
    app.add_plugins(GatherPlugin{}, client::player::PlayerPlugin{});
    app.init_resource<client::settings::HudHidden>();
    namespace ui = engine::ui;
    ui::Node hp;
    hp.position = ui::Position::Absolute;
    hp.left = ui::px(14);
    hp.top = ui::px(12);
    hp.width = ui::px(180);
    hp.height = ui::px(70);
    // The test spawns bare nodes with the health display's markers, so the panel is placed from
    // their position and size alone. With a top of 12 and a height of 70, plus a gap of 6, it must
    // start at 88.
    app.world().spawn(client::combat_ui::HpPanel{}, hp);
    ui::Node fold;
    fold.position = ui::Position::Absolute;
    fold.width = ui::px(150);
    fold.height = ui::px(30);
    app.world().spawn(client::combat_ui::HpCompact{}, fold, ui::Visibility::Hidden);
    app.frames(3);
    const engine::Entity panel = app.node<ProfessionHud>();
    const ui::Node& placed = *app.world().get<ui::Node>(panel);
    EXPECT_FLOAT_EQ(placed.top.value, 12 + 70 + 6) << "below the experience bar, with a little room";
    EXPECT_FLOAT_EQ(placed.left.value, 14);

    // Hiding the health display moves the panel up beside the folded button, which is 150 wide.
    // The layout must react to the setting changing and not only be worked out once.
    app.world().resource_mut<client::settings::HudHidden>().hide_hp = true;
    app.frames(2);
    EXPECT_FLOAT_EQ(app.world().get<ui::Node>(panel)->left.value, 150) << "beside the folded button";
    EXPECT_FLOAT_EQ(app.world().get<ui::Node>(panel)->top.value, 0);
}

// Adds the drawn entities for the tree and the rock, since a hit shakes or hands over what is seen
// of a node. The herb gets none here. The base SetUp goes first because it adds the plugins.
struct NodeHitTest : GatherTest {
    engine::Entity tree_view, rock_view;
    void SetUp() override {
        GatherTest::SetUp();
        engine::Sprite tree;
        tree.custom_size = engine::Vec2{40, 150};
        tree_view = app.world().spawn(client::map_view::PropView{kTree}, tree, engine::Transform::from_xyz(320, 96, 0));
        rock_view = app.world().spawn(client::map_view::PropView{kRock}, engine::Sprite{}, engine::Transform::from_xyz(448, 416, 0));
        app.frame();
    }
    template <class F>
    std::size_t bits(F pred) {
        std::size_t n = 0;
        for (const Bit& b : app.world().query<const Bit>()) n += pred(b) ? 1 : 0;
        return n;
    }
};

TEST_F(NodeHitTest, ADepletingHitOnARockMakesFiveChipsAndSixPuffs) {
    // At 95.9 the player is just inside the range of 96 within which a hit counts as the player's
    // own and flashes the profession panel. The tree test stands at exactly 96 and gets no flash.
    app.spawn_local_player({448, 416 - 95.9f});
    app.receive(shared::craft::NodeHit{kRock, 2.5f, true});
    app.frame();
    // Chips and puffs are the same component told apart by the burst flag. The hit is a depleting
    // one, and a rock that is used up is not put among the felled trees.
    EXPECT_EQ(bits([](const Bit& b) { return !b.burst; }), 5u);
    EXPECT_EQ(bits([](const Bit& b) { return b.burst; }), 6u);
    EXPECT_TRUE(app.world().resource<Felled>().left.empty());
    EXPECT_EQ(app.world().resource<LastGain>().profession, static_cast<std::uint8_t>(Profession::Mining));
    EXPECT_EQ(app.sounds().back(), harness::heard("gather.mine", shared::Vec2{448, 416}));
    EXPECT_TRUE(app.world().get<Shaking>(rock_view));
    bool number = false;
    // The amount floats up as text, with its fraction kept.
    for (const auto& t : app.world().query<const engine::ui::Text>()) number |= t.value == "2.5";
    EXPECT_TRUE(number);
}

TEST_F(NodeHitTest, AFellingHitOnATreeIsHandedToTheChoppingEffects) {
    app.spawn_local_player({320, 96 + 96});  // 96 away: no panel flash
    std::vector<client::chop_fx::ChopFx> chops;
    // The messages are collected in Last, so those written earlier in the same frame are already
    // there.
    app.add_systems(engine::Schedule::Last, [&chops](engine::MessageReader<client::chop_fx::ChopFx> r) {
        for (const auto& m : r.read()) chops.push_back(m);
    });
    app.receive(shared::craft::NodeHit{kTree, 4, true});
    app.frame();
    ASSERT_EQ(chops.size(), 1u);
    EXPECT_TRUE(chops[0].felled);
    EXPECT_EQ(chops[0].tree, tree_view);
    // The message carries a copy of the tree's sprite, so the chopping effects can draw the
    // falling trunk at the right size whatever then happens to the tree's own entity.
    EXPECT_EQ(chops[0].sprite.custom_size, (engine::Vec2{40, 150}));
    // A felled tree stays listed for 2 s. One frame may already have been taken off, hence the
    // tolerance.
    EXPECT_NEAR(app.world().resource<Felled>().left.at(kTree), 2.0f, 0.02f);
    EXPECT_EQ(app.world().resource<LastGain>().profession, 255);
    // Beyond the prop list, or not a gathering node: nothing at all.
    app.clear_sounds();
    const auto before = app.count<engine::With<Bit>>();
    app.receive(shared::craft::NodeHit{999, 1, false});
    app.frame();
    EXPECT_TRUE(app.sounds().empty());
    // Bits of the first hit may run out during this frame, so the count may fall but must not
    // grow.
    EXPECT_LE(app.count<engine::With<Bit>>(), before);
}

TEST_F(NodeHitTest, AChipIsStillInTheAirWhenItsTimeRunsOut) {
    // A hit on the herb needs neither a drawn entity nor a nearby player to throw its bits.
    app.receive(shared::craft::NodeHit{kHerb, 1, false});
    app.frame();
    // Starts far above any real height, so the first bit seen replaces it. The bits must be gone
    // by their time limit while still above the ground, with no landing to handle.
    float lowest = 1e9f;
    for (int i = 0; i < 45; ++i) {
        for (const Bit& b : app.world().query<const Bit>()) lowest = std::min(lowest, b.height);
        app.frame();
    }
    EXPECT_GT(lowest, 0);
    EXPECT_EQ(app.count<engine::With<Bit>>(), 0u);
}

TEST_F(NodeHitTest, UsedUpMeshPropsFadeTo77AndBackKeepingBit8) {
    // The low byte of the tag is the opacity and bit 8 is a separate flag that must survive. The
    // tag 0x5FF becomes 0x100 with 77 in the low byte, where 0.3 * 255 = 76.5 rounds to 77; bit 10
    // is not carried over.
    const engine::Entity mesh = app.world().spawn(client::map_view::PropView{kHerb}, engine::MeshTag{0x1FFu | 0x400u});
    app.remote(shared::craft::DepletedNode{kHerb});
    app.frame();
    EXPECT_EQ(app.world().get<engine::MeshTag>(mesh)->value, 0x100u | 77u);
    // No value means that the tag is already right and need not be written, which spares a change
    // every frame. A node that has grown back goes from 77 to 255.
    EXPECT_EQ(faded_tag(0x100u | 77u, true), std::nullopt);
    EXPECT_EQ(faded_tag(77u, false), 255u);
}

// Three looks are possible for a used-up node: boulders keep their picture at an opacity of 0.3,
// crystals and pines change to a stub or stump, and fruit trees change to a picked picture. The
// last argument picks the stump from the other set of art.
TEST(DepletedLook, StumpsStubsAndFadedProps) {
    using K = NodeLook::Kind;
    const NodeLook rock = depleted_look(PropKind{PropKind::Boulder}, true, false);
    EXPECT_EQ(rock.kind, K::Faded);
    EXPECT_FLOAT_EQ(rock.alpha, 0.3f);
    EXPECT_FLOAT_EQ(depleted_look(PropKind{PropKind::Boulder}, false, false).alpha, 1.0f);
    const NodeLook crystal = depleted_look(PropKind{PropKind::CrystalPurple}, true, false);
    EXPECT_EQ(crystal.path, "game/art/mine/hd_crystal_purple_stub.png");
    const NodeLook pine = depleted_look(PropKind{PropKind::PineTree}, true, false);
    EXPECT_EQ(pine.path, "game/art/hd_stump.png");
    EXPECT_EQ(pine.size, (engine::Vec2{20, 19}));
    EXPECT_EQ(depleted_look(PropKind{PropKind::PineTree}, true, true).path, "game/iso/px/stump.png");
    // A fruit tree: its picked picture when installed, else its own.
    const NodeLook mango = depleted_look(PropKind::tree(shared::world::Tree::Mamuang), true, false);
    EXPECT_EQ(mango.path, "game/art/plants/mamuang_picked.png");
    // The sample has no picked sai tree: a picked one keeps its own picture.
    EXPECT_EQ(depleted_look(PropKind::tree(shared::world::Tree::Sai), true, false).path, "game/art/plants/sai.png");
    EXPECT_EQ(depleted_look(PropKind::tree(shared::world::Tree::Mamuang), false, false).path, "game/art/plants/mamuang.png");
}

TEST_F(GatherTest, TheBotWalksBelowTheRockAndAsksEveryHalfSecondWithinForty) {
    app.world().resource_mut<client::player::BotScript>().value = "gather";
    // The bot starts 40.5 below the rock, half a unit too far to ask. It therefore gets a goal 24
    // below the rock, comfortably inside the limit of 40, and sends nothing yet.
    const engine::Entity p = app.spawn_local_player({448, 416 - 40.5f});
    app.frame();
    EXPECT_EQ(app.world().resource<client::player::BotGoal>().at, (shared::Vec2{448, 416 - 24}));
    EXPECT_TRUE(app.take_sent<shared::craft::Gather>().empty());
    // At exactly 40 the bot is near enough: it drops its goal and starts asking.
    app.world().get_mut<shared::Position>(p)->y = 416 - 40;
    app.seconds(1.0);
    EXPECT_FALSE(app.world().resource<client::player::BotGoal>().at);
    const auto sent = app.take_sent<shared::craft::Gather>();
    // One second at two requests a second gives 2 or 3, depending on whether the first falls at
    // the very start.
    EXPECT_GE(sent.size(), 2u);
    EXPECT_LE(sent.size(), 3u);
}

TEST_F(GatherTest, AfterFourWorksTheBotWalksToTheWorkbenchAndOpensItOnce) {
    app.world().resource_mut<client::player::BotScript>().value = "gather";
    const PropKind bench{PropKind::Workbench};
    // The workbench is added to the map's props before the player exists, so the bot finds it on
    // its first frame with one.
    app.world().resource_mut<shared::world::WorldMap>().props.push_back({bench, {160, 480}});
    // Sets the count as if four works had been finished, which is what turns the bot from
    // gathering to crafting.
    app.world().resource_mut<Work>().done = 4;
    app.init_resource<client::craft_ui::OpenStation>();
    int opened = 0;
    // Counts the frames in which the resource was changed. Creating it counts as a change too, so
    // the counter is reset after the first two frames.
    app.add_systems(engine::Schedule::Last, [&opened](engine::Res<client::craft_ui::OpenStation> open) {
        opened += open.is_changed() ? 1 : 0;
    });
    const engine::Entity p = app.spawn_local_player({160, 480 - 100});
    app.frames(2);
    opened = 0;
    EXPECT_EQ(app.world().resource<client::player::BotGoal>().at, (shared::Vec2{160, 480 - 30}));
    EXPECT_FALSE(app.world().resource<client::craft_ui::OpenStation>().station);
    // At 64 from the bench the bot may open it, so it stops there although its goal lay 30 below.
    // Five frames follow to show that it does not write the station again while standing in range.
    app.world().get_mut<shared::Position>(p)->y = 480 - 64;
    app.frames(5);
    EXPECT_FALSE(app.world().resource<client::player::BotGoal>().at);
    const auto& open = app.world().resource<client::craft_ui::OpenStation>().station;
    ASSERT_TRUE(open);
    EXPECT_EQ(open->kind, bench);
    EXPECT_EQ(opened, 1) << "the forge window rebuilds on every change of the open station";
}

}  // namespace
