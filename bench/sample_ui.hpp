// What the headless window benchmarks over the sample data share: an app with the sample item
// list's balance and English texts, the interface plugins, the sound and log messages the windows
// send, and a keyboard and pointer held as resources. Include as "../sample_ui.hpp" from a
// benchmark whose build paths give DM_ASSETS_DIR.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "client/actors/loot.hpp"
#include "client/shell/audio.hpp"
#include "client/ui_kit/ui_kit.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/input.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "shared/balance_rules.hpp"
#include "shared/data_pack.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"

namespace bench {

// Sets `app` up as above with frames of 1/60 s, and hands back the sample item list, which the
// caller fills its bag from before inserting it. None, with a line on stderr, when the sample
// data does not load.
inline std::optional<shared::items::ItemDb> sample_ui_app(engine::App& app) {
    static const shared::DataSource sample(std::string(DM_ASSETS_DIR));
    auto db = shared::items::ItemDb::load(sample);
    auto balance = shared::balance::Balance::load(sample);
    auto lang = shared::lang::Lang::load("en", sample);
    if (!db || !balance || !lang) {
        std::fprintf(stderr, "cannot load the sample data\n");
        return std::nullopt;
    }
    app.world().resource_mut<engine::TimeSource>().manual_step = std::chrono::microseconds(16667);
    app.init_resource<engine::Assets<engine::Image>>();
    app.add_plugins(engine::ui::UiPlugin{}, client::ui_kit::UiKitPlugin{});
    app.add_message<client::audio::Sfx>().add_message<client::loot::LogMessage>();
    app.insert_resource(std::move(*balance)).insert_resource(std::move(*lang));
    app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(engine::ui::PointerInput{});
    return std::move(*db);
}

}  // namespace bench
