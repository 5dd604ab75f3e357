// Housing plots: which pictures a plot's state shows and when they are redrawn, its label, how a
// house in building sorts with a player behind and in front of it, the house's walls in the
// collision map (where its picture stands, and solid to a walk), the near plot, the look and
// hammer hints with F, the labels' range and the hammer hits' sounds and jolt.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <span>

#include "actors_app.hpp"
#include "client/actors/housing_view.hpp"
#include "client/actors/player.hpp"
#include "client/world_view/render.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"
#include "engine/ui/node.hpp"
#include "shared/movement.hpp"
#include "window/image.hpp"

namespace {

using namespace client::housing_view;
using shared::housing::BuildState;
using shared::housing::HouseStyle;
using shared::housing::HousingAction;
using shared::housing::Plot;
using Owned = PlotLook::Owned;

// Checks the plot display in two ways: plot_pictures and shake_offset as plain functions against
// known values, and the plug-in inside a client app that has no server. The fixture adds a second
// plot to the map; a test then spawns a Plot with remote(), edits its fields in place, runs a
// frame and reads the result from PlotView, CollisionMap, NearPlot, the hints, the sounds or the
// sent messages. Edits show only once a frame has run, so the frame has to come between the edit
// and the check. Expected positions are worked out from A1's rectangle, and the wall test measures
// the actual house pictures.
TEST(PlotPictures, EachStateShowsItsSignHouseAndPile) {
    // The rows fix three rules that are easy to miss. A true last flag gives sign_sale even on an
    // owned plot. A finished house has no pile, whatever its progress. A stage beyond the last is
    // shown as finished: stage 9 gives cottage_done.
    struct Case {
        PlotLook look;
        const char* sign;
        std::optional<std::string> house, pile;
    } cases[] = {
        {{Owned::No, std::nullopt, 0, BuildState::Nothing, true}, "sign_sale", std::nullopt, std::nullopt},
        {{Owned::Yes, std::nullopt, 0, BuildState::Nothing, false}, "sign_owner", std::nullopt, std::nullopt},
        {{Owned::Yes, std::nullopt, 0, BuildState::Nothing, true}, "sign_sale", std::nullopt, std::nullopt},
        {{Owned::Yes, HouseStyle::Cottage, 0, BuildState::UnderHalf, false}, "sign_owner", std::nullopt, "pile_low"},
        {{Owned::Yes, HouseStyle::Cottage, 1, BuildState::HalfOrMore, false}, "sign_owner", "site", "pile_mid"},
        {{Owned::Yes, HouseStyle::Cottage, 2, BuildState::Complete, false}, "sign_owner", "cottage_posts", "pile_full"},
        {{Owned::Yes, HouseStyle::WoodHouse, 3, BuildState::Nothing, false}, "sign_owner", "woodhouse_frame", std::nullopt},
        {{Owned::Yes, HouseStyle::ThaiHouse, 4, BuildState::Complete, false}, "sign_owner", "thaihouse_walls", "pile_full"},
        {{Owned::Yes, HouseStyle::ThaiHouse, 5, BuildState::Complete, false}, "sign_owner", "thaihouse_done", std::nullopt},
        {{Owned::Yes, HouseStyle::Cottage, 9, BuildState::UnderHalf, true}, "sign_sale", "cottage_done", std::nullopt},
    };
    // Lets the table hold bare names. An empty optional stays empty, so "no picture" is compared
    // as such and not as a path.
    auto path = [](const std::optional<std::string>& name) -> std::optional<std::string> {
        if (!name) return std::nullopt;
        return "game/art/housing/" + *name + ".png";
    };
    for (const Case& c : cases) {
        const PlotPictures p = plot_pictures(c.look);
        EXPECT_EQ(p.sign, *path(c.sign)) << c.sign;
        EXPECT_EQ(p.house, path(c.house)) << static_cast<int>(c.look.stage);
        EXPECT_EQ(p.pile, path(c.pile)) << static_cast<int>(c.look.stage);
    }
}

// The field's plot A1 (tiles 16..22 x 10..16, so x 512..704, y 320..512), and a second one
// east of it for the tie-break.
struct PlotTest : testing::Test {
    actors_app::ClientApp app;
    // Starts as an entity that is not alive, which is how stand_at knows that it still has to
    // spawn the player.
    engine::Entity player;
    shared::world::Rect a1;
    void SetUp() override {
        app.init_resource<client::ui_kit::ActionHints>();
        auto& world = app.w().resource_mut<shared::world::WorldMap>();
        // The tests use 0 for A1 and 1 for A2, which holds only if the map starts with exactly one
        // plot.
        ASSERT_EQ(world.plots.size(), 1u);
        // A copy, because the push_back below may move the vector's elements and leave a reference
        // dangling.
        a1 = world.plots[0].rect;
        // With A1 at x 512 to 704, this one spans 764 to 956: the same width, after a gap of 60.
        // The centres are 608 and 860, so the line halfway between them is at 734, 30 east of A1.
        world.plots.push_back({"A2", {{a1.max.x + 60, a1.min.y}, {a1.max.x + 252, a1.max.y}}, shared::world::PlotSize::Small});
        app.add_plugins(HousingViewPlugin{});
    }
    const shared::housing::HouseDb& houses() { return app.w().resource<shared::housing::HouseDb>(); }
    // Style and stage are set before current_stage is asked, as it depends on them. delivered gets
    // one entry for each material of that stage, either the full amount or zero; if there is no
    // current stage it stays empty.
    Plot owned(std::uint16_t index, std::uint8_t stage, bool complete = false, HouseStyle style = HouseStyle::Cottage) {
        Plot p;
        p.index = index;
        p.owner = "Mali";
        p.style = style;
        p.stage = stage;
        if (const auto* s = p.current_stage(houses()))
            for (const auto& m : s->materials) p.delivered.push_back(complete ? m.second : 0);
        return p;
    }
    // Spawns the player on the first call and moves it afterwards. The default name is the owner
    // that owned() sets, so a call without a name stands the owner there, even after a call with
    // another name.
    void stand_at(shared::Vec2 at, std::string name = "Mali") {
        if (!app.w().alive(player))
            player = app.w().spawn(shared::Position{}, shared::PlayerName{name}, client::player::LocalPlayer{});
        *app.w().get_mut<shared::Position>(player) = shared::Position{at.x, at.y};
        app.w().get_mut<shared::PlayerName>(player)->name = name;
    }
    // One frame's hints (the interface kit that shows and empties them is not here).
    std::vector<std::string> hints() {
        app.w().resource_mut<client::ui_kit::ActionHints>().texts.clear();
        app.update();
        return app.w().resource<client::ui_kit::ActionHints>().texts;
    }
    // Blockers are tagged with the plot's index, so walls(1) tells whether a change to A1 has
    // touched its neighbour.
    std::vector<shared::world::Rect> walls(std::uint16_t owner) {
        std::vector<shared::world::Rect> out;
        for (const auto& b : app.w().resource<shared::world::CollisionMap>().owner_blockers)
            if (b.owner == owner) out.push_back(b.rect);
        return out;
    }
};

TEST_F(PlotTest, APlotIsRedrawnOnlyWhenWhatItShowsChangesWithItsLabelFollowingTheOwner) {
    Plot plot;
    const engine::Entity e = app.remote(plot);
    app.frames(2);
    // Copied once and used to the end, so the test also relies on the sign, house, pile and label
    // entities staying the same through every redraw. Only drawn has to be fetched again.
    const PlotView view = *app.w().get<PlotView>(e);
    auto shown = [&](engine::Entity part) { return *app.w().get<engine::Visibility>(part) != engine::Visibility::Hidden; };
    auto label = [&] { return app.w().get<engine::ui::Text>(view.label)->value; };
    EXPECT_EQ(label(), "Land for sale");
    EXPECT_TRUE(shown(view.sign));
    EXPECT_FALSE(shown(view.house) || shown(view.pile));
    const auto sign_at = app.w().get<engine::Transform>(view.sign)->translation;
    // With A1's corner at 512, 320 the sign stands at 526, 326, the house in the middle at x 608
    // and the pile at x 674.
    EXPECT_EQ(sign_at.x, a1.min.x + 14);
    EXPECT_EQ(sign_at.y, a1.min.y + 6);
    EXPECT_EQ(app.w().get<engine::Transform>(view.house)->translation.x, (a1.min.x + a1.max.x) / 2);
    EXPECT_EQ(app.w().get<engine::Transform>(view.pile)->translation.x, a1.max.x - 30);

    *app.w().get_mut<Plot>(e) = owned(0, 1);
    app.frame();
    EXPECT_EQ(label(), "Mali's house");
    EXPECT_TRUE(shown(view.house));
    EXPECT_FALSE(shown(view.pile));  // nothing delivered yet
    // One unit of one material is enough to move the progress from Nothing to UnderHalf, and with
    // that the pile appears.
    app.w().get_mut<Plot>(e)->delivered[0] = 1;
    app.frame();
    EXPECT_TRUE(shown(view.pile));
    EXPECT_EQ(app.w().get<PlotView>(e)->drawn.progress, BuildState::UnderHalf);
    app.w().get_mut<Plot>(e)->listing = shared::housing::PlotListing{500, std::nullopt, 0, 0};
    app.frame();
    EXPECT_EQ(label(), "Mali · for sale");
    // A change the pictures do not show (the tax paid) redraws nothing.
    const auto drawn_ticks = app.w().get<PlotView>(e)->drawn;
    app.w().get_mut<Plot>(e)->paid_until = 99;
    // A marker that the display would never write: a redraw would replace it with the sale text,
    // so finding it intact proves that no redraw took place.
    app.w().get_mut<engine::ui::Text>(view.label)->value = "untouched";
    app.frame();
    EXPECT_EQ(label(), "untouched");
    EXPECT_EQ(app.w().get<PlotView>(e)->drawn, drawn_ticks);
}

TEST_F(PlotTest, AHouseBlocksFromItsSecondStageAndStopsWhenItLosesItsStyle) {
    const engine::Entity e = app.remote(owned(0, 1));
    app.frame();
    EXPECT_TRUE(walls(0).empty());
    *app.w().get_mut<Plot>(e) = owned(0, 2);
    app.frame();
    const float cx = (a1.min.x + a1.max.x) / 2;
    // For A1 this is x 538.5 to 677.5 and y 356.5 to 464. The walls are narrower than the plot and
    // begin well behind its front edge.
    EXPECT_EQ(walls(0), (std::vector<shared::world::Rect>{{{cx - 69.5f, a1.min.y + 36.5f}, {cx + 69.5f, a1.min.y + 144}}}));
    EXPECT_TRUE(walls(1).empty());
    // The stage stays at 2, so the missing style alone has to take the walls away.
    app.w().get_mut<Plot>(e)->style.reset();
    app.frame();
    EXPECT_TRUE(walls(0).empty());
}

TEST_F(PlotTest, AHouseInBuildingIsDrawnInFrontOfAPlayerBehindItAndBehindOneInFrontOfIt) {
    app.init_resource<engine::Gizmos>();
    app.add_plugins(client::render::WorldRenderPlugin{});
    const engine::Entity e = app.remote(owned(0, 2));
    app.frames(2);
    const engine::Entity house = app.w().get<PlotView>(e)->house;
    ASSERT_EQ(*app.w().get<engine::Visibility>(house), engine::Visibility::Inherited);
    // Larger y is further back. With foot at 352 the cases put the body at 365 and 470, behind the
    // house, and at 351 and 326, in front of it.
    const float cx = (a1.min.x + a1.max.x) / 2, foot = a1.min.y + 32;
    // A body as the character animation keeps it: its feet's y is its sort key.
    const engine::Entity body = app.w().spawn(engine::Transform::from_xyz(cx, foot, 0), client::render::YSort{foot});
    struct Case {
        const char* where;
        float y;
        bool behind;
    } cases[] = {
        {"between the posts and the walls", foot + 13, true},
        {"north of the walls", a1.min.y + 150, true},
        {"just in front of the posts", foot - 1, false},
        {"at the sign", a1.min.y + 6, false},
    };
    for (const Case& c : cases) {
        app.w().get_mut<engine::Transform>(body)->translation.y = c.y;
        // No character animation runs here to keep the key in step with the feet, so both are
        // moved by hand. The frame that follows turns the key into the z being compared.
        app.w().get_mut<client::render::YSort>(body)->key = c.y;
        app.frame();
        const float player_z = app.w().get<engine::Transform>(body)->translation.z;
        const float house_z = app.w().get<engine::Transform>(house)->translation.z;
        // The painter draws the smaller z first.
        if (c.behind) EXPECT_LT(player_z, house_z) << c.where;
        else EXPECT_GT(player_z, house_z) << c.where;
    }
}

// Where a house picture stands on the ground: the first and last drawn columns of its lowest
// drawn row and that row's height above the picture's foot, in world units about the picture's
// middle (it is drawn at half its pixel size).
struct Footing {
    float left = 0, right = 0, lift = 0;
};
// Scans rows from the bottom up and stops at the first one with a drawn pixel. In a picture 100
// wide with columns 10 to 89 drawn in that row, left is (10 - 50) / 2 = -20 and right is (90 - 50)
// / 2 = 20.
std::optional<Footing> footing(const std::string& path) {
    std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/" + path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = window::image::decode_png(std::as_bytes(std::span(bytes.data(), bytes.size())), 64u << 20);
    if (!image) {
        // ADD_FAILURE records the failure but does not stop the test; the empty result does that,
        // through the caller's ASSERT_TRUE.
        ADD_FAILURE() << path << ": " << image.error();
        return std::nullopt;
    }
    const int w = image->width, h = image->height;
    // The fourth byte of a pixel is its alpha, so even a faint pixel counts as drawn. The cast
    // makes the index arithmetic run in size_t instead of int.
    auto drawn = [&](int x, int y) { return image->rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3] != 0; };
    for (int y = h - 1; y >= 0; --y) {
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x)
            if (drawn(x, y)) {
                if (first < 0) first = x;
                last = x;
            }
        // last + 1 is the right edge of the last drawn pixel. Using last alone would make the
        // footing half a unit too narrow.
        if (first >= 0)
            return Footing{(static_cast<float>(first) - w / 2.0f) * 0.5f, (static_cast<float>(last + 1) - w / 2.0f) * 0.5f,
                           static_cast<float>(h - 1 - y) * 0.5f};
    }
    ADD_FAILURE() << path << " draws nothing";
    return std::nullopt;
}

