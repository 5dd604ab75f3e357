#include "client/shell/app.hpp"

#include <algorithm>
#include <cstdio>

#include "client/actors/chop_fx.hpp"
#include "client/actors/effects_fx.hpp"
#include "client/actors/fishing.hpp"
#include "client/actors/world_texts.hpp"
#include "client/actors/gather.hpp"
#include "client/actors/housing_view.hpp"
#include "client/actors/loot.hpp"
#include "client/actors/loot_fly.hpp"
#include "client/actors/loot_glow.hpp"
#include "client/actors/mobs.hpp"
#include "client/actors/npc.hpp"
#include "client/actors/player.hpp"
#include "client/actors/townsfolk_view.hpp"
#include "client/actors/workers.hpp"
#include "client/common/play_end.hpp"
#include "client/crafting/craft_ui.hpp"
#include "client/crafting/forge_ui.hpp"
#include "client/crafting/shop_ui.hpp"
#include "client/crafting/trade_ui.hpp"
#include "client/hud/boss_ui.hpp"
#include "client/hud/combat_ui.hpp"
#include "client/hud/minimap.hpp"
#include "client/hud/stats_ui.hpp"
#include "client/hud/territory_ui.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/inventory/inventory_ui.hpp"
#include "client/inventory/quickbar_ui.hpp"
#include "client/login/account_ui.hpp"
#include "client/login/login_plugin.hpp"
#include "client/login/reconnect.hpp"
#include "client/login/touch.hpp"
#include "client/panels/housing_ui.hpp"
#include "client/panels/mall.hpp"
#include "client/panels/mall_topup.hpp"
#include "client/panels/market_ui.hpp"
#include "client/panels/social_ui.hpp"
#include "client/panels/travel_ui.hpp"
#include "client/shell/audio.hpp"
#include "client/shell/broken.hpp"
#include "client/shell/i18n.hpp"
#include "client/shell/loading.hpp"
#include "client/shell/music.hpp"
#include "client/shell/settings.hpp"
#include "client/ui_kit/egui_kit.hpp"
#include "client/ui_kit/keep_apart.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "client/world_view/anim.hpp"
#include "client/world_view/fire.hpp"
#include "client/world_view/fog.hpp"
#include "client/world_view/iso.hpp"
#include "client/world_view/lighting.hpp"
#include "client/world_view/ground_bake.hpp"
#include "client/world_view/map_view.hpp"
#include "client/world_view/prop_stream.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/shaders.hpp"
#include "client/world_view/shadow.hpp"
#include "client/world_view/sway.hpp"
#include "client/world_view/wind.hpp"
#include "engine/log.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/window_glue.hpp"
#include "net/layer.hpp"
#include "net/link.hpp"
#include "net/prediction.hpp"
#include "net/protocol_plugin.hpp"
#include "shared/data_pack.hpp"
#include "shared/env.hpp"

