// The fog: loading the fog file with its fallbacks, save-then-load, the TOVEL_FOG override and
// the opacity it gives, the day-cycle factor, one grid step against its formula (obstacles
// too), fitting and stirring, the image bytes, and the simulation stepped in an app.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "client/world_view/fog.hpp"
#include "client/world_view/fog_panel.hpp"
#include "client/world_view/fog_sim.hpp"
#include "client/world_view/render.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"
#include "shared/colliders.hpp"
#include "shared/movement.hpp"

namespace {

namespace fs = std::filesystem;
using namespace client::fog;
using namespace client::fog_sim;

// Opened in binary so that comparisons are byte for byte. A file that can't be opened gives an
// empty string, not an error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An installation of its own with a data folder and, when given, a fog file.
struct Install {
    // The process id keeps test processes running side by side apart. Within one process the path
    // is the same for each Install, so only one may be alive at a time; the loop below relies on
    // each being destroyed before the next is made.
    fs::path dir = fs::temp_directory_path() / ("dm_fog_install_" + std::to_string(::getpid()));
    // Clears what a killed run with the same id may have left, then makes the data folder. With no
    // text the folder stays empty, which is the missing file case.
    explicit Install(const std::optional<std::string>& fog_text) {
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a test loads the file.
        if (fog_text) std::ofstream(dir / "data/fog.ron", std::ios::binary) << *fog_text;
    }
    ~Install() { fs::remove_all(dir); }
    std::string fog_path() const { return (dir / "data/fog.ron").string(); }
};

// A missing field keeps its default, but an error anywhere drops the whole record: the repeated
// field case wants plain defaults although amount and dusk were already given.
TEST(FogLoading, MissingFieldsTakeTheirDefaultsAndABadFileFallsBackWithAWarning) {
    FogSettings some;
    some.amount = 1.5f;
    some.dusk = 0.9f;
    struct Case {
        const char* name;
        std::optional<std::string> text;
        FogSettings want;
        bool falls_back;
        const char* warning_ends = "";
    } cases[] = {
        {"empty record", "()", {}, false},
        {"some fields", "FogSettings(dusk: 0.9, amount: 1.5)", some, false},
        {"unknown field skipped", "(amount: 1.5, dusk: 0.9, mist: 3.0)", some, false},
        {"repeated field", "(amount: 1.5, dusk: 0.9, amount: 2.0)", {}, true, "duplicate field named `amount` in `FogSettings`"},
        {"text after the record", "(amount: 1.5) x", {}, true},
        {"missing file", std::nullopt, {}, true},
    };
    for (const Case& c : cases) {
        Install install(c.text);
        shared::DataSource source(install.dir.string());
        const LoadedSettings loaded = load_settings(source);
        EXPECT_EQ(loaded.settings, c.want) << c.name;
        // Has to be an ASSERT, since the lines below dereference the warning of a case that falls
        // back.
        ASSERT_EQ(loaded.warning.has_value(), c.falls_back) << c.name;
        if (!c.falls_back) continue;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the warning begins with this prefix and names the full path.
        EXPECT_EQ(loaded.warning->rfind("cannot load " + install.fog_path() + ", using default fog: ", 0), 0u)
            << *loaded.warning;
        EXPECT_TRUE(loaded.warning->ends_with(c.warning_ends)) << *loaded.warning;
    }
}

TEST(FogLoading, SavedSettingsLoadBackAndWriteTheSameTextAgain) {
    Install install(std::nullopt);
    FogSettings edited;
    // 0.1 has no exact binary form. The exact comparison after loading therefore needs the writer
    // to put out enough digits to read back the same float.
    edited.color = {0.1f, 0.25f, 1.0f};
    edited.patch_scale = 1234.5f;
    edited.night = 0.1f;
    ASSERT_TRUE(save_settings(edited, install.fog_path()));
    const std::string written = read_file(install.fog_path());
    shared::DataSource source(install.dir.string());
    const LoadedSettings loaded = load_settings(source);
    ASSERT_FALSE(loaded.warning) << *loaded.warning;
    EXPECT_EQ(loaded.settings, edited);
    // Writing the loaded settings again must give identical text, so a load and save without edits
    // doesn't change the file.
    EXPECT_EQ(fog_file_text(loaded.settings), written);
    // Saving over an existing file replaces it whole.
    ASSERT_TRUE(save_settings(FogSettings{}, install.fog_path()));
    // The whole text is compared, so anything left behind from the earlier, edited settings would
    // show up here.
    EXPECT_EQ(read_file(install.fog_path()), fog_file_text(FogSettings{}));
}

// The defaults live both in FogSettings and in the shipped file. Changing one without the other,
// or changing the text layout of the writer, fails here.
TEST(FogLoading, TheShippedFogFileHoldsTheDefaults) {
    const std::string text = read_file(fs::path(DM_SOURCE_DIR) / "assets/data/fog.ron");
    EXPECT_EQ(text, fog_file_text(FogSettings{}));
}

// Words match by exact case and with no trimming, and a number must use up the whole text. Unset
// and unreadable values both give no override. The flag is true for "heavy" alone, which is what
// sets it apart from a plain factor of 1.
TEST(FogOverride, ValuesOfTovelFog) {
    struct Case {
        std::optional<std::string> value;
        std::optional<FogOverride> want;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"off", FogOverride{0, false}},
        {"light", FogOverride{0.5f, false}},
        {"heavy", FogOverride{1, true}},
        {"2", FogOverride{2, false}},
        {"0.25", FogOverride{0.25f, false}},
        {"-1.5e0", FogOverride{-1.5f, false}},
        {"Heavy", std::nullopt},
        {" off", std::nullopt},
        {"light ", std::nullopt},
        {"", std::nullopt},
        {"2x", std::nullopt},
        {"thick", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_fog_override(c.value), c.want) << c.value.value_or("(unset)");
}

// The override multiplies the amount, 0.7 by default: light gives 0.7 * 0.5 = 0.35, and 2 gives
// 1.4, so the result isn't capped at 1. Quality Off wins even over heavy, and without a grid the
// opacity is 0 whatever else is set.
TEST(FogOverride, OpacityFollowsAmountQualityOverrideAndTheGrid) {
    FogSettings s;
    const auto light = parse_fog_override("light");
    EXPECT_FLOAT_EQ(fog_opacity(s, FogQuality::High, light, true), 0.35f);
    EXPECT_FLOAT_EQ(fog_opacity(s, FogQuality::Low, std::nullopt, true), 0.7f);
    EXPECT_FLOAT_EQ(fog_opacity(s, FogQuality::Low, parse_fog_override("2"), true), 1.4f);
    EXPECT_EQ(fog_opacity(s, FogQuality::Off, parse_fog_override("heavy"), true), 0.0f);
    EXPECT_EQ(fog_opacity(s, FogQuality::High, parse_fog_override("off"), true), 0.0f);
    EXPECT_EQ(fog_opacity(s, FogQuality::High, std::nullopt, false), 0.0f) << "before the first grid";
}

TEST(FogDayCycle, FactorsAtTheKeyTimesBetweenThemAndBehindTheLoginScreen) {
    const FogSettings s;
    // 0.75 lies midway between the last day time in the table, 0.7, and the dusk time, 0.8, so the
    // factor must be the mean of the two.
    const float halfway_day_dusk = s.day + (s.dusk - s.day) * 0.5f;
    struct Case {
        double t;
        float want;
    } cases[] = {{0.0, s.night}, {0.1, s.night}, {0.2, s.night}, {0.27, s.dawn}, {0.38, s.day}, {0.5, s.day},
                 {0.7, s.day},   {0.75, halfway_day_dusk},         {0.8, s.dusk}, {0.9, s.night}, {0.95, s.night}};
    for (const Case& c : cases) {
        EXPECT_NEAR(day_factor(s, c.t), c.want, 1e-6f) << c.t;
        // With no heavy override, a given time and no login screen, the per-frame factor must be
        // the plain day factor, so both calls share one table.
        EXPECT_NEAR(frame_day_factor(s, false, static_cast<float>(c.t), 0, 0, false), c.want, 1e-6f) << c.t;
    }
    // Heavy fixes the factor at 1 whatever the time; the login mist lifts it to dawn at least.
    for (float t : {0.0f, 0.27f, 0.5f, 0.95f}) EXPECT_EQ(frame_day_factor(s, true, t, 0, 0, true), 1.0f) << t;
    EXPECT_FLOAT_EQ(frame_day_factor(s, false, 0.5f, 0, 0, true), s.dawn);
    EXPECT_FLOAT_EQ(frame_day_factor(s, false, 0.95f, 0, 0, true), s.dawn);
    // A day factor above dawn shows that the mist takes the larger of the two and doesn't replace
    // the factor: at 0.5 the result stays 1.5.
    FogSettings foggy_day = s;
    foggy_day.day = 1.5f;
    EXPECT_FLOAT_EQ(frame_day_factor(foggy_day, false, 0.5f, 0, 0, true), 1.5f) << "the mist is a floor";
    // The world clock: a 1200 s day starting at 0.35 at Unix time 0, plus the server's offset.
    EXPECT_NEAR(time_of_day(0, 0), 0.35, 1e-12);
    // 600 / 1200 + 0.35 = 0.85, with no wrap.
    EXPECT_NEAR(time_of_day(600, 0), 0.85, 1e-12);
    // (1000 - 220) / 1200 + 0.35 = 1, which must wrap round to 0.
    EXPECT_NEAR(time_of_day(1000, -220), 0.0, 1e-9);
    // The offset is -480 s, so -480 / 1200 + 0.35 = -0.05. A negative time must wrap up to 0.95
    // and not stay below 0.
    EXPECT_NEAR(time_of_day(0, -1200 * 0.35 - 60), 0.95, 1e-9);
    // Without a given time the clock is used: (1324 - 220) / 1200 = 0.92, which ends at 0.27, the
    // dawn time.
    EXPECT_NEAR(frame_day_factor(s, false, std::nullopt, 1324, -220, false), s.dawn, 1e-5f) << "t = 0.92 + 0.35 - 1";
}

// A grid of 4 x 3 cells of 12 over one section of fog 1 with one obstacle cell.
struct SmallGrid {
    FogSettings settings;
    WorldMasks masks;
    Grid grid;
    // Built from settings, so it must stay declared after that member: members are initialised in
    // the order of their declaration.
    TargetContext target{settings, 1.0f, 0, 0};
    SmallGrid() {
        // The section reaches far beyond the grid, so its edges play no part and the source is 1
        // throughout.
        masks.sections.push_back({{{-1000, -1000}, {1000, 1000}}, 1.0f});
        // The same size as the grid's cells, so that obstacle key (1, 1) falls on the grid cell at
        // column 1, row 1.
        masks.obstacle_cell = 12;
        masks.obstacles.insert(cell_key(1, 1));
        // The masks must be filled first, because fitting stores each cell's source and obstacle
        // flag in the grid. An ASSERT can't be used in a constructor, hence the EXPECT.
        EXPECT_TRUE(fit(grid, {{0, 0}, {48, 36}}, 12, masks, target));
    }
    // Works out the expected target with the same factor and offsets as the context above. Column
    // and row count from the grid's own first cell, not from the world's origin, and cells are
    // stored row by row.
    float target_at(std::uint32_t col, std::uint32_t row) const {
        const std::size_t at = std::size_t{row} * grid.columns + col;
        return target_density(settings, 1.0f, 0, 0, grid.centre_x(col), grid.centre_y(row), grid.info[at].source);
    }
};

TEST(FogGrid, OneStepRelaxesTowardTheTargetAndDampsInsideObstacles) {
    SmallGrid g;
    ASSERT_EQ(g.grid.columns, 4u);
    ASSERT_EQ(g.grid.rows, 3u);
    EXPECT_TRUE(g.grid.info[1 * 4 + 1].obstacle);
    EXPECT_FALSE(g.grid.info[0].obstacle);
    for (std::size_t i = 0; i < g.grid.size(); ++i) {
        EXPECT_EQ(g.grid.info[i].source, 1.0f);
        // A different density in each cell, 0 to 1.1, so that reading from the wrong cell gives a
        // wrong result.
        g.grid.density[i] = 0.1f * static_cast<float>(i);
    }
    // A copy, because the step overwrites the densities the formula starts from.
    const std::vector<float> before = g.grid.density;
    step(g.grid, StepParams::from(g.settings), 0, 0, 0, 0.1f, {}, g.target);
    for (std::uint32_t row = 0; row < 3; ++row)
        for (std::uint32_t col = 0; col < 4; ++col) {
            const std::size_t at = std::size_t{row} * 4 + col;
            const float d = before[at];
            // Without wind a cell has only its own fog to start from. It moves 3.5% of the way to
            // the target and then loses 0.3%: from 0.5 with a target of 1 that is 0.5175 * 0.997 =
            // 0.516, and the obstacle then leaves about 0.387.
            float want = ((g.target_at(col, row) - d) * 0.035f + d) * 0.997f;
            if (col == 1 && row == 1) want *= 0.75f;
            want = std::clamp(want, 0.0f, 1.2f);
            EXPECT_NEAR(g.grid.density[at], want, 1e-6f) << col << "," << row;
        }
}

TEST(FogGrid, DensitiesStayWithinZeroAndMaxDensity) {
    SmallGrid g;
    g.grid.density.assign(g.grid.size(), 50.0f);
    g.grid.density[0] = -3.0f;
    // NaN fails both comparisons below, so the step has to replace it; letting it through a clamp
    // would not pass.
    g.grid.density[1] = std::numeric_limits<float>::quiet_NaN();
    step(g.grid, StepParams::from(g.settings), 30, -20, 5, 0.1f, {}, g.target);
    for (float d : g.grid.density) {
        EXPECT_GE(d, 0.0f);
        EXPECT_LE(d, 1.2f);
    }
    FogSettings negative = g.settings;
    // An upper bound below the lower one must give 0, not -1 and not an unbounded value.
    negative.max_density = -1;
    step(g.grid, StepParams::from(negative), 0, 0, 5, 0.1f, {}, g.target);
    for (float d : g.grid.density) EXPECT_EQ(d, 0.0f) << "a negative bound empties the fog";
}

TEST(FogGrid, WindCarriesTheFogDownstream) {
    SmallGrid g;
    // With these three at zero, transport by the wind and the damping in the obstacle are all that
    // can change the densities.
    g.settings.injection = 0;
    g.settings.dissipation = 0;
    g.settings.local_warp = 0;
    g.grid.density.assign(g.grid.size(), 0.0f);
    // The puff is at the west edge of the middle row, directly upwind of the obstacle cell.
    g.grid.density[1 * 4 + 0] = 1.0f;
    // Half a cell to the east in one step: the cell east of the puff takes half of it.
    step(g.grid, StepParams::from(g.settings), 60, 0, 0, 0.1f, {}, g.target);
    // The wind moves fog 60 * 0.1 = 6 units. The cell centred at x = 18 therefore samples x = 12,
    // midway between the puff at 6 and itself, and gets 0.5, damped to 0.375.
    EXPECT_NEAR(g.grid.density[1 * 4 + 1], 0.5f * 0.75f, 1e-6f);  // an obstacle cell: damped
    // Its sample point, x = 0, lies west of the first centre and is held to the edge cell. The
    // puff is thus not used up, and the total amount of fog isn't kept.
    EXPECT_NEAR(g.grid.density[1 * 4 + 0], 1.0f, 1e-6f) << "the west edge samples itself";
}

TEST(FogGrid, FittingKeepsCellsThatStayAndSeedsNewOnesAtTheirTarget) {
    SmallGrid g;
    // A value unlike the target, so that kept cells can be told from newly seeded ones.
    g.grid.density.assign(g.grid.size(), 0.77f);
    // The view moves one cell east: old columns 1 to 3 become 0 to 2 and keep their fog, and
    // column 3 is new.
    ASSERT_TRUE(fit(g.grid, {{12, 0}, {60, 36}}, 12, g.masks, g.target));
    EXPECT_EQ(g.grid.first_column, 1);
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t col = 0; col < 3; ++col) EXPECT_EQ(g.grid.density[row * 4 + col], 0.77f);
        EXPECT_EQ(g.grid.density[row * 4 + 3], g.target_at(3, row));
    }
    ASSERT_TRUE(fit(g.grid, {{5, 5}, {6, 6}}, 12, g.masks, g.target));
    EXPECT_EQ(g.grid.columns * g.grid.rows, 1u) << "a view narrower than a cell still gets one";
    Grid huge;
    // 2,000,000 / 2 is a million cells a side, so the fit must refuse and leave the grid empty
    // instead of allocating it.
    EXPECT_FALSE(fit(huge, {{-1e6f, -1e6f}, {1e6f, 1e6f}}, 2, g.masks, g.target));
    EXPECT_EQ(huge.columns, 0u);
}

