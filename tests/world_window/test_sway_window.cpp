// Streamed plants swaying in a real window (320 x 240, zoom 3) with the installed plant art: a
// bush, a fern and a tuft streamed from a small map become plant meshes of their kinds' sway
// materials. The same frame under a wind from the west and from the east: the bush's crown leans
// downwind while its foot stays on its root. Shots are kept in the build tree for a look.
#include <gtest/gtest.h>

#include "client/world_view/prop_stream.hpp"
#include "client/world_view/shadow.hpp"
#include "client/world_view/sway.hpp"
#include "client/world_view/wind.hpp"
#include "window_shot.hpp"

namespace {

using namespace world_window;
using shared::world::PropKind;

constexpr std::uint32_t kZoom = 3;
constexpr Vec2 kBush{0, -20};

// The bush's pixels: brighter than the dark clear colour around it.
bool plant_at(const Shot& shot, int x, int y) {
    Rgb c = shot.at(x, y);
    return c.r + c.g + c.b > 120;
}

// Mean window x of the bush's pixels on window rows [y0, y1), or NaN when there are none.
float centre_x(const Shot& shot, int y0, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 100; x < 220; ++x)
            if (plant_at(shot, x, y)) sum += x, ++n;
    return n ? static_cast<float>(sum / n) : std::nanf("");
}

Shot windy(const std::string& name, float wind_x) {
    // The plant pictures come from the installed art, beside the shaders.
    const fs::path root = asset_root(true);
    link_folder(fs::path(DM_ASSETS_DIR) / "game", root / "game");
    RunOptions options;
    options.shot_frame = 12;
    options.extend = [](App& app) {
        fixed_clock(app);
        app.add_plugins(client::shadow::ShadowPlugin{}, client::map_view::PropStreamPlugin{}, client::sway::SwayPlugin{});
        app.add_systems(Schedule::Last, systems([](Local<int> frame, ResMut<AssetServer> server) {
                            if (++*frame == 2) server->wait_idle();  // the pictures arrive next frame
                        }));
    };
    return render(
        name,
        [wind_x](World& w) {
            shared::world::WorldMap map;
            map.props = {{PropKind::Bush, {kBush.x, kBush.y}}, {PropKind::Fern, {-38, -34}}, {PropKind::Tuft, {36, -34}}};
            w.resource_mut<client::map_view::PropCells>().refill(map.props);
            w.insert_resource(std::move(map));
            // No wind plugin: the wind stays as set here.
            w.resource_mut<client::wind::Wind>().velocity = {wind_x, 0};
            auto& view = w.resource_mut<client::render::PixelView>();
            view.zoom = kZoom;
            view.shown_zoom = static_cast<float>(kZoom);
        },
        options);
}

}  // namespace

TEST(SwayWindow, AStreamedBushLeansDownwindWithItsFootOnItsRoot) {
    Shot west = windy("sway_wind_from_west", 40);
    Shot east = windy("sway_wind_from_east", -40);
    ASSERT_EQ(west.image.width, 320u);
    ASSERT_EQ(east.image.width, 320u);
    // The bush is 45 units high from its root at y = -20: window rows 45 to 180 at zoom 3.
    const int root_row = static_cast<int>(120 - kZoom * kBush.y);
    const int top_row = root_row - 45 * static_cast<int>(kZoom);
    const float crown_west = centre_x(west, top_row, top_row + 30), crown_east = centre_x(east, top_row, top_row + 30);
    const float foot_west = centre_x(west, root_row - 12, root_row), foot_east = centre_x(east, root_row - 12, root_row);
    ASSERT_FALSE(std::isnan(crown_west + crown_east + foot_west + foot_east)) << "the bush is drawn in both";
    // The wind's steady lean differs by 3 units x stiffness 0.3 x height factor 2.5 at the very
    // top, less below it, in whole picture pixels (1.5 window pixels).
    EXPECT_GE(crown_west - crown_east, 2.0f) << "crown " << crown_west << " in a west wind, " << crown_east << " in an east wind";
    EXPECT_LT(std::abs(foot_west - foot_east), 1.5f) << "foot " << foot_west << " and " << foot_east;
}
