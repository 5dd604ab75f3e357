#include "client/shell/i18n.hpp"

#include <cstdlib>
#include <filesystem>

#include "client/shell/settings.hpp"
#include "engine/log.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/node.hpp"
#include "os/files.hpp"
#include "shared/data_pack.hpp"
#include "window/host.hpp"
#include "window/text.hpp"

namespace client::i18n {
namespace {

constexpr std::string_view kLog = "client::i18n";

// Resource: the interface font's bytes, which the window's text module uses for as long as it
// lives (the window closes before the app's resources go).
struct InterfaceFont {
    std::string bytes;
    bool installed = false;
};

// The text module exists only once the window is open: the font becomes the interface's default
// family in the first frame that has one, in place of the engine's own face.
void install_font(engine::ResMut<InterfaceFont> font, engine::OptRes<engine::WindowHost> host,
                  engine::ResMut<engine::ui::DefaultFont> family) {
    if (font->installed || !host || !host->host) return;
    font->installed = true;
    window::text::Fonts& fonts = host->host->fonts();
    const auto bytes = std::as_bytes(std::span(font->bytes.data(), font->bytes.size()));
    base::Status st = fonts.add_font("kanit", bytes);
    if (st) st = fonts.set_family(family->family, {"kanit"});
    if (!st) {
        engine::log::warn(kLog, "font: {}", st.error());
        return;
    }
    family->mark_fonts_changed();
}

}  // namespace

base::Result<shared::lang::Lang> choose_language(const LanguageSources& s) {
    if (!s.env_set && s.saved) {
        auto saved = s.load(*s.saved);
        if (saved) {
            engine::log::info(kLog, "language: {}", saved->code);
            return saved;
        }
        engine::log::warn(kLog, "cannot load saved language: {}", saved.error());
    }
    auto lang = s.from_env();
    if (!lang) return base::error("cannot load language: " + lang.error());
    engine::log::info(kLog, "language: {}", lang->code);
    return lang;
}

void I18nPlugin::build(engine::App& app) const {
    LanguageSources sources;
    sources.env_set = std::getenv("TOVEL_LANG") != nullptr;
    sources.saved = settings::saved_settings().language;
    sources.load = [](const std::string& code) { return shared::lang::Lang::load(code); };
    sources.from_env = [] { return shared::lang::Lang::from_env(); };
    auto lang = choose_language(sources);
    if (!lang) engine::fatal(lang.error());
    app.insert_resource(std::move(*lang));

    // Read from the folder, never from the data pack.
    const std::filesystem::path path = std::filesystem::path(shared::assets_dir()) / "fonts" / "Kanit-Regular.ttf";
    auto bytes = os::files::read_all(path);
    if (!bytes) {
        engine::log::warn(kLog, "cannot read {}: {}", path.string(), bytes.error());
        return;
    }
    // A file cut short opens but draws nothing: refused here, the engine's own face stays.
    if (auto whole = window::text::check_font(std::as_bytes(std::span(bytes->data(), bytes->size()))); !whole) {
        engine::log::warn(kLog, "font: {}: {}", path.string(), whole.error());
        return;
    }
    app.insert_resource(InterfaceFont{std::move(*bytes)});
    app.init_resource<engine::ui::DefaultFont>();
    app.add_systems(engine::Schedule::First, install_font);
}

}  // namespace client::i18n