TEST(FogGrid, AWalkerPushesAndThinsTheFogAroundItOnlyWhenMoving) {
    SmallGrid g;
    g.grid.density.assign(g.grid.size(), 1.0f);
    // Its speed is about 0.7 units a second, too slow to count as moving, so it must leave the
    // densities alone although it stands in the middle of a cell.
    const Stirrer slow{18, 18, 0.5f, 0.5f, 22};
    stir(g.grid, std::span(&slow, 1), 0.1f);
    for (std::size_t i = 0; i < g.grid.size(); ++i) EXPECT_EQ(g.grid.density[i], 1.0f);
    const Stirrer walker{18, 18, 30, 0, 22};
    stir(g.grid, std::span(&walker, 1), 0.1f);
    // The cell whose centre is the walker's position: w = 1.
    EXPECT_FLOAT_EQ(g.grid.velocity[1 * 4 + 1].x, 30 * 0.4f);
    // Full weight in 0.1 s thins the fog from 1 to 0.975.
    EXPECT_FLOAT_EQ(g.grid.density[1 * 4 + 1], 1 - 0.5f * 0.5f * 0.1f);
    // This cell's centre is at x = 42, 24 units from the walker, and the radius is 22.
    EXPECT_EQ(g.grid.velocity[1 * 4 + 3].x, 0.0f) << "beyond the radius";
}