TEST_F(PlotTest, AHousesWallsTakeTheGroundItsPictureStandsOnAtEveryStage) {
    const engine::Entity e = app.remote(owned(0, 0));
    app.frames(2);
    const engine::Entity house = app.w().get<PlotView>(e)->house;
    // One plot entity goes through all 18 combinations. Each new style starts again at stage 0
    // straight after a finished house, so the removal of old walls is covered as well.
    for (HouseStyle style : {HouseStyle::Cottage, HouseStyle::WoodHouse, HouseStyle::ThaiHouse}) {
        for (std::uint8_t stage = 0; stage <= 5; ++stage) {
            SCOPED_TRACE(testing::Message() << "style " << static_cast<int>(style) << ", stage " << int{stage});
            *app.w().get_mut<Plot>(e) = owned(0, stage, false, style);
            app.frames(2);
            // Taken from the look the plug-in has drawn, so the picture measured is the one on
            // show and not one picked by the test.
            const auto picture = plot_pictures(app.w().get<PlotView>(e)->drawn).house;
            const std::vector<shared::world::Rect> solid = walls(0);
            if (stage < 2) {
                // Nothing built, or the cleared site: nothing stands in the way.
                EXPECT_TRUE(solid.empty());
                continue;
            }
            ASSERT_TRUE(picture);
            ASSERT_EQ(solid.size(), 1u);
            const auto foot = footing(*picture);
            ASSERT_TRUE(foot);
            const auto at = app.w().get<engine::Transform>(house)->translation;
            // The footing is relative to the picture's middle and foot, so adding the house's
            // position gives world units. For the cottage at stage 2, left is -69.5 and the house
            // stands at x 608, which puts the wall's west side at 538.5.
            EXPECT_FLOAT_EQ(solid[0].min.x, at.x + foot->left) << *picture;
            EXPECT_FLOAT_EQ(solid[0].max.x, at.x + foot->right) << *picture;
            EXPECT_FLOAT_EQ(solid[0].min.y, at.y + foot->lift) << *picture;
            // The back edge cannot be read off the picture, so only a least depth is asked for.
            // The cottage's block at stage 2, from 356.5 to 464, is 107.5 deep.
            EXPECT_GT(solid[0].max.y, solid[0].min.y + 96) << "the block reaches back under the roof";
        }
    }
}

