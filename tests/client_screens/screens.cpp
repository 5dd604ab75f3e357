// The screenshot window: opening it, binding the painted art and the frame loop.
#include "screens.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/actors/loot.hpp"
#include "client/inventory/inventory_plugin.hpp"
#include "client/shell/audio.hpp"
#include "client/ui_kit/ui_paint.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/scene/input.hpp"
#include "engine/ui/paint.hpp"
#include "shared/balance_rules.hpp"
#include "shared/items.hpp"
#include "shared/lang.hpp"
#include "window/image.hpp"

namespace screens {

namespace fs = std::filesystem;
namespace gui = engine::imgui;
using namespace client;

// Opens a real window, uploads the painted art and the icon atlas as textures, and runs an app's
// frames there until one is written as a PNG. open comes first, because the other steps read what
// it fills: host_, font_, art_ and icons_. sample_ui then gives an app its data, fonts and input
// resources, and shoot drives that app. In each frame shoot updates the app, points its pictures
// at the uploaded textures, and only then paints them.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string asset_path(const std::string& relative) { return std::string(DM_SOURCE_DIR) + "/assets/" + relative; }

// Needs open to have run, since it dereferences host_ for the fonts. The three loads are checked
// together before anything is moved out of them; a failed check returns from here with the app
// still untouched.
void Screens::sample_ui(engine::App& app, const std::string& code) {
    namespace ui = engine::ui;
    const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
    auto items = shared::items::ItemDb::load(source);
    auto balance = shared::balance::Balance::load(source);
    auto lang = shared::lang::Lang::load(code, source);
    ASSERT_TRUE(items && balance && lang);
    app.init_resource<engine::Assets<engine::Image>>().init_resource<ui::FontFiles>();
    app.add_plugins(ui::UiPlugin{}, ui_kit::UiKitPlugin{});
    app.add_message<audio::Sfx>().add_message<loot::LogMessage>();
    // The app gets a pointer to the window's fonts, which stay owned by host_.
    app.world().insert_resource(ui::UiFonts{&host_->fonts()});
    app.insert_resource(std::move(*items)).insert_resource(std::move(*balance)).insert_resource(std::move(*lang));
    // Tests play the user through these two resources: they press keys and move the pointer in
    // before_update, and the next update sees it.
    app.insert_resource(engine::ButtonInput<engine::KeyCode>{}).insert_resource(ui::PointerInput{});
}

void Screens::open(const std::string& title, int width, int height) {
    auto opened = window::host::Host::open({title, width, height, false, IM_COL32(38, 52, 44, 255)});
    ASSERT_TRUE(opened) << opened.error();
    host_ = std::move(*opened);
    font_ = file_bytes(asset_path("fonts/Kanit-Regular.ttf"));
    ASSERT_FALSE(font_.empty());
    // The span views font_ without copying it, so font_ must keep its bytes unchanged once the
    // fonts are installed.
    const std::span<const std::byte> files[] = {std::as_bytes(std::span(font_.data(), font_.size()))};
    const float sizes[] = {16};
    ASSERT_TRUE(gui::install_fonts(host_->fonts(), "ui", files, sizes));
    gui::set_text({&host_->fonts(), "ui", 16, 22, 13, 1});
    gui::apply_look({});
    // Creates missing parent directories too and accepts one that already exists. shoot later
    // writes straight into it.
    fs::create_directories(DM_SHOT_DIR);
    const auto canvases = ui_paint::paint_art();
    // Pushing in index order makes art_[i] the texture of canvas i, which panel_art and shoot rely
    // on. A failed upload ends open rather than skipping an entry, which would shift all later
    // ones.
    for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i) {
        const ui_paint::Canvas& c = canvases.at(i);
        const auto bytes = c.bytes();
        auto tex = window::texture::Texture::upload({c.width, c.height, {bytes.begin(), bytes.end()}},
                                                    window::texture::Filter::Nearest);
        ASSERT_TRUE(tex) << tex.error();
        art_.push_back(std::move(*tex));
    }
    // Null when the atlas does not load; shoot and icons_texture both check for that.
    icons_ = upload_asset("game/items/icons.png");
}