TEST(FogGrid, ObstaclesComeFromPropCollidersAndWaterAddsFog) {
    shared::world::WorldMap world;
    world.sections.push_back({"m", {{0, 0}, {1000, 1000}}, 1, 0.5f});
    const shared::world::PropKind boulder{shared::world::PropKind::Boulder};
    world.props.push_back({boulder, {300, 300}});
    shared::world::GroundShape pond;
    pond.kind = shared::world::GroundKind::Water;
    pond.points = {{600, 600}, {700, 600}, {700, 700}, {600, 700}};
    world.shapes.push_back(pond);
    WorldMasks masks;
    FogSettings s;
    rebuild_masks(masks, world, s);
    // The collider is looked up, not written out here, so the test still holds when the boulder's
    // shape is changed.
    const auto colliders = shared::world::prop_colliders(boulder);
    ASSERT_FALSE(colliders.empty());
    const auto& r = colliders[0];
    // Collider rectangles are relative to the prop, so its position, 300, is added to reach the
    // middle of the obstacle in the world.
    EXPECT_TRUE(cell_source(masks, 300 + (r.min.x + r.max.x) / 2, 300 + (r.min.y + r.max.y) / 2).obstacle);
    EXPECT_FALSE(cell_source(masks, 100, 100).obstacle);
    EXPECT_FLOAT_EQ(cell_source(masks, 100, 100).source, 0.5f);
    EXPECT_FLOAT_EQ(cell_source(masks, 650, 650).source, 0.5f + 0.5f * 0.35f) << "on the water";
    // The pond ends at x = 700. At this distance half of the water's share is left: 0.5 + 0.0875 =
    // 0.5875.
    EXPECT_FLOAT_EQ(cell_source(masks, 732, 650).source, 0.5f + 0.5f * 0.5f * 0.35f) << "32 units off the shore";
    EXPECT_FLOAT_EQ(cell_source(masks, 2000, 2000).source, 0.0f) << "outside every section";
}