TEST_F(PlotTest, AWalkIntoAFinishedHousesFrontOrSideStopsAtItsWall) {
    const engine::Entity e = app.remote(owned(0, 5));
    app.frames(2);
    ASSERT_TRUE(app.w().get<Plot>(e));
    const std::vector<shared::world::Rect> solid = walls(0);
    ASSERT_EQ(solid.size(), 1u);
    const shared::world::Rect wall = solid[0];
    const float cx = (wall.min.x + wall.max.x) / 2, mid = (wall.min.y + wall.max.y) / 2;
    struct Case {
        const char* name;
        shared::Position from;
        std::int8_t x, y;
    };
    // Each walk starts 30 units outside the wall it heads for, measured to the body's centre, and
    // keeps one direction throughout. The second case comes in away from the middle, so a block
    // too narrow for the house would let it through.
    const Case cases[] = {
        {"up into the front", {cx, wall.min.y - 30}, 0, 1},
        {"up into the front near its west end", {wall.min.x + 30, wall.min.y - 30}, 0, 1},
        {"east into the west side", {wall.min.x - 30, mid}, 1, 0},
        {"west into the east side", {wall.max.x + 30, mid}, -1, 0},
    };
    const auto& map = app.w().resource<shared::world::CollisionMap>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared::Position p = c.from;
        shared::Facing facing = shared::Facing::Down;
        for (int tick = 0; tick < 60; ++tick) {
            shared::apply_move(p, facing, c.x, c.y, map);
            const shared::world::Rect body = shared::world::Rect::centred({p.x, p.y}, shared::kBodyHalfWidth,
                                                                          shared::kBodyHalfHeight);
            // Checked after every tick, since a body that went into the wall and came out at the
            // far side would look fine at the end.
            ASSERT_FALSE(body.overlaps(wall)) << "at " << p.x << ", " << p.y << " after " << tick + 1 << " ticks";
        }
        // The distance from the body's leading edge to the wall it faces, picked by the walking
        // direction. If it is less than one step, the body was stopped by the wall and not by
        // something before it.
        const float gap = c.y > 0 ? wall.min.y - (p.y + shared::kBodyHalfHeight)
                        : c.x > 0 ? wall.min.x - (p.x + shared::kBodyHalfWidth)
                                  : p.x - shared::kBodyHalfWidth - wall.max.x;
        EXPECT_LT(gap, shared::kMoveStep) << "stopped short of the wall, at " << p.x << ", " << p.y;
    }
}

