// Game events as sound requests: combat, monster deaths (only for a death), swings, footsteps,
// equipment changes (none for the server's first inventory) and the mute key.
#include "client/actors/effects.hpp"
#include "client/common/inventory.hpp"
#include "engine/scene/input.hpp"
#include "harness/audio_world.hpp"
#include "shared/items.hpp"
#include "shared/protocol/session.hpp"
#include "shared/world.hpp"

using namespace audio_world;
using client::effects::CombatEventKind;
using client::effects::CombatFx;
using shared::combat::MobKind;
using shared::combat::Weapon;
using engine::Entity;

namespace {

// Every key an event can ask for, so the table never drops one.
constexpr std::string_view kKeys = R"(
    "combat.hit": (bus: Sfx), "combat.hit_player": (bus: Sfx), "combat.swing": (bus: Sfx), "combat.bow": (bus: Sfx),
    "item.potion": (bus: Sfx), "player.death": (bus: Sfx), "mob.slime.hurt": (bus: Sfx),
    "mob.wolf.attack": (bus: Sfx), "mob.wolf.death": (bus: Sfx), "mob.goblin.hurt": (bus: Sfx),
    "mob.goblin.death": (bus: Sfx), "step.dirt": (bus: Sfx), "step.grass": (bus: Sfx),
    "item.equip_weapon": (bus: Sfx), "item.equip_armor": (bus: Sfx), "ui.drop_slot": (bus: Ui))";

struct GameEvents : AudioWorld {
    Entity me, other, slime, wolf, goblin;
    void SetUp() override {
        start(kKeys, {});
        me = local_player({0, 0});
        other = w.spawn(shared::Position{100, 0}, shared::PlayerId{});
        slime = w.spawn(shared::Position{50, 50}, MobKind::Slime);
        wolf = w.spawn(shared::Position{60, 0}, MobKind::Wolf);
        goblin = w.spawn(shared::Position{200, 0}, MobKind::Goblin);
    }
    // Writes one event and runs one frame, so the result also holds whatever earlier changes, such
    // as a despawn, cause in that frame.
    std::vector<Heard> combat(std::optional<Entity> source, Entity target, CombatEventKind kind,
                              std::optional<Weapon> weapon = std::nullopt) {
        w.write_message(CombatFx{source, target, 5.0f, kind, weapon, false});
        return frame();
    }
};

}  // namespace

TEST_F(GameEvents, CombatEventsAskForTheirSoundsWhereTheyHappen) {
    const shared::Vec2 at_slime{50, 50}, at_other{100, 0}, at_goblin{200, 0};
    struct Case {
        const char* what;
        std::optional<Entity> source;
        Entity target;
        CombatEventKind kind;
        std::optional<Weapon> weapon;
        std::vector<Heard> expected;
    };
    const std::vector<Case> cases = {
        {"slime hits another player", slime, other, CombatEventKind::Hit, std::nullopt,
         {heard("combat.hit_player", at_slime), heard("combat.hit_player", at_other)}},
        {"wolf hits me", wolf, me, CombatEventKind::Hit, std::nullopt,
         {heard("mob.wolf.attack"), heard("combat.hit_player")}},
        {"I hit a goblin", me, goblin, CombatEventKind::Hit, Weapon::Sword,
         {heard("combat.hit"), heard("mob.goblin.hurt")}},
        {"another player hits a goblin", other, goblin, CombatEventKind::Hit, Weapon::Axe,
         {heard("combat.hit", at_goblin), heard("mob.goblin.hurt", at_goblin)}},
        {"a hit from nobody", std::nullopt, other, CombatEventKind::Hit, std::nullopt,
         {heard("combat.hit_player", at_other)}},
        {"another player drinks", std::nullopt, other, CombatEventKind::Heal, std::nullopt,
         {heard("item.potion", at_other)}},
        {"another player dies", goblin, other, CombatEventKind::Death, std::nullopt, {}},
        {"I die", wolf, me, CombatEventKind::Death, std::nullopt, {heard("player.death")}},
        {"the target has no position", wolf, w.spawn(), CombatEventKind::Hit, std::nullopt, {}},
    };
    // The cases share one world and run in order, which works because none of them removes or
    // moves an entity.
    for (const Case& c : cases) EXPECT_EQ(combat(c.source, c.target, c.kind, c.weapon), c.expected) << c.what;
}

