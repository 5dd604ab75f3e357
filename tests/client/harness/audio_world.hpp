// A headless app with the game audio on a sound table of the test's own and recordings copied
// into a temporary installation; the requests of every frame are recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../shared/fixtures.hpp"
#include "client/shell/audio.hpp"
#include "client/actors/player.hpp"
#include "engine/app.hpp"
#include "engine/audio/plugin.hpp"
#include "shared/movement.hpp"

namespace audio_world {

using Heard = std::pair<std::string, std::optional<shared::Vec2>>;

inline Heard heard(std::string key, std::optional<shared::Vec2> at = std::nullopt) { return {std::move(key), at}; }

struct AudioWorld : ::testing::Test {
    fixtures::Install install;
    engine::App app;
    engine::World& w = app.world();
    std::vector<Heard> requests;  // every Sfx of the frames run so far

    // `sounds`: the entries of the table's sounds map; `files`: recordings per key.
    void start(std::string_view sounds, const std::map<std::string, int>& files, bool muted = false,
               std::string_view buses = "(master: 1, music: 1, ambience: 1, sfx: 1, ui: 1)") {
        std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/audio/ui/click/1.ogg", std::ios::binary);
        std::string ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [key, n] : files)
            for (int i = 1; i <= n; ++i)
                install.write(client::audio::variant_folder(key) + "/" + std::to_string(i) + ".ogg", ogg);
        w.resource_mut<engine::TimeSource>().manual_step = std::chrono::milliseconds(100);
        app.add_plugins(engine::audio::AudioPlugin{.assets_root = install.dir().string(), .open_device = false});
        auto catalog = client::audio::parse_catalog("(buses: " + std::string(buses) + ", sounds: {" +
                                                    std::string(sounds) + "})");
        ASSERT_TRUE(catalog) << catalog.error().text();
        client::audio::add_game_audio(app, std::move(*catalog), muted);
        app.add_systems(engine::Schedule::PostUpdate, [this](engine::MessageReader<client::audio::Sfx> sfx) {
            for (const auto& s : sfx.read()) requests.emplace_back(std::string(s.key), s.at);
        });
    }

    void ask(std::string_view key, std::optional<shared::Vec2> at = std::nullopt) {
        w.write_message(client::audio::Sfx{key, at});
    }
    // Runs one frame and returns the requests made in it.
    std::vector<Heard> frame() {
        std::size_t before = requests.size();
        app.update();
        return {requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end()};
    }
    std::size_t voices(std::string_view key) {
        std::size_t n = 0;
        for (const auto& v : w.query<const client::audio::Voice>()) n += v.key == key;
        return n;
    }
    // The playback settings of the voices of a key, in storage order.
    std::vector<engine::audio::PlaybackSettings> settings(std::string_view key) {
        std::vector<engine::audio::PlaybackSettings> out;
        for (auto [v, s] : w.query<const client::audio::Voice, const engine::audio::PlaybackSettings>())
            if (v.key == key) out.push_back(s);
        return out;
    }
    engine::Entity local_player(shared::Position at = {}) { return w.spawn(at, client::player::LocalPlayer{}); }
};

}  // namespace audio_world