// Only A1 has a Plot entity, yet 1 is expected near A2, so nearness has to come from the map's
// plots. At x 729 both edges are within 40, at 25 and 35, and A1's centre is closer, 121 against
// 131. At x 740 it is 132 against 120 and A2 wins.
TEST_F(PlotTest, ThePlayerIsNearAPlotWithin40OfItsEdgeAndTheCloserCentreWinsBetweenTwo) {
    app.remote(owned(0, 0));
    struct Case {
        shared::Vec2 at;
        std::optional<std::uint16_t> want;
    } cases[] = {
        {{a1.min.x - 40, 400}, 0},
        {{a1.min.x - 40.01f, 400}, std::nullopt},
        {{600, 400}, 0},                    // inside
        {{a1.max.x + 25, 400}, 0},          // between the two, nearer A1's centre
        {{a1.max.x + 36, 400}, 1},          // nearer A2's centre
        {{a1.min.x - 30, a1.min.y - 30}, std::nullopt},  // off a corner: 42.4 from it
    };
    for (const Case& c : cases) {
        stand_at(c.at);
        app.frame();
        EXPECT_EQ(app.w().resource<NearPlot>().plot, c.want) << c.at.x << " " << c.at.y;
    }
    app.w().despawn(player);
    app.frame();
    EXPECT_FALSE(app.w().resource<NearPlot>().plot);
}