TEST_F(GameEvents, AMonsterSoundsItsDeathOnlyWhenItDies) {
    w.despawn(wolf);  // out of range, a map change or a disconnect
    // A removal alone makes no sound, since it does not say that the monster died.
    EXPECT_EQ(frame(), std::vector<Heard>{});

    EXPECT_EQ(combat(me, goblin, CombatEventKind::Death), std::vector<Heard>{heard("mob.goblin.death", shared::Vec2{200, 0})})
        << "at the monster's position, even when I killed it";
    w.despawn(goblin);
    EXPECT_EQ(frame(), std::vector<Heard>{}) << "no second death sound at the removal";

    // The death event may be read after the replicated monster is already gone.
    w.get_mut<shared::Position>(slime)->x = 70;
    // No frame runs between the move to x = 70 and the removal, yet the sound is expected at (70,
    // 50). The position therefore has to be taken at the moment of removal, not from the last
    // frame.
    w.despawn(slime);
    EXPECT_EQ(combat(me, slime, CombatEventKind::Death), std::vector<Heard>{heard("mob.slime.death", shared::Vec2{70, 50})});
    // The first event used up what was remembered of the removed slime, so a repeated one finds
    // nothing to play.
    EXPECT_EQ(combat(me, slime, CombatEventKind::Death), std::vector<Heard>{}) << "once";
}

TEST_F(GameEvents, ALateDeathEventForAMonsterLongGoneIsSilent) {
    w.despawn(goblin);
    // A removed monster is remembered for a limited time. The test above needs it in the frame
    // right after the removal, and this one needs it gone after 25 frames of 0.1 s.
    for (int i = 0; i < 25; ++i) frame();  // 2.5 s
    EXPECT_EQ(combat(me, goblin, CombatEventKind::Death), std::vector<Heard>{});
}

TEST_F(GameEvents, SwingsSoundAsMeleeOrBow) {
    // Four swings give three requests. The bow has its own key and the rod shares the one for
    // melee, while the last swinger has no position and is dropped. Mine is the one without a
    // position.
    w.write_message(client::effects::SwingFx{other, Weapon::Sword, {}, 0.0f});
    w.write_message(client::effects::SwingFx{me, Weapon::Bow, {}, 0.0f});
    w.write_message(client::effects::SwingFx{other, Weapon::Rod, {}, 0.0f});
    w.write_message(client::effects::SwingFx{w.spawn(), Weapon::Sword, {}, 0.0f});
    EXPECT_EQ(frame(), (std::vector<Heard>{heard("combat.swing", shared::Vec2{100, 0}), heard("combat.bow"),
                                           heard("combat.swing", shared::Vec2{100, 0})}));
}

TEST_F(GameEvents, FootstepsOfPlayersSoundByTheGroundUnderThem) {
    using client::audio::Footstep;
    // Without a map there is no ground to look up. The step is dropped and not kept for later:
    // once the map exists, the list below holds one step at (10, 10), not two.
    w.write_message(Footstep{other, {10, 10}});
    EXPECT_EQ(frame(), std::vector<Heard>{}) << "no world yet";

    shared::world::WorldMap world;
    shared::world::MapSection hall;
    hall.rect = shared::world::Rect{{0, 0}, {100, 100}};
    // Carpet shares its key with dirt, so inside this hall "step.dirt" is expected.
    hall.base_ground = shared::world::GroundKind::Carpet;
    world.sections.push_back(hall);
    w.insert_resource(std::move(world));
    w.insert(me, shared::PlayerId{});
    w.write_message(Footstep{other, {10, 10}});
    w.write_message(Footstep{me, {20, 20}});
    // This point lies outside the only section, and grass is the ground expected there.
    w.write_message(Footstep{other, {500, 500}});
    // The wolf has no PlayerId, so its step is silent even though it is inside the hall.
    w.write_message(Footstep{wolf, {20, 20}});
    // The position is that of the step and not of the walker: the other player stands at (100, 0)
    // but is heard at (10, 10).
    EXPECT_EQ(frame(), (std::vector<Heard>{heard("step.dirt", shared::Vec2{10, 10}), heard("step.dirt"),
                                           heard("step.grass", shared::Vec2{500, 500})}));
}