TEST(FogImage, BytesHoldHalfTheDensity) {
    Grid g;
    // Only the densities are filled in, so the number of bytes follows from them and not from
    // columns and rows. Density 2 is full scale: 1 gives 127.5, rounded to 128, and 0.5 gives
    // 63.75, rounded to 64. Values outside the range are clamped and NaN becomes 0.
    g.density = {0.0f, 1.0f, 2.0f, 7.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    std::vector<std::uint8_t> bytes;
    image_bytes(g, bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 128, 255, 255, 0, 0, 64}));
}

TEST(FogNoise, StaysWithinZeroAndOneAndIsSmooth) {
    // The range crosses zero, where rounding toward zero instead of down would break the pattern,
    // and the odd steps sample many positions within the noise cells.
    for (float x = -50; x < 50; x += 0.37f)
        for (float y = -5; y < 5; y += 0.71f) {
            const float n = value_noise(x, y);
            EXPECT_GE(n, 0.0f);
            EXPECT_LT(n, 1.0f);
            // A jump at the border between two noise cells would exceed this bound.
            EXPECT_NEAR(value_noise(x + 0.001f, y), n, 0.01f);
        }
    EXPECT_EQ(value_noise(3, 4), value_noise(3, 4));
    // 1e30 doesn't fit a 64-bit integer, and converting it to one directly is undefined, so huge
    // coordinates need handling of their own.
    EXPECT_TRUE(std::isfinite(value_noise(1e30f, -1e30f)));
}

