// The sound tests' fixture on the harness's app: the game audio on a sound table of the test's
// own, with recordings copied into a temporary installation and the engine's audio without a
// device; frames of 100 ms. The harness's recorder keeps every Sfx; frame() returns a frame's.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../../shared/fixtures.hpp"
#include "client/actors/player.hpp"
#include "client/shell/audio.hpp"
#include "client_app.hpp"
#include "engine/audio/plugin.hpp"
#include "shared/movement.hpp"

namespace audio_world {

using harness::heard;
using harness::Heard;

struct AudioWorld : ::testing::Test {
    fixtures::Install install;
    harness::ClientApp app{harness::Options::bare(std::chrono::milliseconds(100))};
    engine::World& w = app.world();

    // `sounds`: the entries of the table's sounds map; `files`: recordings per key.
    void start(std::string_view sounds, const std::map<std::string, int>& files, bool muted = false,
               std::string_view buses = "(master: 1, music: 1, ambience: 1, sfx: 1, ui: 1)") {
        std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/audio/ui/click/1.ogg", std::ios::binary);
        std::string ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& [key, n] : files)
            for (int i = 1; i <= n; ++i)
                install.write(client::audio::variant_folder(key) + "/" + std::to_string(i) + ".ogg", ogg);
        app.add_plugins(engine::audio::AudioPlugin{.assets_root = install.dir().string(), .open_device = false});
        auto catalog = client::audio::parse_catalog("(buses: " + std::string(buses) + ", sounds: {" +
                                                    std::string(sounds) + "})");
        ASSERT_TRUE(catalog) << catalog.error().text();
        client::audio::add_game_audio(app, std::move(*catalog), muted);
    }

    void ask(std::string_view key, std::optional<shared::Vec2> at = std::nullopt) {
        w.write_message(client::audio::Sfx{key, at});
    }
    // Runs one frame and returns the requests made in it.
    std::vector<Heard> frame() {
        const std::size_t before = app.sounds().size();
        app.frame();
        return {app.sounds().begin() + static_cast<std::ptrdiff_t>(before), app.sounds().end()};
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
