// The fog in a real window (640 x 360, zoom 1): a meadow with tall trees under heavy dawn fog at
// Off, Low and High; the ground is fogged at Low and High, the crowns stand clear of it only at
// High, where the height image thins the fog above the trees' feet. Then the developer panel:
// F9 opens it and a click on "Save to fog.ron" writes the fog file. Shots are kept for a look.
// The fog pass (the fog's noise at an eighth of the size) draws only while there is fog. The
// height stand-ins' shader is drawn straight into the window to read its heights.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <imgui_internal.h>

#include "client/world_view/fog.hpp"
#include "client/world_view/fog_height.hpp"
#include "client/world_view/world_materials.hpp"
#include "client/world_view/fog_panel.hpp"
#include "client/world_view/render.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/render/render.hpp"
#include "engine/ui/ui.hpp"
#include "shared/world.hpp"
#include "window/host.hpp"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// The fog file goes to an assets folder of the test's own; the switches are read at start.
const fs::path kAssets = fs::temp_directory_path() / ("fog_window_" + std::to_string(::getpid()));
const bool kEnvironment = [] {
    fs::create_directories(kAssets / "data");
    ::setenv("TOVEL_ASSETS", kAssets.c_str(), 1);
    ::setenv("TOVEL_DEV", "1", 1);
    ::setenv("TOVEL_TIME", "dawn", 1);
    ::setenv("TOVEL_FOG", "heavy", 1);
    return true;
}();

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Rgb {
    int r, g, b;
    int distance(const Rgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

struct Shot {
    Image image;
    Rgb at(int x, int y) const {
        const std::uint8_t* p = &image.data[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

void meadow(World& w) {
    auto& meshes = w.resource_mut<Assets<Mesh>>();
    auto& materials = w.resource_mut<Assets<Material>>();
    w.spawn(Mesh2d{meshes.add(Mesh::rectangle(1200, 800))},
            MeshMaterial2d{materials.add(Material::color(Srgba::rgb(0.25f, 0.45f, 0.2f)))}, Transform::from_xyz(0, 0, 0));
    auto tree = w.resource_mut<Assets<Image>>().add(Image::solid(24, 96, Srgba::rgb(0.1f, 0.2f, 0.08f)));
    for (float x : {-200.0f, -100.0f, 0.0f, 100.0f, 200.0f}) {
        Sprite s = Sprite::from_image(tree);
        s.anchor = Anchor::bottom_center();
        w.spawn(s, Transform::from_xyz(x, -80, 5), client::render::YSort{-80});
    }
    shared::world::WorldMap map;
    map.sections.push_back({"meadow", {{-2000, -2000}, {2000, 2000}}, 1, 1.0f});
    w.insert_resource(std::move(map));
}

using Script = std::function<void(World&, int frame)>;

Shot capture(App& app, const std::string& name, int shot_at);

// Runs the app until the shot of frame `shot_at` arrives; `script` runs each frame in Update.
Shot run(const std::string& name, client::fog::FogQuality quality, int shot_at, const Script& script = {},
         float height = 360) {
    EXPECT_TRUE(kEnvironment);
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = name, .width = 640, .height = height, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = fs::path(DM_SOURCE_DIR) / "assets"},
                    client::render::PixelCameraPlugin{}, client::render::WorldRenderPlugin{}, client::fog::FogPlugin{});
    app.insert_resource(quality);
    app.add_systems(Schedule::PostStartup, systems([](World& w) { meadow(w); }));
    app.add_systems(Schedule::Update, systems([script](World& w, Local<int> frame) {
                        ++*frame;
                        if (script) script(w, *frame);
                    }));
    return capture(app, name, shot_at);
}

// Runs the app until the shot of frame `shot_at` arrives.
Shot capture(App& app, const std::string& name, int shot_at) {
    auto shot = std::make_shared<Shot>();
    fs::create_directories(DM_SHOT_DIR);
    const std::string path = (fs::path(DM_SHOT_DIR) / (name + ".png")).string();
    app.add_systems(Schedule::Last, systems([path, shot_at](Local<int> frame, ResMut<ScreenshotRequests> shots,
                                                            MessageWriter<AppExit> exit) {
                        if (++*frame == shot_at) shots->request(path);
                        if (*frame > shot_at + 200) exit.write(AppExit{2});
                    }));
    app.add_observer([shot](Trigger<ScreenshotCaptured> t, MessageWriter<AppExit> exit) {
        shot->image = t.event().image;
        exit.write(AppExit{0});
    });
    EXPECT_EQ(app.run(), 0) << name;
    return *shot;
}

}  // namespace

TEST(FogWindow, GroundIsFoggedAtLowAndHighAndCrownsStandClearOnlyAtHigh) {
    using client::fog::FogQuality;
    // Whether the fog pass camera drew a frame up to frame 10 (it draws every other frame).
    auto pass_drawing = [](bool& drawing) {
        return Script([&drawing](World& w, int frame) {
            if (frame > 10) return;
            for (auto camera : w.query<const Camera, With<client::render::FogPassCamera>>()) drawing = drawing || camera.is_active;
        });
    };
    bool off_pass = false, low_pass = false, high_pass = false;
    const Shot off = run("fog_off", FogQuality::Off, 12, pass_drawing(off_pass));
    const Shot low = run("fog_low", FogQuality::Low, 12, pass_drawing(low_pass));
    const Shot high = run("fog_high", FogQuality::High, 12, pass_drawing(high_pass));
    EXPECT_FALSE(off_pass);
    EXPECT_TRUE(low_pass);
    EXPECT_TRUE(high_pass);
    ASSERT_EQ(off.image.width, 640u);
    ASSERT_EQ(low.image.width, 640u);
    ASSERT_EQ(high.image.width, 640u);
    // Open ground between the trees, and a crown: 80 world units above its tree's feet.
    const int ground_x = 260, ground_y = 110, crown_x = 320, crown_y = 180;
    EXPECT_GT(low.at(ground_x, ground_y).distance(off.at(ground_x, ground_y)), 30)
        << low.at(ground_x, ground_y) << " vs " << off.at(ground_x, ground_y);
    EXPECT_GT(high.at(ground_x, ground_y).distance(off.at(ground_x, ground_y)), 30)
        << high.at(ground_x, ground_y) << " vs " << off.at(ground_x, ground_y);
    EXPECT_GT(low.at(crown_x, crown_y).distance(off.at(crown_x, crown_y)), 30)
        << low.at(crown_x, crown_y) << " vs " << off.at(crown_x, crown_y);
    EXPECT_LE(high.at(crown_x, crown_y).distance(off.at(crown_x, crown_y)), 6)
        << high.at(crown_x, crown_y) << " vs " << off.at(crown_x, crown_y);
}

// The stand-in shader on sprites whose picture's upper half is clear: the renderer draws only the
// covered part, and the heights there are still those of the whole quad, rising from its lower
// edge to its upper one (the window shows the high byte in red), the right way up when flipped.
TEST(FogWindow, TheHeightShaderKeepsTheWholeQuadsHeightsOnTheDrawnPartOfASprite) {
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "height_shader", .width = 640, .height = 360, .scale_factor_override = {},
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = fs::path(DM_SOURCE_DIR) / "assets"});
    World& w = app.world();
    w.insert_resource(ClearColor{Srgba::rgb(0.5f, 0.5f, 0.5f)});
    w.spawn(Camera{}, Transform{});
    Image picture = Image::solid(8, 32, Srgba::WHITE);
    for (std::size_t i = 0; i < 8 * 16; ++i) picture.data[i * 4 + 3] = 0;  // rows 0..15: clear
    const auto image = w.resource_mut<Assets<Image>>().add(std::move(picture));
    // Straight into the window: the shader is what is under test (the game draws it into a second target).
    Material shader = client::fog_height::height_material();
    shader.target = ColorTarget::First;
    const auto material = w.resource_mut<Assets<Material>>().add(std::move(shader));
    // 160 tall from y -80, lifted 60: the height at y is 140 + y.
    for (bool flip : {false, true}) {
        Sprite s = Sprite::from_image(image);
        s.custom_size = Vec2{40, 160};
        s.anchor = Anchor::bottom_center();
        s.flip_y = flip;
        const auto params = client::fog_height::stand_in_params({{0, 0}, {8, 32}}, {8, 32}, 160, -0.5f, 60, 1, flip);
        ASSERT_TRUE(params);
        w.spawn(s, SpriteMaterial{material, *params}, Transform::from_xyz(flip ? 100.0f : 0.0f, -80, 0));
    }
    const Shot shot = capture(app, "height_shader", 3);
    ASSERT_EQ(shot.image.width, 640u);
    // World (x, y) is the pixel (320 + x, 180 - y); its centre lies half a unit lower.
    auto red_at = [&](float x, float y) { return shot.at(static_cast<int>(320 + x), static_cast<int>(180 - y)).r; };
    auto red_of = [](float y) {
        const float height = 140 + y - 0.5f, v = std::floor(height / 256 * 65535 + 0.5f);
        return static_cast<int>(std::lround(linear_to_srgb(std::floor(v / 256) / 255) * 255));
    };
    struct Case {
        float x, y;
    } drawn[] = {{0, -70}, {0, -30}, {0, -5}, {100, 30}, {100, 70}};
    for (const Case& c : drawn) EXPECT_NEAR(red_at(c.x, c.y), red_of(c.y), 3) << c.x << ", " << c.y;
    EXPECT_LE(shot.at(320, 180 - 40).distance({128, 128, 128}), 3) << "clear above the picture's lower half";
    EXPECT_LE(shot.at(420, 180 + 40).distance({128, 128, 128}), 3) << "clear below the flipped one's upper half";
}