TEST_F(GameEvents, EquipmentChangesSoundButTheServersFirstInventoryDoesNot) {
    using client::inventory::LocalInventory;
    shared::items::ItemDb db;
    // An item is known by its index in the database: helmet 0, cap 1, axe 2. The stacks and the
    // kinds set below rely on this order.
    for (const char* key : {"helmet", "cap", "axe"}) {
        shared::items::ItemDef def;
        def.key = key;
        db.items.push_back(std::move(def));
    }
    db.items[2].kind = shared::items::Tool{Weapon::Axe, 1.0f};
    db.items[0].kind = db.items[1].kind = shared::items::Armor{};
    w.insert_resource(std::move(db));
    w.insert_resource(LocalInventory{});
    // Looks the inventory up anew on each call. `auto&` is needed, since plain `auto` would return
    // a copy and the edits would be lost.
    auto slots = [&]() -> auto& { return w.resource_mut<LocalInventory>().inventory.equipment; };

    EXPECT_EQ(frame(), std::vector<Heard>{}) << "the empty inventory made at start";
    slots()[0] = shared::items::ItemStack{0, 1, 0, 0, 0};
    slots()[1] = shared::items::ItemStack{2, 1, 0, 0, 0};
    EXPECT_EQ(frame(), std::vector<Heard>{}) << "the server's first inventory makes no burst";

    // Slot 0 goes from item 0, the helmet, to item 1, the cap. Another item in a slot that was
    // already filled counts as equipping.
    slots()[0]->item = 1;
    EXPECT_EQ(frame(), std::vector<Heard>{heard("item.equip_armor")});
    slots()[1]->count = 3;
    slots()[1]->level = 2;
    EXPECT_EQ(frame(), std::vector<Heard>{}) << "count and enhancement alone are silent";
    // The item stays the axe, but a new uid means another piece of it, so it sounds like a fresh
    // one.
    slots()[1]->uid = 77;
    slots()[0].reset();
    // Requests follow the order of the slots, not of the edits: slot 0 was emptied last but is
    // heard first.
    EXPECT_EQ(frame(), (std::vector<Heard>{heard("ui.drop_slot"), heard("item.equip_weapon")}));
    EXPECT_EQ(frame(), std::vector<Heard>{}) << "nothing changed";
}

TEST_F(GameEvents, AnInventoryHoldingEquipmentFromTheStartIsTheBaseline) {
    client::inventory::LocalInventory inv;
    // Here the first inventory seen already holds an item, so it is taken as the starting state at
    // once. An empty one is not, as the test above shows, or the server's first inventory would
    // sound for each filled slot.
    inv.inventory.equipment[3] = shared::items::ItemStack{0, 1, 0, 0, 0};
    w.insert_resource(inv);
    EXPECT_EQ(frame(), std::vector<Heard>{});
    // Only slot 4 is new, so one request is expected; slot 3 is unchanged. No database was
    // inserted, so item 0 cannot be looked up.
    w.resource_mut<client::inventory::LocalInventory>().inventory.equipment[4] = shared::items::ItemStack{0, 1, 0, 0, 0};
    EXPECT_EQ(frame(), std::vector<Heard>{heard("item.equip_armor")}) << "an item unknown to the database is armour";
}

TEST_F(GameEvents, CtrlMOnTheEngineKeyboardTogglesMuteUnlessAFieldHasTheKeys) {
    using client::audio::Mixer;
    using engine::KeyCode;
    app.add_plugins(engine::InputPlugin{});
    auto keys = [&]() -> engine::InputInjector& { return w.resource_mut<engine::InputInjector>(); };
    // `muted` is the state after the step and carries over to the next one, so a row can be read
    // only together with the one before it.
    struct Step {
        const char* what;
        bool ctrl, m;
        engine::InterfaceFocus focus;
        bool muted;  // after the step
    };
    // The expected states run false, false, true, false, false, true. The login screen does not
    // block the chord, so that step switches the sound back on. The typing step leaves it
    // unchanged, which shows as false twice in a row.
    const std::vector<Step> steps = {
        {"M alone", false, true, {}, false},
        {"Ctrl alone", true, false, {}, false},
        {"Ctrl+M", true, true, {}, true},
        {"Ctrl+M on the login screen", true, true, {.screen = true}, false},
        {"Ctrl+M while a text field has the keys", true, true, {.typing = true}, false},
        {"Ctrl+M again", true, true, {}, true},
    };
    for (const Step& s : steps) {
        w.insert_resource(s.focus);
        if (s.ctrl) keys().hold_key(KeyCode::ControlLeft);
        if (s.m) keys().press_key(KeyCode::KeyM);
        frame();
        frame();
        // Ctrl is let go at the end of the step so that it is not still held in the next one. A
        // step runs three frames and may toggle only once.
        if (s.ctrl) keys().release_key(KeyCode::ControlLeft);
        frame();
        EXPECT_EQ(w.resource<Mixer>().muted, s.muted) << s.what;
    }
    // Typed quickly, Ctrl goes up within the frame M goes down: still the chord.
    w.insert_resource(engine::InterfaceFocus{});
    keys().hold_key(KeyCode::ControlLeft);
    keys().press_key(KeyCode::KeyM);
    keys().release_key(KeyCode::ControlLeft);
    frame();
    frame();
    EXPECT_FALSE(w.resource<Mixer>().muted) << "a quick Ctrl+M";
}