// ---- the systems in an app

using namespace engine;

struct FogApp : App {
    FogApp() {
        // A fixed 16 ms a frame makes the clock and the walker speeds the same on each run.
        world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
        world().init_resource<Assets<Image>>();
        world().init_resource<Assets<Mesh>>();
        world().init_resource<Assets<Material>>();
        add_plugins(TransformPlugin{}, InputPlugin{}, GizmoPlugin{}, client::render::PixelCameraPlugin{},
                    client::render::WorldRenderPlugin{}, FogPlugin{});
        Window win;
        win.physical_width = 640;
        win.physical_height = 360;
        world().spawn(win, PrimaryWindow{});
    }
    const FogState& state() { return world().resource<FogState>(); }
    const Image& fog_image() {
        return *world().resource<Assets<Image>>().get(world().resource<client::render::PixelView>().fog_image);
    }
    client::render::CompositeParams composite() {
        const Material* m = world().resource<Assets<Material>>().get(world().resource<client::render::PixelView>().composite);
        client::render::CompositeParams p;
        // The uniforms are raw bytes, so this relies on the material holding a whole
        // CompositeParams in the same layout. The cast to void* tells the compiler that the
        // bytewise write is intended.
        std::memcpy(static_cast<void*>(&p), m->uniforms.data(), sizeof(p));
        return p;
    }
};