namespace client::app {
namespace {

void setup_status(engine::Commands commands, engine::Res<shared::lang::Lang> lang) {
    namespace ui = engine::ui;
    ui::Node node;
    node.position = ui::Position::Absolute;
    node.top = ui::px(14);
    node.width = ui::percent(100);
    node.justify_content = ui::JustifyContent::Centre;
    // Only words across the top: clicks go through to the health panel and buttons under it.
    commands.spawn(StatusText{}, std::move(node), ui::Text{connecting_text(*lang)}, ui::TextFont{{}, 16, 0},
                   ui::TextLayout{ui::Justify::Centre, ui::LineBreak::WordBoundary},
                   ui::TextShadow{{4, 4}, ui::Colour::linear(0, 0, 0, 0.75f)}, ui::IgnorePicking{});
}

using StatusLines = engine::Query<engine::ui::Text, engine::With<StatusText>>;

// The status line's row along the top, and the one below the HUD's buttons it takes where its
// words would lie over them (a narrow window brings the buttons under the centre).
constexpr float kStatusTop = 14, kStatusGap = 6;

void keep_status_clear(engine::Query<engine::ui::Node, const engine::ui::ComputedNode,
                                     const engine::ui::ComputedText, engine::With<StatusText>> lines,
                       engine::Query<const engine::ui::ComputedNode, engine::With<ui_kit::KeepClear>> hud) {
    namespace ui = engine::ui;
    for (auto [node, computed, laid] : lines) {
        // The words where they stand in their own row: the test never reads the moved place,
        // so the line cannot swing between the two.
        const float words = laid.layout.width, height = computed.rect.height();
        const float left = computed.rect.x0 + (computed.rect.width() - words) / 2, right = left + words;
        float top = kStatusTop;
        for (const ui::ComputedNode& box : hud) {
            if (!box.visible || box.rect.y0 >= kStatusTop + height || box.rect.y1 <= kStatusTop) continue;
            if (box.rect.x1 > left && box.rect.x0 < right) top = std::max(top, box.rect.y1 + kStatusGap);
        }
        ui::Node n = node.read();
        n.top = ui::px(top);
        node.set_if_neq(n);
    }
}

// The one status line's text, or nothing when there is none or more than one.
std::string* single_line(StatusLines& lines) {
    if (lines.count() != 1) return nullptr;
    for (auto line : lines) return &line->value;
    return nullptr;
}

// The hello goes out whenever a connection comes up; the line shows it only when it is alone.
void on_connected(engine::Trigger<engine::OnAdd<net::Connected>> trigger,
                  engine::Query<net::MessageSender<shared::ClientHello>> senders, StatusLines lines,
                  engine::Res<shared::lang::Lang> lang) {
    auto sender = senders.get(trigger.target());
    if (!sender) return;
    (*sender)->send<shared::ControlChannel>(shared::ClientHello{patcher::kProtocol});
    if (std::string* line = single_line(lines)) *line = waiting_text(*lang);
}

void on_disconnected(engine::Trigger<engine::OnAdd<net::Disconnected>> trigger,
                     engine::Query<const net::Disconnected> dropped, StatusLines lines,
                     engine::Res<shared::lang::Lang> lang) {
    const net::Disconnected* state = dropped.get(trigger.target());
    std::string* line = single_line(lines);
    if (state && line) *line = disconnected_text(*lang, state->reason.text());
}

// The link moves with every answer even without a status line: the reconnection depends on it.
void handle_welcome(engine::Local<WelcomeTimer> timer, engine::Query<net::MessageReceiver<shared::ServerWelcome>> answers,
                    engine::ResMut<reconnect::Link> link, engine::Res<engine::Time> time, StatusLines lines,
                    engine::Res<shared::lang::Lang> lang) {
    const auto now = static_cast<float>(time->elapsed_secs());
    std::optional<std::string> text = expire_welcome(*timer, now);
    for (auto receiver : answers)
        for (const shared::ServerWelcome& answer : receiver->take())
            text = apply_welcome(answer, *timer, *link, now, *lang);
    if (!text) return;  // the line is touched only when it changes: its layout is redone then
    if (std::string* line = single_line(lines)) *line = std::move(*text);
}

struct ShotClock {
    ShotTimer timer;
    std::optional<ShotDelay> delay;  // read once; its warning logged once
};

void dev_shot(engine::Local<ShotClock> clock, engine::Res<engine::Time> time,
              engine::OptResMut<engine::ScreenshotRequests> shots, engine::MessageWriter<engine::AppExit> exit) {
    const auto path = shared::env_text("TOVEL_SHOT");
    if (!path) return;
    if (!clock->delay) {
        clock->delay = shot_delay(shared::env_text("TOVEL_SHOT_AFTER"));
        if (clock->delay->warning) engine::log::warn("client::app", "{}", *clock->delay->warning);
    }
    switch (step_shot(clock->timer, static_cast<float>(time->elapsed_secs()), clock->delay->secs)) {
        case ShotStep::Take:
            if (shots) shots->request(*path);  // saved by the engine, which logs its failures
            break;
        case ShotStep::Exit: exit.write(engine::AppExit{0}); break;
        case ShotStep::Wait: break;
    }
}

}  // namespace

void add_engine(engine::App& app) {
    engine::DefaultPlugins defaults;
    defaults.window.title = "Dunmarsh Online";
    defaults.window.width = 1280;
    defaults.window.height = 720;
    defaults.asset_root = shared::assets_dir();
    defaults.default_sampler = engine::ImageSampler::nearest();
    app.add_plugins(std::move(defaults), engine::ui::UiWindowPlugin{});
}

void build(engine::App& app, patcher::PatchStatus status) {
    app.insert_resource(std::move(status));
    // Step 2: shaders and texts.
    app.add_plugins(shaders::ShadersPlugin{}, i18n::I18nPlugin{});
    // Step 3: the networking layer's client with prediction, time synchronisation and frame
    // interpolation, at a 30 Hz tick.
    app.world().resource_mut<engine::FixedTime>().timestep = kNetworkTick;
    app.add_plugins(net::ClientPlugin{}, net::PredictionPlugin{});
    // Step 4: the protocol, which loads the game data. Step 5, frame interpolation, came with
    // the prediction plugin.
    app.add_plugins(shared::ProtocolPlugin{});
    // Step 6: the render group (pixel camera, isometric projection, depth sort), then the map.
    app.add_plugins(render::PixelCameraPlugin{}, iso::IsoPlugin{}, render::WorldRenderPlugin{});
    app.add_plugins(map_view::MapViewPlugin{}, ground_bake::GroundBakePlugin{}, shadow::ShadowPlugin{}, anim::AnimPlugin{},
                    player::PlayerPlugin{}, map_view::PropStreamPlugin{});
    // The world's actors and the combat display's receivers that feed their effects.
    app.add_plugins(npc::NpcPlugin{}, mobs::MobViewPlugin{}, effects::EffectsPlugin{}, combat_ui::CombatUiPlugin{});
    app.add_plugins(townsfolk_view::TownsfolkViewPlugin{}, workers::WorkerViewPlugin{}, housing_view::HousingViewPlugin{},
                   world_texts::WorldTextsPlugin{});
    // Loot, gathering, chopping and fishing.
    app.add_plugins(loot::LootPlugin{}, loot_glow::LootGlowPlugin{}, loot_fly::LootFlyPlugin{}, chop_fx::ChopFxPlugin{},
                    gather::GatherPlugin{}, fishing::FishingPlugin{});
    app.add_plugins(boss_ui::BossUiPlugin{}, territory_ui::TerritoryUiPlugin{});
    // Step 7.
    app.add_plugins(login::LoginPlugin{}, lighting::LightingPlugin{}, wind::WindPlugin{}, fog::FogPlugin{});
    app.add_plugins(audio::GameAudioPlugin{}, music::MusicPlugin{}, ui_kit::UiKitPlugin{});
    // Step 8. The quick bar's slots live with the settings, which replace them at start.
    app.add_plugins(inventory::InventoryPlugin{}, inventory_ui::InventoryUiPlugin{}, quickbar::QuickbarPlugin{});
    app.add_plugins(shop_ui::ShopUiPlugin{}, trade_ui::TradeUiPlugin{});
    app.add_plugins(touch::TouchPlugin{}, fire::FirePlugin{}, sway::SwayPlugin{});
    app.add_plugins(settings::SettingsPlugin{}, egui_kit::EguiKitPlugin{});
    app.add_plugins(minimap::MinimapPlugin{}, stats_ui::StatsUiPlugin{});
    // Step 9: the crafting stations.
    app.add_plugins(craft_ui::CraftUiPlugin{}, forge_ui::ForgeUiPlugin{});
    // Step 10.
    app.add_plugins(mall::MallPlugin{}, account_ui::AccountUiPlugin{});
    app.add_plugins(social_ui::SocialUiPlugin{});
    app.add_plugins(travel_ui::TravelUiPlugin{}, housing_ui::HousingUiPlugin{}, market_ui::MarketUiPlugin{});
    // Step 11.
    app.add_plugins(reconnect::ReconnectPlugin{}, loading::LoadingPlugin{});

    app.insert_resource(prediction_settings());

    add_status(app);
}

void add_status(engine::App& app) {
    app.add_systems(engine::Schedule::Startup, engine::systems(setup_status));
    app.add_systems(engine::Schedule::Update, engine::systems(handle_welcome, dev_shot));
    app.add_systems(engine::Schedule::PostUpdate, engine::systems(keep_status_clear).before(engine::ui::UiSystems::Layout));
    app.add_observer(on_connected);
    app.add_observer(on_disconnected);
    // Back at the login screen the line says what a fresh start says, not how the last
    // connection ended: the next login begins with it.
    play_end::on_end(app, [](engine::World& world) {
        const auto* lang = world.get_resource<shared::lang::Lang>();
        if (!lang) return;
        const std::string text = connecting_text(*lang);
        std::vector<engine::Entity> lines;
        for (auto [e, marker] : world.query<engine::Entity, const StatusText>()) lines.push_back(e);
        for (engine::Entity e : lines)
            if (auto line = world.get_mut<engine::ui::Text>(e); line && line.read().value != text) line->value = text;
    });
}

net::PredictionSettings prediction_settings() {
    using std::chrono::milliseconds;
    return {.max_rollback_ticks = 20,
            .correction_decay = 0.5f,
            .correction_period = milliseconds(200),
            .correction_duration = milliseconds(500)};
}

int run() {
    patcher::PatchStatus status = patcher::check_and_patch();
    if (auto failure = broken::check_data(broken::game_requirements())) {
        std::fprintf(stderr, "cannot read the game data: %s\n", failure->text.c_str());
        std::fflush(stderr);
        const std::string code =
            broken::choose_language(shared::env_text("TOVEL_LANG"), settings::saved_settings().language);
        return broken::run({broken::built_in_lang(code), broken::download_page(status), failure->file});
    }
    engine::App app;
    add_engine(app);
    build(app, std::move(status));
    return app.run();
}

}  // namespace client::app