// The limit of 8 is inclusive, as 8.01 already fails. The hammer hint replaces the look hint
// instead of joining it, which is why every list holds a single text.
TEST_F(PlotTest, TheHammerIsOfferedWithin8OfTheEdgeOnceTheStageIsDeliveredAndFSendsIt) {
    const engine::Entity e = app.remote(owned(0, 2, true));
    const std::string look = "[E] Look at plot A1", hammer = "[F] Hammer on the house";
    struct Case {
        shared::Vec2 at;
        std::string who;
        std::string want;
    } cases[] = {
        {{a1.min.x - 8, 400}, "Mali", hammer},
        {{a1.min.x - 8.01f, 400}, "Mali", look},
        {{600, a1.max.y + 8}, "Mali", hammer},
        {{600, 400}, "Somchai", look},  // not the owner, and only the owner builds
    };
    for (const Case& c : cases) {
        stand_at(c.at, c.who);
        EXPECT_EQ(hints(), std::vector<std::string>{c.want}) << c.at.x << " " << c.at.y << " " << c.who;
    }
    // The last case left Somchai standing inside the plot, so this shows that opening the plot to
    // everyone is enough to offer him the hammer.
    app.w().get_mut<Plot>(e)->helpers = shared::housing::Helpers::Everyone;
    EXPECT_EQ(hints(), std::vector<std::string>{hammer});
    app.w().get_mut<Plot>(e)->delivered[0] = 0;  // the stage still lacks something
    EXPECT_EQ(hints(), std::vector<std::string>{look});

    *app.w().get_mut<Plot>(e) = owned(0, 2, true);
    stand_at({600, 400});
    app.keys().press(engine::KeyCode::KeyF);
    app.frame();
    // F stays down but no longer counts as just pressed, so the second frame must not send the
    // action again.
    app.keys().clear_just();
    app.frame();
    const auto sent = app.take_sent<HousingAction>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (HousingAction{HousingAction::Work{0}}));
    // Pins the place of Work among the action's alternatives; the comparison above would still
    // pass if they were reordered.
    EXPECT_EQ(sent[0].value.index(), 8u);
    // With a text field holding the keys F does nothing.
    app.insert_resource(engine::InterfaceFocus{});
    app.w().resource_mut<engine::InterfaceFocus>().typing = true;
    // F is still held from the first half, so it has to be released and pressed anew. Otherwise
    // the silence could come from the held key and not from the text field.
    app.keys().release(engine::KeyCode::KeyF);
    app.keys().clear_just();
    app.keys().press(engine::KeyCode::KeyF);
    app.frame();
    EXPECT_TRUE(app.take_sent<HousingAction>().empty());
}