TEST(FogSystems, TheGridCoversTheEnlargedViewAndItsImageIsUploaded) {
    FogApp app;
    app.update();
    app.update();
    const FogState& st = app.state();
    // 640 x 360 at zoom 1 (360 / 360), times 1.35, in cells of 12, around (0, 0).
    EXPECT_EQ(st.grid.first_column, -36);
    EXPECT_EQ(st.grid.first_row, -21);
    EXPECT_EQ(st.grid.columns, 72u);
    EXPECT_EQ(st.grid.rows, 42u);
    const Image& image = app.fog_image();
    EXPECT_EQ(image.width, 72u);
    EXPECT_EQ(image.height, 42u);
    EXPECT_EQ(image.data, st.image);
    const auto p = app.composite();
    // The shader gets the grid in world units, first the corner and then the size: (-432, -252,
    // 864, 504).
    EXPECT_EQ(p.fog.grid, (Vec4{-36 * 12.0f, -21 * 12.0f, 72 * 12.0f, 42 * 12.0f}));
    EXPECT_FLOAT_EQ(p.fog.color.w, 0.7f);
    EXPECT_EQ(p.fog.height, (Vec4{4, 48, 1, 4}));
    EXPECT_EQ(p.fog.light.w, 1.0f);
}

TEST(FogSystems, QualityOffFreezesTheClockAndHidesTheFogLowDropsHeightAndBleed) {
    FogApp app;
    app.update();
    app.update();
    const float clock = app.state().clock;
    EXPECT_GT(clock, 0.0f);
    app.world().insert_resource(FogQuality::Off);
    app.update();
    app.update();
    // Exact equality, since the clock must stand still and not merely slow down while the fog is
    // off.
    EXPECT_EQ(app.state().clock, clock);
    EXPECT_EQ(app.composite().fog.color.w, 0.0f);
    app.world().insert_resource(FogQuality::Low);
    app.update();
    EXPECT_GT(app.state().clock, clock) << "resumes from the grid as it was";
    const auto p = app.composite();
    EXPECT_FLOAT_EQ(p.fog.color.w, 0.7f);
    // Against the values at High in the test above, z and light.w go from 1 to 0 and w from 4 to
    // 2, while the opacity stays the same.
    EXPECT_EQ(p.fog.height.z, 0.0f);
    EXPECT_EQ(p.fog.height.w, 2.0f);
    EXPECT_EQ(p.fog.light.w, 0.0f);
}