client::egui_kit::EguiArt Screens::panel_art() const {
    // The same images and margins as egui_kit::register_art, by their slots in the art set.
    client::ui_paint::ArtSet<std::size_t> slot;
    // Each named slot ends up holding its own position in the art set. If a field were the third
    // one, it would hold 2, and framed would then pick art_[2] for it.
    for (std::size_t i = 0; i < client::ui_paint::ART_COUNT; ++i) slot.at(i) = i;
    // The result carries the texture's id and size, not the texture, so art_ remains the owner. at
    // throws if open stopped before uploading that entry.
    auto framed = [&](std::size_t i, float mx, float my) {
        const window::texture::Texture& t = art_.at(i);
        return client::egui_kit::FramedImage{t.id(), {static_cast<float>(t.width()), static_cast<float>(t.height())}, {mx, my}};
    };
    client::egui_kit::EguiArt kit;
    kit.panel = framed(slot.window_frame, 14, 14);
    kit.plate = framed(slot.dark_plate, 6, 6);
    kit.inset = framed(slot.plated_inset, 8, 8);
    kit.bar = framed(slot.header_bar, 6, 0);
    kit.close = framed(slot.close_button, 0, 0);
    return kit;
}

void* Screens::icons_texture() const { return icons_ ? icons_->id() : nullptr; }

// Uses EXPECT with explicit null returns because the ASSERT macros work only in functions that
// return void. The error text after << is evaluated only when the check fails, so error() is not
// called on a good result.
std::unique_ptr<window::texture::Texture> Screens::upload_asset(const std::string& relative) {
    const std::string bytes = file_bytes(asset_path(relative));
    auto decoded = window::image::decode_png(std::as_bytes(std::span(bytes.data(), bytes.size())), 64 << 20);
    EXPECT_TRUE(decoded) << relative << ": " << decoded.error();
    if (!decoded) return nullptr;
    auto tex = window::texture::Texture::upload(*decoded, window::texture::Filter::Nearest);
    EXPECT_TRUE(tex) << relative << ": " << tex.error();
    return tex ? std::make_unique<window::texture::Texture>(std::move(*tex)) : nullptr;
}

// The entity must already have a ComputedNode, as the pointer is dereferenced unchecked. A node
// from x 100 to 148 gives 124.
engine::ui::Vec2 Screens::centre_of(engine::App& app, engine::Entity e) {
    const engine::ui::Rect r = app.world().get<engine::ui::ComputedNode>(e)->screen_rect();
    return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
}

void Screens::shoot(engine::App& app, const std::string& name, const Shot& shot) {
    ASSERT_TRUE(host_) << "open the window first";
    bool saved = false;
    // Runs frames 1 to 59, so a shot.frame of 60 or more is never saved. saved is tested first,
    // which keeps a new frame from beginning once the picture is written.
    for (int frame = 1; !saved && frame < 60 && host_->begin_frame(); ++frame) {
        app.world().insert_resource(engine::ui::UiViewport{{host_->size().x, host_->size().y}});
        shot.before_update(frame);
        app.update();
        // Clearing after the update makes a key pressed in before_update count as just pressed for
        // one update only.
        if (auto* keys = app.world().get_resource_mut<engine::ButtonInput<engine::KeyCode>>()) keys->clear_just();
        const auto& art = app.world().resource<ui_paint::UiArt>();
        const auto* items = app.world().get_resource<inventory::ItemIcons>();
        // Done after update and before painting, so pictures spawned in this very frame are bound
        // as well.
        for (auto [picture, icon] : app.world().query<engine::ui::UiImage, const ui_kit::IconImage>()) {
            for (std::size_t i = 0; i < ui_paint::ART_COUNT; ++i)
                if (art.at(i) == icon.image)
                    picture->texture = {art_[i].id(), static_cast<float>(art_[i].width()),
                                        static_cast<float>(art_[i].height())};
            // Without an asset server the icons' handle is null, as some art's is: the 4-column
            // grid tells the item pictures apart.
            if (items && icons_ && icon.image == items->image && picture->atlas_columns == 4)
                picture->texture = {icons_->id(), static_cast<float>(icons_->width()), static_cast<float>(icons_->height())};
            // Runs last, so a shot can override the art or atlas texture chosen above.
            if (shot.bind) shot.bind(*picture, icon);
        }
        // The background list lies behind ImGui's windows, so whatever shot.draw opens appears on
        // top of the retained UI.
        engine::ui::DrawListPainter painter(ImGui::GetBackgroundDrawList(), host_->fonts());
        engine::ui::paint_ui(app.world(), painter);
        shot.draw();
        // The request goes in before the frame ends and the picture is asked for afterwards, in
        // every frame, so one that arrives a frame later is still saved.
        if (frame == shot.frame) host_->request_screenshot();
        host_->end_frame();
        if (auto picture = host_->take_screenshot()) {
            ASSERT_TRUE(window::image::write_png(fs::path(DM_SHOT_DIR) / name, *picture));
            saved = true;
        }
    }
    EXPECT_TRUE(saved) << name;
}

}  // namespace screens