TEST_F(PlotTest, WithoutAConnectionToSendOnTheHammerIsNotOffered) {
    app.remote(owned(0, 2, true));
    stand_at({600, 400});
    EXPECT_EQ(hints(), std::vector<std::string>{"[F] Hammer on the house"});
    // Plot and player are left as they were, so the missing sender is the only thing that can
    // change the hint.
    app.w().remove<net::MessageSender<HousingAction>>(app.client());
    EXPECT_EQ(hints(), std::vector<std::string>{"[E] Look at plot A1"});
}

// The player stands straight below the sign's foot, so the y offset is the whole distance: 259
// shows the label and 260 already hides it.
TEST_F(PlotTest, LabelsShowUnder260FromTheSignsFoot) {
    const engine::Entity e = app.remote(Plot{});
    const shared::Vec2 foot{a1.min.x + 14, a1.min.y + 6};
    stand_at({foot.x, foot.y - 259});
    app.frames(2);
    const engine::Entity label = app.w().get<PlotView>(e)->label;
    // The label is an interface node with ui::Visibility, a different type from the
    // engine::Visibility that the pictures carry.
    EXPECT_EQ(*app.w().get<engine::ui::Visibility>(label), engine::ui::Visibility::Inherited);
    stand_at({foot.x, foot.y - 260});
    app.frame();
    EXPECT_EQ(*app.w().get<engine::ui::Visibility>(label), engine::ui::Visibility::Hidden);
}