TEST(FogSystems, AJumpResetsAWalkersVelocityAndThoseNotSeenAreForgotten) {
    FogApp app;
    const Entity walker = app.world().spawn(shared::Position{0, 0});
    app.update();
    app.update();  // the zoom is shown from the second frame on
    app.world().get_mut<shared::Position>(walker)->x = 0.48f;  // 30 units a second at 16 ms
    app.update();
    // The speed is smoothed: one frame takes it a quarter of the way from 0 to 30, which is 7.5.
    EXPECT_NEAR(app.state().walkers.at(walker).vx, 0.25f * 30, 0.01f);
    // 99.52 units in one frame would be 6220 units a second. That counts as a jump, so the speed
    // goes to 0 instead of being blended in, and a teleport doesn't stir the fog.
    app.world().get_mut<shared::Position>(walker)->x = 100;
    app.update();
    EXPECT_EQ(app.state().walkers.at(walker).vx, 0.0f);
    app.world().despawn(walker);
    app.update();
    EXPECT_TRUE(app.state().walkers.empty());
}

// The switch goes by whether TOVEL_DEV is present, not by its value. It is set or removed before
// the app is built.
TEST(FogPanelSwitch, F9TogglesThePanelOnlyWithTovelDev) {
    for (bool dev : {false, true}) {
        if (dev)
            ::setenv("TOVEL_DEV", "", 1);  // present, even empty
        else
            ::unsetenv("TOVEL_DEV");
        App app;
        app.add_plugins(InputPlugin{}, client::fog_panel::FogPanelPlugin{});
        // The fog plugin isn't added here, so the two resources the panel works on are put in by
        // hand.
        app.insert_resource(FogSettings{}).insert_resource(FogQuality::High);
        app.update();
        ASSERT_EQ(app.world().has_resource<client::fog_panel::PanelOpen>(), dev);
        // Two updates follow each press, but the panel may switch only once. Switching again on
        // the second frame would record false both times.
        std::vector<bool> seen;
        for (int press = 0; press < 2; ++press) {
            app.world().resource_mut<InputInjector>().press_key(KeyCode::F9);
            app.update();
            app.update();
            // PanelOpen exists only with TOVEL_DEV, so without it there is nothing to read, and
            // the presses just have to pass without effect.
            if (dev) seen.push_back(app.world().resource<client::fog_panel::PanelOpen>().open);
        }
        if (dev) {
            EXPECT_EQ(seen, (std::vector<bool>{true, false}));
        }
    }
    ::unsetenv("TOVEL_DEV");
}

}  // namespace