TEST(FogWindow, F9OpensThePanelAndSaveWritesTheFogFile) {
    const fs::path file = kAssets / "data/fog.ron";
    fs::remove(file);
    std::string status;
    bool was_open = false;
    float save_x = 0, save_y = 0;
    client::fog::FogSettings live;
    Script script = [&](World& w, int frame) {
        if (frame == 1) {
            // The panel's texts go through the text module, in the game's font.
            static engine::ui::FontFiles files;
            window::host::Host* host = w.resource<WindowHost>().host;
            auto kanit = engine::ui::font_from_path(host->fonts(), files,
                                                    std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf");
            ASSERT_TRUE(kanit) << kanit.error();
            ASSERT_TRUE(host->fonts().set_family("ui", {*kanit}));
            imgui::set_text({&host->fonts(), "ui", 16, 22, 13, 1});
            imgui::apply_look({});
        }
        if (frame == 3) w.resource_mut<InputInjector>().press_key(KeyCode::F9);
        if (frame == 12) {
            was_open = w.resource<client::fog_panel::PanelOpen>().open;
            // The save row ends the window's content while the status line is empty.
            ImGuiWindow* panel = ImGui::FindWindowByName("###fog_panel");
            ASSERT_NE(panel, nullptr);
            save_x = panel->Pos.x + ImGui::GetStyle().WindowPadding.x + 12;
            save_y = panel->Pos.y + panel->Size.y - ImGui::GetStyle().WindowPadding.y - 8;
            SDL_WarpMouseInWindow(w.resource<WindowHost>().host->sdl_window(), static_cast<int>(save_x),
                                  static_cast<int>(save_y));
        }
        auto button = [&](Uint32 type) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = static_cast<int>(save_x);
            e.button.y = static_cast<int>(save_y);
            e.button.windowID = SDL_GetWindowID(w.resource<WindowHost>().host->sdl_window());
            SDL_PushEvent(&e);
        };
        if (frame == 14) button(SDL_MOUSEBUTTONDOWN);
        if (frame == 16) button(SDL_MOUSEBUTTONUP);
        if (frame == 24) {
            status = w.resource<client::fog_panel::PanelOpen>().status;
            live = w.resource<client::fog::FogSettings>();
        }
    };
    const Shot shot = run("fog_panel", client::fog::FogQuality::High, 26, script, 600);
    ASSERT_EQ(shot.image.width, 640u);
    EXPECT_TRUE(was_open);
    EXPECT_EQ(status, "saved " + client::fog::fog_file_path());
    EXPECT_EQ(read_file(file), client::fog::fog_file_text(live));
}