TEST_F(PlotTest, TheLabelBoxStaysCentredOverTheSignAtAnyInterfaceScale) {
    // A camera 100 units left of and 50 below the sign's foot, a canvas of 2 pixels a unit.
    const shared::Vec2 foot{a1.min.x + 14, a1.min.y + 6};
    app.w().spawn(client::render::WorldCamera{}, engine::Transform::from_xyz(foot.x - 100, foot.y - 50, 0));
    // The canvas carries its pixels per unit in the z of its scale; x and y stay 1.
    app.w().spawn(client::render::Canvas{}, engine::Transform{}.with_scale({1, 1, 2}));
    engine::Window window;
    window.physical_width = 1280;
    window.physical_height = 720;
    app.w().spawn(window, engine::PrimaryWindow{});
    const engine::Entity e = app.remote(Plot{});
    // Only 40 units from the sign, well inside the labels' range, so the label is not hidden while
    // its place is checked.
    stand_at({foot.x, foot.y - 40});
    // The foot lifted 34 units lands at (640 + 200, 360 - 168) window pixels.
    for (float scale : {1.0f, 2.0f}) {
        app.insert_resource(engine::ui::UiScale{scale});
        app.frames(2);
        const auto& node = *app.w().get<engine::ui::Node>(app.w().get<PlotView>(e)->label);
        // Node positions are in interface units, so window pixels are divided by the scale, and
        // half the box's width of 160 is taken off to centre it. 840 gives left 760 at scale 1 and
        // 340 at scale 2; for top, 192 gives 176 and 80.
        EXPECT_EQ(node.left, engine::ui::px(840 / scale - 80)) << scale;
        EXPECT_EQ(node.top, engine::ui::px(192 / scale - 16)) << scale;
        EXPECT_EQ(node.width, engine::ui::px(160));
    }
}

TEST_F(PlotTest, AHammerHitSoundsAndJoltsTheHouseHalfAUnitAboutWhereItStands) {
    const engine::Entity e = app.remote(owned(0, 3));
    app.frames(2);
    const engine::Entity house = app.w().get<PlotView>(e)->house;
    const float base = app.w().get<engine::Transform>(house)->translation.x;
    const shared::Vec2 c{(a1.min.x + a1.max.x) / 2, a1.min.y + 32};
    app.clear_sounds();
    app.receive(shared::housing::BuildHit{0, false});
    app.receive(shared::housing::BuildHit{7, true});  // no such plot
    app.frame();
    // Two hits arrived but one sound is expected: the hit on plot 7 is dropped, as the map has
    // only plots 0 and 1. The sound is placed at the house's foot, 608, 352.
    EXPECT_EQ(app.sounds(), (std::vector<harness::Heard>{harness::heard("gather.chop", c)}));
    // Hit after hit, the house shakes about the same place and comes to rest on it.
    std::set<float> xs;
    // A new hit follows every five frames, before the shake has ended, so the resting place never
    // enters the set. If a jolt were added to the present position instead of the resting one, x
    // would drift and the set would hold more than two values.
    for (int hit = 0; hit < 4; ++hit) {
        for (int i = 0; i < 5; ++i) {
            app.frame();
            xs.insert(app.w().get<engine::Transform>(house)->translation.x);
        }
        // Only the last of the four hits carries true, which gives the landing sound checked at
        // the end in place of the chop.
        app.receive(shared::housing::BuildHit{0, hit == 3});
    }
    EXPECT_EQ(xs, (std::set<float>{base - 0.5f, base + 0.5f}));
    // With no more hits, half a second is enough for the shake to end. The component must be gone
    // and x must be exactly the starting value, with no remainder left over.
    app.seconds(0.5);
    EXPECT_EQ(app.w().get<engine::Transform>(house)->translation.x, base);
    EXPECT_FALSE(app.w().get<Shake>(house));
    EXPECT_EQ(app.sounds().back(), harness::heard("gather.logs_land", c));
}

// Only the sine's sign matters; the size is always half a unit. The angle is 60 times the
// argument, so 0.01 gives 0.6, and the sign changes near 0.052 and 0.105, where the angle passes
// pi and two pi.
TEST(ShakeOffset, FollowsTheSignOfTheSine) {
    EXPECT_EQ(shake_offset(0.01f), 0.5f);
    EXPECT_EQ(shake_offset(0.06f), -0.5f);  // sin(3.6) < 0
    EXPECT_EQ(shake_offset(0.11f), 0.5f);   // sin(6.6) > 0
}

}  // namespace
