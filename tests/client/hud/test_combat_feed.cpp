// Combat feedback: floating numbers, hit flashes and the bars over monsters and players.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/sprite.hpp"
#include "hud_app.hpp"
#include "net/entity_map.hpp"

namespace {

using namespace client::combat_ui;
using hud_app::HudApp;
namespace ui = engine::ui;
using shared::combat::CombatEvent;
using shared::combat::EventKind;
using shared::combat::MobKind;

// Builds an event as it comes from the server: the target goes through the wire form of its
// entity, the first field stays empty and the weapon is the sword whatever the kind.
CombatEvent event(engine::Entity target, float amount, EventKind kind, bool crit = false) {
    return CombatEvent{std::nullopt, net::to_wire(target), amount, kind, Weapon::Sword, crit};
}

TEST(CombatFeed, FloaterStylesFollowTheEventAndWhoWasHit) {
    struct Case {
        EventKind kind;
        float amount;
        bool crit, on_local;
        std::optional<std::string> text;
        float size;
    };
    // A hit on the local player takes a minus and drops the "!", but a critical one keeps the
    // larger size: 7 gives "-7" at 22. Rounding comes before the trailing zero is cut, so 99.96
    // becomes "100" and not "100.0". A death has words only for the local player; for others there
    // is no style at all.
    const Case cases[] = {
        {EventKind::Damage, 12, true, false, "12!", 22},   {EventKind::Damage, 12.5f, false, false, "12.5", 16},
        {EventKind::Damage, 7, true, true, "-7", 22},      {EventKind::Damage, 7, false, true, "-7", 16},
        {EventKind::Heal, 5, false, true, "+5", 16},       {EventKind::Death, 0, false, true, "You died", 16},
        {EventKind::Death, 0, false, false, std::nullopt, 0},
        // At most one decimal, as people write amounts: a multiplied float's noise never shows.
        {EventKind::Damage, 17.400002f, false, false, "17.4", 16}, {EventKind::Damage, 17.400002f, true, false, "17.4!", 22},
        {EventKind::Damage, 99.96f, false, false, "100", 16},      {EventKind::Damage, 0.04f, false, false, "0", 16},
        {EventKind::Damage, 1e6f, false, false, "1000000", 16},    {EventKind::Heal, 2.26f, false, true, "+2.3", 16},
        {EventKind::Damage, 150.0001f, false, true, "-150", 16},
    };
    for (const Case& c : cases) {
        const auto style = floater_style(CombatEvent{std::nullopt, {}, c.amount, c.kind, std::nullopt, c.crit}, c.on_local, "You died");
        // Stops the test on a mismatch, since the lines below read both optionals. A case that
        // expects no text ends at the continue.
        ASSERT_EQ(style.has_value(), c.text.has_value());
        if (!style) continue;
        EXPECT_EQ(style->text, *c.text);
        EXPECT_EQ(style->size, c.size);
    }
}

TEST(CombatFeed, ACriticalHitOnTheTrollFloatsAboveItFlashesItAndFadesAsItRises) {
    HudApp app;
    app.spawn_player({0, 0});
    const engine::Entity troll = app.spawn_mob(MobKind::CaveTroll, {100, 0}, 900, 1000);
    // The flash is a tint on the actor's sprite, so the troll needs one for the colour checks
    // below.
    app.w().insert(troll, engine::Sprite{});
    app.receive(event(troll, 12, EventKind::Damage, true));
    app.frames(2);
    ASSERT_EQ(app.count<engine::With<Floater>>(), 1u);
    const engine::Entity floater = *app.w().query<engine::Entity, engine::With<Floater>>().single();
    EXPECT_EQ(app.w().get<ui::Text>(floater)->value, "12!");
    EXPECT_EQ(app.w().get<ui::TextFont>(floater)->size, 22);
    EXPECT_EQ(app.w().get<Floater>(floater)->y, 84);
    // The flash lowers green and blue and leaves red full, so the sprite turns reddish; white is
    // its resting colour.
    EXPECT_EQ(app.w().get<engine::Sprite>(troll)->color, engine::Srgba::rgb(1.0f, 0.45f, 0.45f));
    // Frames of 1/60 s: the floater has aged one frame when the second frame ends.
    const float start_top = 360 - 84 - 20;
    while (app.w().get<Floater>(floater)->age < 0.45f - 1e-4f) app.frame();
    // 0.45 of 0.9 s is half the floater's life. By then the alpha is down to 0.75 and the top has
    // gone from 256 to 241.
    const float t = app.w().get<Floater>(floater)->age / 0.9f;
    EXPECT_NEAR(t, 0.5f, 1e-3f);
    EXPECT_NEAR(app.w().get<ui::TextColour>(floater)->colour.a, 0.75f, 1e-3f);
    EXPECT_NEAR(app.w().get<ui::Node>(floater)->top.value, start_top - 15, 0.05f);
    EXPECT_EQ(app.w().get<ui::Node>(floater)->left.value, 640 + 100 - 8);
    EXPECT_EQ(app.w().get<engine::Sprite>(troll)->color, engine::Srgba::WHITE);  // the flash lasted 0.15 s
    // 0.45 + 0.5 s is past the 0.9 s life, so the floater's entity is gone and not merely
    // transparent.
    app.seconds(0.5);
    EXPECT_FALSE(app.w().alive(floater));
}

TEST(CombatFeed, FloatersOfOneHitOnOneActorStackAboveEachOtherAndYouDiedStaysToBeRead) {
    HudApp app;
    const engine::Entity me = app.spawn_player({0, 0});
    const engine::Entity slime = app.spawn_mob(MobKind::Slime, {100, 0});
    // The damage and the death reach the same actor together, which is the case where one text
    // would cover the other. The slime's hit, at the same moment, shows that stacking is counted
    // for each actor separately.
    app.receive(event(me, 150, EventKind::Damage));
    app.receive(event(me, 0, EventKind::Death));
    app.receive(event(slime, 41.25f, EventKind::Damage));
    app.frames(3);
    // Nodes are found by their words, so each text in this test has to be different.
    auto floater_saying = [&](const std::string& text) {
        return app.node_where<ui::Text>([&](const ui::Text& t) { return t.value == text; });
    };
    const engine::Entity hit = floater_saying("-150"), died = floater_saying("You died"), other = floater_saying("41.3");
    // "You died" sits over the damage number by at least the number's height, not on its point.
    EXPECT_LE(app.w().get<ui::Node>(died)->top.value, app.w().get<ui::Node>(hit)->top.value - 16);
    EXPECT_EQ(app.w().get<FloaterStack>(other)->lift, 0);  // another actor's floater is not lifted
    // A hit a moment later on the same actor starts at the point again once the others are old.
    app.seconds(0.6);
    app.receive(event(me, 3, EventKind::Damage));
    app.frames(2);
    EXPECT_EQ(app.w().get<FloaterStack>(floater_saying("-3"))->lift, 0);
    // Over 1.2 s have passed by now: the damage number has run out, while the death text lives
    // longer than an ordinary floater.
    app.seconds(0.6);
    EXPECT_FALSE(app.w().alive(hit));
    EXPECT_TRUE(app.w().alive(died));
}

TEST(CombatFeed, AnAmountThatIsNotANumberIsRefusedBeforeAnythingSeesIt) {
    HudApp app;
    const engine::Entity mob = app.spawn_mob(MobKind::Slime, {0, 0});
    std::vector<client::effects::CombatFx> seen;
    // Reading in the Last schedule sees what the frame's earlier schedules passed on, so a refused
    // event must be missing here too and not only from the floaters.
    app.add_systems(engine::Schedule::Last, [&](engine::MessageReader<client::effects::CombatFx> r) {
        for (const auto& m : r.read()) seen.push_back(m);
    });
    // Not-a-number and infinity are each refused, one as damage and one as healing. The death that
    // follows has a finite amount and gets through, so a bad event does not hold up those after
    // it.
    app.receive(event(mob, std::nanf(""), EventKind::Damage));
    app.receive(event(mob, INFINITY, EventKind::Heal));
    app.receive(event(mob, 3, EventKind::Death));
    app.frames(2);
    ASSERT_EQ(seen.size(), 1u);  // only the death, which shows nothing for a monster
    EXPECT_EQ(seen[0].kind, client::effects::CombatEventKind::Death);
    EXPECT_EQ(app.count<engine::With<Floater>>(), 0u);
}

TEST(CombatFeed, BarsShowForTheDamagedAndTheTargetRedWithALevelForMonstersGreenForPlayers) {
    HudApp app;
    app.spawn_player({0, 0});
    // Spawned at full health, this wolf gives no reason to show a bar until it becomes the target.
    const engine::Entity full = app.spawn_mob(MobKind::Wolf, {50, 0});
    app.w().insert(full, shared::combat::MobLevel{3});
    const engine::Entity hurt = app.spawn_mob(MobKind::Slime, {-50, 0}, 10, 30);
    // A PlayerId without the local player's mark makes this another player, at half health.
    const engine::Entity other = app.w().spawn(shared::Position{0, 80}, shared::PlayerId{}, shared::combat::Health{50, 100});
    app.frames(3);  // spawned, then shown, then laid out
    auto bar_of = [&](engine::Entity e) {
        return app.node_where<OverheadBar>([e](const OverheadBar& b) { return b.entity == e; });
    };
    EXPECT_FALSE(app.visible(bar_of(full)));
    EXPECT_TRUE(app.visible(bar_of(hurt)));
    EXPECT_TRUE(app.visible(bar_of(other)));
    // The unhurt wolf's hidden bar is counted as well: each actor gets its bar at once and only
    // its visibility changes.
    EXPECT_EQ(app.count<engine::With<OverheadBar>>(), 3u);  // none for the local player
    app.w().resource_mut<CurrentTarget>().entity = full;
    app.frames(2);
    EXPECT_TRUE(app.visible(bar_of(full)));
    // A monster's bar holds the fill first and the level label second; a player's holds the fill
    // alone. The checks by index below depend on that order.
    const auto& children = *app.w().get<engine::Children>(bar_of(full));
    ASSERT_EQ(children.entities().size(), 2u);
    EXPECT_EQ(app.text(children.entities()[1]), "Lv3");
    EXPECT_EQ(app.w().get<ui::BackgroundColour>(children.entities()[0])->colour, ui::Colour::srgb(0.85f, 0.20f, 0.20f));
    const auto& theirs = *app.w().get<engine::Children>(bar_of(other));
    ASSERT_EQ(theirs.entities().size(), 1u);
    EXPECT_EQ(app.w().get<ui::BackgroundColour>(theirs.entities()[0])->colour, ui::Colour::srgb(0.30f, 0.80f, 0.30f));
    // The fill's width is the share of health left: 50 of 100 is 50 percent.
    EXPECT_EQ(app.w().get<ui::Node>(theirs.entities()[0])->width, ui::percent(50));
    // The bar is an entity apart from its actor and has to go when the actor does, or it would
    // stay on the screen with nothing under it.
    app.w().despawn(hurt);
    app.frames(2);
    EXPECT_EQ(app.count<engine::With<OverheadBar>>(), 2u);
}

}  // namespace
