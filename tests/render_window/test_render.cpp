// The renderer in a real window (run under Xvfb with software OpenGL): each scene is drawn,
// captured through the screenshot path and checked pixel by pixel. The shots are kept in the
// build tree for a look.
//
// The window is 320 x 240 and the camera sits at the origin, so world (x, y) is the pixel
// (160 + x, 120 - y) of a shot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstring>

#include "engine/render/render.hpp"
#include "engine/scene/missing_picture.hpp"
#include "window/image.hpp"

namespace {

using namespace engine;
namespace fs = std::filesystem;

const fs::path kShots = DM_SHOT_DIR;

// Channels are ints, so results of srgb_byte can stand in braces without a narrowing error. Alpha
// is left out of all comparisons.
struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << ", " << c.g << ", " << c.b << ")"; }

// A captured frame, read in world coordinates.
struct Shot {
    // Four bytes a pixel, rows from the top of the window down.
    Image image;
    // World (-120, 80) becomes pixel (40, 40), byte (40 * 320 + 40) * 4 = 51360. Nothing checks
    // the range: x must stay within -160..159 and y within -119..120. The mapping holds for one
    // pixel a unit, so a scaled shot needs its own lookup.
    Rgb at_world(float x, float y) const {
        int px = static_cast<int>(std::lround(160 + x)), py = static_cast<int>(std::lround(120 - y));
        const std::uint8_t* p = &image.data[(static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)) * 4];
        return {p[0], p[1], p[2]};
    }
};

::testing::AssertionResult near(Rgb got, Rgb want, int tolerance = 3) {
    // Each channel has to be within the tolerance by itself; differences are not summed. The slack
    // takes up rounding in colour conversion and blending.
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance && std::abs(got.b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

// Blending happens on linear values while a shot holds sRGB bytes, so an expected colour worked
// out in linear light has to pass through here. Linear 0.5 gives about 188, not 128.
int srgb_byte(float linear) { return static_cast<int>(std::lround(linear_to_srgb(linear) * 255)); }

// A folder of pictures the scenes load.
fs::path asset_dir() {
    // Built once per process, on the first call, and shared by the later tests. The process id
    // keeps test processes that run at the same time out of each other's folder.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("render_window_assets_" + std::to_string(::getpid()));
        fs::create_directories(d);
        // A 2 x 2 atlas of 8-pixel cells: red, green / blue, yellow.
        window::image::Image atlas{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)};
        const std::uint8_t cells[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Integer division picks the cell, row by row: pixel (9, 3) gives 0 * 2 + 1 = 1,
                // green. The atlas sprites rely on this same order for their indices 0 to 3.
                const std::uint8_t* c = cells[(y / 8) * 2 + x / 8];
                std::uint8_t* p = &atlas.rgba[static_cast<std::size_t>(y * 16 + x) * 4];
                p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
            }
        EXPECT_TRUE(window::image::write_png(d / "atlas.png", atlas));
        // Two pixels: red on the left, green on the right.
        window::image::Image pair{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}};
        EXPECT_TRUE(window::image::write_png(d / "pair.png", pair));
        // A PNG cut off in the middle of its data.
        std::ifstream in(d / "atlas.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Needs atlas.png to be written already. The result exists and begins like a PNG, so it
        // exercises a failed decode, while gone.png in the sprite test exercises a missing file.
        std::ofstream(d / "truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::ofstream(d / "broken.frag") << "void main() { frag_color = vec4(1.0) }\n";  // missing ';'
        return d;
    }();
    return dir;
}

// Runs an app with the scene `setup` adds, captures frame `shot_frame` to `name`.png and returns
// the capture. `each_frame` runs in Update every frame.
// With a scale factor, the window is 320 x 240 / scale logical pixels (still 320 x 240 physical).
Shot render(const std::string& name, const std::function<void(App&)>& setup, int shot_frame = 3, std::optional<float> scale = {}) {
    App app;
    // A scale of 2 asks for 160 x 120 logical units, which is again 320 x 240 physical pixels, so
    // the size checks at the end hold for every scene.
    float k = scale.value_or(1.0f);
    app.add_plugins(DefaultPlugins{.window = {.title = name, .width = 320 / k, .height = 240 / k, .scale_factor_override = scale,
                                              .vsync = false, .resizable = false, .mode = WindowMode::Windowed},
                                   .asset_root = asset_dir()});
    // 0.5 in sRGB comes out as byte 128, the grey the tests read as nothing drawn here.
    app.world().insert_resource(ClearColor{Srgba::rgb(0.5f, 0.5f, 0.5f)});
    setup(app);
    // Shared with the observer below, which fills it while the app runs; the copy returned at the
    // end is taken after the run is over.
    auto shot = std::make_shared<Shot>();
    fs::create_directories(kShots);
    std::string path = (kShots / (name + ".png")).string();
    // Frames count from 1. The equality makes one request only. If no capture has arrived after
    // frame 200 the app exits with 2, so a lost screenshot fails the test instead of hanging it.
    app.add_systems(Schedule::Last, systems([shot_frame, path](Local<int> frame, ResMut<ScreenshotRequests> shots,
                                                               MessageWriter<AppExit> exit) {
                        if (++*frame == shot_frame) shots->request(path);
                        if (*frame > 200) exit.write(AppExit{2});
                    }).named("capture"));
    // The capture comes back as an event, and only its arrival ends the run with 0. Scene systems
    // may therefore run for more frames than shot_frame, which matters to values they keep
    // overwriting.
    app.add_observer([shot](Trigger<ScreenshotCaptured> t, MessageWriter<AppExit> exit) {
        shot->image = t.event().image;
        EXPECT_TRUE(t.event().save_error.empty()) << t.event().save_error;
        EXPECT_TRUE(fs::exists(t.event().saved_to));
        exit.write(AppExit{0});
    });
    EXPECT_EQ(app.run(), 0) << name;
    EXPECT_EQ(shot->image.width, 320u);
    EXPECT_EQ(shot->image.height, 240u);
    return *shot;
}

// The defaults give a camera that draws the default layer into the window. Tests with several
// cameras set the order explicitly, since a camera that fills an image has to come before the one
// that shows it.
void spawn_camera(World& w, int order = 0, RenderLayers layers = {}, RenderTarget target = {}, ClearMode clear = ClearMode::Default,
                  Color clear_color = Srgba::BLACK) {
    Camera cam;
    cam.order = order;
    cam.target = target;
    cam.clear = clear;
    cam.clear_color = clear_color;
    w.spawn(std::move(cam), Transform{}, layers);
}

// Loads pictures at start-up and waits for them, so the first frame has them.
Handle<Image> load_now(World& w, const std::string& path) {
    auto& server = w.resource_mut<AssetServer>();
    Handle<Image> h = server.load_image(w.resource_mut<Assets<Image>>(), path);
    // Waiting alone is not enough: the finished loads still have to be applied to the image store.
    // A picture that fails to load also gets a handle back, and the sprite test uses such handles
    // to see the marked box.
    server.wait_idle();
    server.apply_finished(w.resource_mut<Assets<Image>>());
    return h;
}

// The size is in world units and independent of the picture's pixels, so a 2 x 1 picture can fill
// a 40 x 20 box and each half is wide enough to sample well away from its edge.
Sprite sized(Handle<Image> image, Vec2 size) {
    Sprite s = Sprite::from_image(image);
    s.custom_size = size;
    return s;
}

TEST(RenderWindow, SpritesShowAtlasCellsAnchorsFlipsTintsAndTiles) {
    Shot shot = render("sprites", [](App& app) {
        World& w = app.world();
        spawn_camera(w);
        Handle<Image> atlas = load_now(w, "atlas.png");
        Handle<Image> pair = load_now(w, "pair.png");
        auto layout = w.resource_mut<Assets<TextureAtlasLayout>>().add(TextureAtlasLayout::from_grid({8, 8}, 2, 2));
        // Centres fall at x = -120, -95, -70 and -45. With a width of 20 that leaves gaps of 5, so
        // a sample at a centre cannot hit a neighbour.
        for (std::uint32_t i = 0; i < 4; ++i) {
            Sprite s = sized(atlas, {20, 20});
            s.atlas = TextureAtlas{layout, i};
            w.spawn(s, Transform::from_xyz(-120 + 25 * static_cast<float>(i), 80, 0));
        }
        Sprite anchored = sized(kWhiteImage, {20, 20});
        // The sprite covers y 0 to 20 instead of -10 to 10. That is why (0, 10) is white and (0,
        // -4) is background; with a centred anchor the second point would be white.
        anchored.anchor = Anchor::bottom_center();
        w.spawn(anchored, Transform::from_xyz(0, 0, 0));
        Sprite flipped = sized(pair, {40, 20});
        // The sprite covers x 40 to 80. Unflipped, its left half would be red, so the green at x =
        // 50 and the red at x = 70 both depend on the flip.
        flipped.flip_x = true;
        w.spawn(flipped, Transform::from_xyz(60, 0, 0));
        Sprite tinted = sized(kWhiteImage, {20, 20});
        tinted.color = Srgba{1, 0.5f, 0, 1};
        w.spawn(tinted, Transform::from_xyz(-60, 0, 0));
        Sprite tiled = sized(pair, {40, 8});
        // The scale of 4 turns the 2 x 1 picture into 8 x 4 units. The 40 x 8 sprite then holds
        // five repeats across, the ten colour pieces checked below, and two down.
        tiled.tiled = Tiled{true, true, 4};  // each repeat 8 wide: red 4, green 4
        w.spawn(tiled, Transform::from_xyz(0, -60, 0));
        // A sprite whose picture cannot be read, or whose file is gone, shows a marked box of its
        // size (the atlas cell's when it names no size); the rest draws.
        w.spawn(sized(load_now(w, "truncated.png"), {30, 30}), Transform::from_xyz(100, 80, 0));
        // No custom size is set, so the box has to take its 8 x 8 size from the cell in the
        // layout, although the picture itself never loads.
        Sprite gone = Sprite::from_image(load_now(w, "gone.png"));
        gone.atlas = TextureAtlas{layout, 3};
        w.spawn(gone, Transform::from_xyz(100, -80, 0));
    });
    // Atlas cells 0..3.
    EXPECT_TRUE(near(shot.at_world(-120, 80), {255, 0, 0}));
    EXPECT_TRUE(near(shot.at_world(-95, 80), {0, 255, 0}));
    EXPECT_TRUE(near(shot.at_world(-70, 80), {0, 0, 255}));
    EXPECT_TRUE(near(shot.at_world(-45, 80), {255, 255, 0}));
    // Bottom-centre anchor: the sprite stands on the origin.
    EXPECT_TRUE(near(shot.at_world(0, 10), {255, 255, 255}));
    EXPECT_TRUE(near(shot.at_world(0, -4), {128, 128, 128}));
    // Flipped: green on the left.
    EXPECT_TRUE(near(shot.at_world(50, 0), {0, 255, 0}));
    EXPECT_TRUE(near(shot.at_world(70, 0), {255, 0, 0}));
    // Tint in sRGB.
    EXPECT_TRUE(near(shot.at_world(-60, 0), {255, 128, 0}));
    // Tiles: red, green, red, green... every 4 pixels from the left edge at x = -20.
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(near(shot.at_world(-18 + 4.0f * static_cast<float>(k), -60), k % 2 == 0 ? Rgb{255, 0, 0} : Rgb{0, 255, 0}))
            << "tile piece " << k;
    // The outline goes to linear and back so that it ends as the byte found in a shot. Its green
    // is taken to be 0.
    const Rgb marker{255, 0, 255}, outline{srgb_byte(MissingPictureBox::kOutline.to_linear().red), 0,
                                           srgb_byte(MissingPictureBox::kOutline.to_linear().blue)};
    EXPECT_TRUE(near(shot.at_world(100, 80), marker));
    // The box is 30 wide around x = 100, so it starts at 85, and this samples its first column.
    // The next check, at 83, is already outside.
    EXPECT_TRUE(near(shot.at_world(85.5f - 0.5f, 80), outline));
    EXPECT_TRUE(near(shot.at_world(83, 80), {128, 128, 128}));
    EXPECT_TRUE(near(shot.at_world(100, -80), marker));  // an 8-pixel cell
    // The box covers y -84 to -76, which is pixel rows 196 to 203. This point is 120 + 74.5 =
    // 194.5, rounded to row 195, the first row above it, so a box larger than the cell would fail
    // here.
    EXPECT_TRUE(near(shot.at_world(100, -74.5f), {128, 128, 128}));
}

// A material whose colour comes from its uniform block times its texture.
Material block_material(AlphaMode mode, Handle<Image> texture, Vec4 color) {
    Material m;
    m.fragment_source =
        "layout(std140) uniform Material { vec4 color; vec4 unused; };\n"
        "uniform sampler2D picture;\n"
        "void main() { frag_color = texture(picture, uv) * color; }\n";
    m.alpha_mode = mode;
    // Values fill the uniform block in order and must match its layout in the source above: color
    // first, then a zero for the unused vector.
    m.uniforms = {color, Vec4{}};
    // The name has to be that of the sampler in the shader source.
    m.textures = {{"picture", texture}};
    return m;
}

TEST(RenderWindow, MeshMaterialsBlendInEachAlphaMode) {
    Shot shot = render("materials", [](App& app) {
        World& w = app.world();
        spawn_camera(w);
        Handle<Image> white = w.resource_mut<Assets<Image>>().add(Image::solid(4, 4, Srgba::WHITE));
        Handle<Mesh> quad = w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(30, 30));
        auto& mats = w.resource_mut<Assets<Material>>();
        struct Case {
            AlphaMode mode;
            float alpha;
            float x;
        };
        // Opaque gets an alpha of 0.5 to show that it is ignored. The two Mask cases, 0.4 and 0.6,
        // lie on either side of the cut-off: the first disappears and the second is drawn at full
        // strength.
        for (Case c : {Case{AlphaMode::Blend, 0.5f, -120}, Case{AlphaMode::Opaque, 0.5f, -80}, Case{AlphaMode::Mask, 0.4f, -40},
                       Case{AlphaMode::Mask, 0.6f, 0}, Case{AlphaMode::Additive, 1.0f, 40}}) {
            auto m = mats.add(block_material(c.mode, white, {1, 0, 0, c.alpha}));
            w.spawn(Mesh2d{quad}, MeshMaterial2d{m}, Transform::from_xyz(c.x, 40, 0));
        }
        // Tags in the vertex stage: one instanced draw, each copy moved right by its tag.
        Material tagged;
        // A material's own vertex stage has to write what the fragment stage reads, here mesh_tag,
        // along with the position. The tag is added to x in world units, before the view
        // projection.
        tagged.vertex_source =
            "void main() {\n"
            "    vec4 p = mesh_world(a_position) + vec4(float(i_tag), 0.0, 0.0, 0.0);\n"
            "    world_position = p.xyz; uv = a_uv; vertex_color = a_color; mesh_tag = i_tag;\n"
            "    gl_Position = globals.view_proj * vec4(p.xy, 0.0, 1.0);\n"
            "}\n";
        tagged.fragment_source = "void main() { frag_color = vec4(0.0, float(mesh_tag) / 100.0, 1.0, 1.0); }\n";
        tagged.alpha_mode = AlphaMode::Opaque;
        auto tm = mats.add(tagged);
        Mesh small_mesh = Mesh::rectangle(10, 10);
        small_mesh.indices = std::vector<std::uint32_t>{0, 3, 2, 0, 2, 1};  // 32-bit indices draw alike
        Handle<Mesh> small = w.resource_mut<Assets<Mesh>>().add(small_mesh);
        // Both copies have the same transform, so only the tag separates them. Tag 0 stays at x =
        // -120 with no green, giving blue; tag 100 moves to -20 with 100 / 100 green, giving cyan.
        w.spawn(Mesh2d{small}, MeshMaterial2d{tm}, MeshTag{0}, Transform::from_xyz(-120, -40, 0));
        w.spawn(Mesh2d{small}, MeshMaterial2d{tm}, MeshTag{100}, Transform::from_xyz(-120, -40, 0));
    });
    // The grey is about 0.214 in linear light. Half red over it gives 0.5 + 0.107 = 0.607 red and
    // 0.107 in the other channels, converted to sRGB afterwards. Mixing the sRGB bytes directly
    // would give about 191 and 64, outside the tolerance.
    float grey = srgb_to_linear(0.5f);
    EXPECT_TRUE(near(shot.at_world(-120, 40), {srgb_byte(0.5f + 0.5f * grey), srgb_byte(0.5f * grey), srgb_byte(0.5f * grey)}));
    EXPECT_TRUE(near(shot.at_world(-80, 40), {255, 0, 0}));
    EXPECT_TRUE(near(shot.at_world(-40, 40), {128, 128, 128}));  // masked out
    EXPECT_TRUE(near(shot.at_world(0, 40), {255, 0, 0}));
    // Red is already at 1 and the sum is cut off there, while green and blue keep the background's
    // 128.
    EXPECT_TRUE(near(shot.at_world(40, 40), {255, 128, 128}));
    EXPECT_TRUE(near(shot.at_world(-120, -40), {0, 0, 255}));
    EXPECT_TRUE(near(shot.at_world(-20, -40), {0, 255, 255}));
}

// Sprites drawn by a material: the picture (cell, flip) under sprite_texture, the material's own
// texture after it, the parameters raw in vertex_color, batched with their kind and kept in order
// with the plain sprites they overlap.
TEST(RenderWindow, SpriteMaterialsDrawWhatTheirShaderSaysInSharedDrawsInOrder) {
    // Overwritten in every frame, so after the run it holds the count of the last frame that
    // reached the Last schedule.
    auto draws = std::make_shared<std::uint32_t>(0);
    Shot shot = render("sprite_materials", [draws](App& app) {
        World& w = app.world();
        spawn_camera(w);
        Handle<Image> pair = load_now(w, "pair.png");
        Handle<Image> blue = w.resource_mut<Assets<Image>>().add(Image::solid(2, 2, Srgba{0, 0, 1, 1}));
        Material m;
        // The shader sets every channel from a different source: red and green from the sprite's
        // picture, blue from the extra texture, each scaled by one parameter. A wrong texture
        // binding or parameter order therefore changes a colour that is checked.
        m.fragment_source =
            "uniform sampler2D sprite_texture;\n"
            "uniform sampler2D extra;\n"
            "void main() {\n"
            "    vec4 t = texture(sprite_texture, uv);\n"
            "    frag_color = vec4(t.r * vertex_color.x, t.g * vertex_color.y, texture(extra, vec2(0.5)).b * vertex_color.z, 1.0);\n"
            "}\n";
        m.textures = {{"extra", blue}};
        auto material = w.resource_mut<Assets<Material>>().add(m);
        auto plain = [&](Srgba c, Vec2 size, float x, float z) {
            Sprite s = sized(kWhiteImage, size);
            s.color = c;
            w.spawn(s, Transform::from_xyz(x, 0, z));
        };
        // The stack at the left alternates between plain and material sprites: grey at z 0, the
        // flipped one at z 1, blue at z 2. They overlap, so grey and blue cannot share a draw
        // although both use the white picture.
        plain({0.2f, 0.2f, 0.2f, 1}, {40, 40}, -60, 0);
        Sprite flipped = sized(pair, {40, 20});
        flipped.flip_x = true;
        w.spawn(flipped, SpriteMaterial{material, {0.5f, 1, 0.5f, 0}}, Transform::from_xyz(-50, 0, 1));
        plain({0, 0, 1, 1}, {10, 10}, -40, 2);  // over the material sprite, in the plain sprites' texture
        // This one has the highest z but overlaps nothing, so it can join the draw of the first
        // material sprite. That keeps the total at three. The zero green and blue parameters leave
        // the green half of the picture black.
        w.spawn(sized(pair, {40, 20}), SpriteMaterial{material, {1, 0, 0, 0}}, Transform::from_xyz(60, 0, 3));
        app.add_systems(Schedule::Last, systems([draws](Res<RenderStats> stats) { *draws = stats->draw_calls; }));
    });
    // Flipped, green on the left; 0.5 is linear, not an sRGB tint.
    EXPECT_TRUE(near(shot.at_world(-60, 0), {0, 255, srgb_byte(0.5f)}));
    // The material sprite covers y -10 to 10 only, so at y = 15 the grey below it shows: 0.2 * 255
    // = 51.
    EXPECT_TRUE(near(shot.at_world(-75, 15), {51, 51, 51})) << "under it";
    EXPECT_TRUE(near(shot.at_world(-40, 0), {0, 0, 255})) << "drawn after it";
    EXPECT_TRUE(near(shot.at_world(50, 0), {255, 0, 0}));
    EXPECT_TRUE(near(shot.at_world(70, 0), {0, 0, 0}));
    EXPECT_EQ(*draws, 3u) << "the grey, both material sprites, the blue";
}

// The shader has no run-time fallback: it builds only when the renderer defines its switch, so
// the colours show the compiled-in value, including after the uniform changes.
TEST(RenderWindow, AShaderSwitchIsCompiledInFromItsUniformAndFollowsItsChangesAndACountIsClamped) {
    Shot shot = render("switches", [](App& app) {
        World& w = app.world();
        spawn_camera(w);
        Handle<Mesh> quad = w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(30, 30));
        auto& mats = w.resource_mut<Assets<Material>>();
        auto material = [&](float value) {
            Material m;
            m.fragment_source =
                "layout(std140) uniform Material { vec4 unused; vec4 flags; };\n"
                "void main() { frag_color = GREEN ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0); }\n";
            m.alpha_mode = AlphaMode::Opaque;
            m.uniforms = {Vec4{}, Vec4{0, 0, value, 0}};
            // The switch reads the float at byte 24 of the block: 16 bytes for the unused vector,
            // then 8 for x and y, which is flags.z. The name is defined as true when that value is
            // above 0.5.
            m.switches = {{"GREEN", sizeof(Vec4) + 2 * sizeof(float), 0.5f}};
            return mats.add(std::move(m));
        };
        struct Case {
            float value;
            float x;
        };
        // The middle case sits exactly on the threshold and has to come out red, which fixes the
        // comparison as strictly greater.
        for (Case c : {Case{1.0f, -80}, Case{0.5f, -40}, Case{0.0f, 0}})
            w.spawn(Mesh2d{quad}, MeshMaterial2d{material(c.value)}, Transform::from_xyz(c.x, 0, 0));
        // Green for two frames, then red: the program follows the value.
        auto changing = material(1.0f);
        w.spawn(Mesh2d{quad}, MeshMaterial2d{changing}, Transform::from_xyz(40, 0, 0));
        // The second update drops the value to 0.25, below the threshold, and the shot is
        // requested in the third frame. A program kept from the first value would still show green
        // then.
        app.add_systems(Schedule::Update, systems([changing](Local<int> frame, ResMut<Assets<Material>> all) {
            if (++*frame == 2) all->get_mut(changing)->uniforms[1].z = 0.25f;
        }));
        // A count: the integer part, within its limit.
        for (Case c : {Case{2.7f, -80}, Case{99.0f, -40}, Case{-3.0f, 0}}) {
            Material m;
            // An int constant in GLSL cannot be initialised from a float, so the renderer has to
            // define STEPS as a whole number. Dividing by the limit of 4 makes each count visible
            // as a shade of blue.
            m.fragment_source =
                "layout(std140) uniform Material { vec4 flags; };\n"
                "const int k = STEPS;\n"
                "void main() { frag_color = vec4(0.0, 0.0, float(k) / 4.0, 1.0); }\n";
            m.alpha_mode = AlphaMode::Opaque;
            m.uniforms = {Vec4{c.value, 0, 0, 0}};
            // The last value is the upper limit and zero is the lower one: 2.7 becomes 2, 99
            // becomes 4 and -3 becomes 0. The shades are then 0.5, 1 and 0 in linear light.
            m.switches = {{"STEPS", 0, 0.0f, 4}};
            w.spawn(Mesh2d{quad}, MeshMaterial2d{mats.add(std::move(m))}, Transform::from_xyz(c.x, -60, 0));
        }
    });
    EXPECT_TRUE(near(shot.at_world(-80, 0), {0, 255, 0}));
    EXPECT_TRUE(near(shot.at_world(-40, 0), {255, 0, 0}));  // not above the threshold
    EXPECT_TRUE(near(shot.at_world(0, 0), {255, 0, 0}));
    EXPECT_TRUE(near(shot.at_world(40, 0), {255, 0, 0}));
    EXPECT_TRUE(near(shot.at_world(-80, -60), {0, 0, srgb_byte(0.5f)}));
    EXPECT_TRUE(near(shot.at_world(-40, -60), {0, 0, 255}));
    EXPECT_TRUE(near(shot.at_world(0, -60), {0, 0, 0}));
}

TEST(RenderWindow, ACameraDrawsIntoAFloatImageThatASecondCameraShows) {
    Shot shot = render("render_to_image", [](App& app) {
        World& w = app.world();
        Handle<Image> target = w.resource_mut<Assets<Image>>().add(Image::target(64, 64, ImageFormat::Rgba16Float));
        // Order -1 fills the image before the window camera, at order 0, shows it. Layer 2 keeps
        // the two scenes apart: this camera does not draw the sprite that displays its own target,
        // and the window does not show the red sprite directly.
        spawn_camera(w, -1, RenderLayers::layer(2), RenderTarget::to_image(target), ClearMode::Custom, LinearRgba{0, 0, 1, 1});
        Sprite red = sized(kWhiteImage, {32, 32});
        red.color = Srgba{1, 0, 0, 1};
        w.spawn(red, Transform::from_xyz(0, 16, 0), RenderLayers::layer(2));  // the top half of the image
        spawn_camera(w, 0);
        // The 64-pixel image is shown at twice its size, so world (0, 20) reads image point (0,
        // 10), inside the red half, and (0, -40) reads (0, -20), which is the clear colour.
        w.spawn(sized(target, {128, 128}), Transform{});
    });
    EXPECT_TRUE(near(shot.at_world(0, 20), {255, 0, 0}));   // image top: the red sprite, the right way up
    EXPECT_TRUE(near(shot.at_world(0, -40), {0, 0, 255}));  // image bottom: the clear colour
    EXPECT_TRUE(near(shot.at_world(100, 0), {128, 128, 128}));
}

// The second target takes only what writes it; light added into the first with a nearer z
// leaves the depth alone, so the farther quad after it still reaches the second target.
TEST(RenderWindow, ACameraWithASecondTargetDrawsEachMaterialIntoItsOwnTarget) {
    Shot shot = render("second_target", [](App& app) {
        World& w = app.world();
        auto& images = w.resource_mut<Assets<Image>>();
        Handle<Image> first = images.add(Image::target(64, 64, ImageFormat::Rgba16Float));
        Handle<Image> second = images.add(Image::target(64, 64, ImageFormat::Rgba16Float));
        Camera cam;
        cam.order = -1;
        cam.target = RenderTarget::to_image(first);
        cam.second_target = second;
        // With depth in play the z values 5 and 0 below matter: if the light wrote its depth, the
        // second target's quad behind it would be rejected and that spot would stay blue.
        cam.depth_sorted = true;
        cam.clear = ClearMode::Custom;
        cam.clear_color = LinearRgba{0, 0, 1, 1};
        w.spawn(cam, Transform{}, RenderLayers::layer(1).with(2));
        auto& mats = w.resource_mut<Assets<Material>>();
        Material light;
        // The parameters pass through unchanged, including an alpha of 0. The light is still
        // expected to add its full 0.5 red, so additive blending must not scale by alpha.
        light.fragment_source = "void main() { frag_color = vertex_color; }\n";
        light.alpha_mode = AlphaMode::Additive;
        Material into_second;
        into_second.fragment_source = "void main() { frag_color = vec4(vertex_color.rgb, 1.0); }\n";
        into_second.alpha_mode = AlphaMode::Opaque;
        // Sends the output to the camera's second image and leaves the first untouched. A camera
        // without a second image draws nothing with this material, which the last sprite of the
        // scene checks.
        into_second.target = ColorTarget::Second;
        const auto light_material = mats.add(light), second_material = mats.add(std::move(into_second));
        Sprite red = sized(kWhiteImage, {32, 32});
        red.color = Srgba{1, 0, 0, 1};
        // Covers the top left quarter of the 64 x 64 image; the light and the second target's quad
        // share the top right one. The lower half stays at the clear colour.
        w.spawn(red, Transform::from_xyz(-16, 16, 0), RenderLayers::layer(2));
        // In the lower layer, so drawn first, though nearer.
        w.spawn(sized(kWhiteImage, {32, 32}), SpriteMaterial{light_material, {0.5f, 0, 0, 0}}, Transform::from_xyz(16, 16, 5),
                RenderLayers::layer(1));
        w.spawn(sized(kWhiteImage, {32, 32}), SpriteMaterial{second_material, {0, 1, 0, 0}}, Transform::from_xyz(16, 16, 0),
                RenderLayers::layer(2));
        spawn_camera(w, 0);
        // Both images are shown at their own size, centred at x = -60 and x = 60. Image point
        // (-16, 16) is therefore world (-76, 16) in the first and (44, 16) in the second.
        w.spawn(sized(first, {64, 64}), Transform::from_xyz(-60, 0, 0));
        w.spawn(sized(second, {64, 64}), Transform::from_xyz(60, 0, 0));
        // The window camera has no second target: this draws nothing.
        w.spawn(sized(kWhiteImage, {32, 32}), SpriteMaterial{second_material, {1, 1, 0, 0}}, Transform::from_xyz(0, -80, 0));
    });
    // The same image points are read from both targets, so output that lands in the wrong one
    // shows up in two places. The second target is expected to be cleared to the camera's blue as
    // well.
    struct Case {
        const char* what;
        float x, y;
        Rgb want;
    } cases[] = {
        {"first: the plain sprite", -76, 16, {255, 0, 0}},
        {"first: the light over the clear, not the second's quad", -44, 16, {srgb_byte(0.5f), 0, 255}},
        {"first: the clear", -60, -16, {0, 0, 255}},
        {"second: the clear, not the plain sprite", 44, 16, {0, 0, 255}},
        {"second: its own quad, behind the light", 76, 16, {0, 255, 0}},
        {"the window: nothing", 0, -80, {128, 128, 128}},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(shot.at_world(c.x, c.y), c.want)) << c.what;
}

TEST(RenderWindow, AnR8ImageRewrittenEachFrameShowsItsLatestValue) {
    auto written = std::make_shared<int>(0);
    Shot shot = render("r8", [written](App& app) {
        World& w = app.world();
        spawn_camera(w);
        Image r8;
        r8.width = r8.height = 4;
        // One byte a pixel, sampled as linear red with no green or blue. The 200 of the fourth
        // frame is therefore expected as srgb_byte(200 / 255), not as byte 200.
        r8.format = ImageFormat::R8Unorm;
        // 4 x 4 pixels at one byte each. The system below refills the same buffer without changing
        // its length, so what is tested is a new upload of an existing image.
        r8.data.assign(16, 0);
        r8.sampler = ImageSampler::linear();
        Handle<Image> h = w.resource_mut<Assets<Image>>().add(r8);
        w.spawn(sized(h, {64, 64}), Transform{});
        app.add_systems(Schedule::Update, systems([h, written](ResMut<Assets<Image>> images) {
            *written = (*written + 50) % 256;
            std::fill(images->get_mut(h)->data.begin(), images->get_mut(h)->data.end(), static_cast<std::uint8_t>(*written));
        }));
    }, 4);
    // The captured frame is the fourth: 200.
    EXPECT_TRUE(near(shot.at_world(0, 0), {srgb_byte(200 / 255.0f), 0, 0}));
}

TEST(RenderWindow, CamerasDrawInOrderTheirOwnLayersAndItemsByZ) {
    Shot shot = render("layers", [](App& app) {
        World& w = app.world();
        // Spawned first but drawn second because of its order. It must not clear, or it would wipe
        // out what the layer 0 camera has just drawn into the same window.
        spawn_camera(w, 1, RenderLayers::layer(1), {}, ClearMode::None);
        spawn_camera(w, 0, RenderLayers::layer(0), {}, ClearMode::Custom, Srgba::BLACK);
        auto square = [&](Srgba c, float x, float y, float z, RenderLayers l) {
            Sprite s = sized(kWhiteImage, {40, 40});
            s.color = c;
            w.spawn(s, Transform::from_xyz(x, y, z), l);
        };
        // Spawned first but higher z: on top.
        square({0, 1, 0, 1}, -60, 0, 2, {});
        square({1, 0, 0, 1}, -50, 0, 1, {});
        // Layer 1 is drawn by the later camera, so over layer 0 whatever the z.
        square({0, 0, 1, 1}, 40, 0, -5, RenderLayers::layer(1));
        square({1, 1, 0, 1}, 50, 0, 9, {});
        // On no camera's layer: not drawn.
        square({1, 0, 1, 1}, 0, 80, 0, RenderLayers::layer(3));
    });
    // Green covers x -80 to -40 and red -70 to -30, so -55 lies in both and the higher z wins. At
    // 45 blue and yellow overlap and the camera order wins over z 9; at 65 there is only yellow.
    EXPECT_TRUE(near(shot.at_world(-55, 0), {0, 255, 0}));
    EXPECT_TRUE(near(shot.at_world(45, 0), {0, 0, 255}));
    EXPECT_TRUE(near(shot.at_world(65, 0), {255, 255, 0}));
    // Black and not the usual grey, because the first camera clears with its own colour.
    EXPECT_TRUE(near(shot.at_world(0, 80), {0, 0, 0}));
}

TEST(RenderWindow, GizmoLinesAreDrawnAndRecorded) {
    auto lines = std::make_shared<std::size_t>(0);
    Shot shot = render("gizmos", [lines](App& app) {
        spawn_camera(app.world());
        app.add_systems(Schedule::Update, systems([](ResMut<Gizmos> g) {
                            g->rect({0, 0}, {100, 60}, Srgba{1, 1, 0, 1});
                            g->ellipse({-100, 0}, {30, 20}, Srgba{0, 1, 1, 1});
                            Vec2 strip[] = {{60, -80}, {100, -80}, {100, -40}};
                            g->line_strip(strip, Srgba{1, 0, 1, 1});
                        }));
        // First sees the record of the frame before.
        app.add_systems(Schedule::First, systems([lines](Res<Gizmos> g) { *lines = g->last_frame().size(); }));
    });
    // Four edges of the rectangle, 32 segments for the ellipse and two for the strip, since three
    // points make two lines. The lines are queued anew in each frame, so the record must not grow
    // from frame to frame.
    EXPECT_EQ(*lines, 4u + 32u + 2u);
    // The top edge of the outline, and the inside left alone.
    bool found = false;
    // The rectangle is 60 high around the origin, so its top edge is at y = 30. A thin line on a
    // pixel boundary can fall into either row, so a hit in any of three rows counts.
    for (float y = 29; y <= 31; ++y) found |= near(shot.at_world(0, y), {255, 255, 0});
    EXPECT_TRUE(found);
    EXPECT_TRUE(near(shot.at_world(0, 0), {128, 128, 128}));
}

TEST(RenderWindow, AShaderThatDoesNotCompileOrIsMissingIsLoggedOnceAndItsMaterialSkipped) {
    std::vector<std::string> errors;
    // The sink holds a reference to the local list, so it has to be taken out again before this
    // test returns. It keeps only messages of level Warn and above.
    log::set_sink([&](log::Level level, std::string_view, std::string_view msg) {
        if (level >= log::Level::Warn) errors.emplace_back(msg);
    });
    Shot shot = render("bad_shader", [](App& app) {
        World& w = app.world();
        spawn_camera(w);
        Material bad;
        bad.fragment_shader = "broken.frag";
        auto m = w.resource_mut<Assets<Material>>().add(bad);
        Handle<Mesh> quad = w.resource_mut<Assets<Mesh>>().add(Mesh::rectangle(40, 40));
        w.spawn(Mesh2d{quad}, MeshMaterial2d{m}, Transform::from_xyz(-50, 0, 0));
        w.spawn(sized(kWhiteImage, {40, 40}), Transform::from_xyz(50, 0, 0));
        Material missing;
        missing.fragment_shader = "nowhere.frag";
        auto gone = w.resource_mut<Assets<Material>>().add(missing);
        w.spawn(Mesh2d{quad}, MeshMaterial2d{gone}, Transform::from_xyz(50, 60, 0));
        // A material whose picture has not arrived is skipped, without a word.
        Handle<Image> pending = w.resource_mut<Assets<Image>>().reserve();
        auto waiting = w.resource_mut<Assets<Material>>().add(Material::color(Srgba::WHITE, pending));
        w.spawn(Mesh2d{quad}, MeshMaterial2d{waiting}, Transform::from_xyz(-50, -60, 0));
    }, 5);
    log::set_sink({});
    // The count has to stop the test when it is wrong, because the next lines index the list. The
    // shot is taken in frame 5, so a message repeated in each frame would have pushed the count
    // well past two.
    ASSERT_EQ(errors.size(), 2u);  // each once, though drawn every frame
    EXPECT_NE(errors[0].find("broken.frag"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("fragment stage"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("nowhere.frag"), std::string::npos) << errors[1];
    EXPECT_TRUE(near(shot.at_world(50, 60), {128, 128, 128}));
    EXPECT_TRUE(near(shot.at_world(-50, 0), {128, 128, 128}));
    // A sound sprite in the same scene is still drawn, so a failing material does not stop the
    // rest of the frame.
    EXPECT_TRUE(near(shot.at_world(50, 0), {255, 255, 255}));
    EXPECT_TRUE(near(shot.at_world(-50, -60), {128, 128, 128}));
}

TEST(RenderWindow, GuiQuadsDrawOverTheWorldClippedToTheirRectangles) {
    Shot shot = render("gui", [](App& app) {
        spawn_camera(app.world());
        app.add_systems(Schedule::PostUpdate, systems([](ResMut<UiDrawList> ui) {
                            UiQuad q;
                            q.rect = {{10, 10}, {110, 60}};  // top-left of the window, y down
                            q.color = Srgba{0, 0, 1, 1};
                            // The quad is 100 wide but the clip ends at x = 60, so only its left
                            // half may appear.
                            q.clip = Rect{{10, 10}, {60, 60}};
                            ui->push(Entity(), q);
                        }));
    });
    // at_world takes world coordinates, so window pixel (20, 20) is turned back by subtracting 160
    // and flipping y. The second point, (80, 20), lies inside the quad but right of the clip.
    EXPECT_TRUE(near(shot.at_world(20 - 160, 120 - 20), {0, 0, 255}));
    EXPECT_TRUE(near(shot.at_world(80 - 160, 120 - 20), {128, 128, 128}));  // clipped away
}

TEST(RenderWindow, AScaleFactorOverrideDrawsLogicalUnitsOverMorePixels) {
    auto logical = std::make_shared<Vec2>();
    Shot shot = render("scale_factor", [logical](App& app) {
        spawn_camera(app.world());
        app.world().spawn(sized(kWhiteImage, {10, 10}), Transform::from_xyz(20, 0, 0));
        app.add_systems(Schedule::Update, systems([logical](Query<const Window, With<PrimaryWindow>> w) {
            for (const Window& win : w) *logical = win.logical_size();
        }));
    }, 3, 2.0f);
    EXPECT_EQ(*logical, (Vec2{160, 120}));
    // World x 15..25 is pixels 190..210 at two pixels a unit.
    auto px = [&](int x, int y) {
        // Takes physical pixels directly, because at_world assumes one pixel a unit and this scene
        // has two.
        const std::uint8_t* p = &shot.image.data[(static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 4];
        return Rgb{p[0], p[1], p[2]};
    };
    // The square covers pixels 190 to 210 across and 110 to 130 down. These two points lie one
    // pixel inside opposite corners, and the next two lie just outside the left and right edges,
    // so a wrong scale or centre fails.
    EXPECT_TRUE(near(px(191, 111), {255, 255, 255}));
    EXPECT_TRUE(near(px(209, 129), {255, 255, 255}));
    EXPECT_TRUE(near(px(188, 120), {128, 128, 128}));
    EXPECT_TRUE(near(px(212, 120), {128, 128, 128}));
}

TEST(RenderWindow, WithoutADisplayTheRunnerSaysSoAndExitsWithOne) {
    fs::path err = fs::temp_directory_path() / ("render_no_display_" + std::to_string(::getpid()) + ".txt");
    // The variables are changed for the child process only, so this test keeps its own display.
    // Naming the x11 driver keeps SDL from falling back to another one that could start without a
    // display.
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 '" + std::string(DM_NO_DISPLAY_EXE) + "' 2> '" +
                      err.string() + "'";
    int status = std::system(cmd.c_str());
    // The exit code has a meaning only if the process ended normally; a crash by signal has to
    // stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A match at position 0 means the text starts with the message. The reason that follows
    // depends on the system and is not compared.
    EXPECT_EQ(text.rfind("cannot open the window: ", 0), 0u) << text;
    fs::remove(err);
}

}  // namespace

namespace {

// Real window events (pushed into SDL's queue) reach the input resources, and the window mode
// follows the Window component: F11 switches to borderless full screen, then back.
TEST(RenderWindow, WindowEventsBecomeInputAndTheModeSwitchesAtRunTime) {
    struct Seen {
        int frame = 0;
        bool f11 = false;
        std::string text;
        float wheel = 0;
        std::optional<Vec2> cursor;
        std::vector<std::pair<int, Vec2>> sizes;  // frame, physical size
    };
    // Runs its own app instead of using render, because it takes no picture and needs the window
    // to be resizable.
    App app;
    app.add_plugins(DefaultPlugins{.window = {.title = "events", .width = 320, .height = 240, .scale_factor_override = {}, .vsync = false,
                                              .resizable = true, .mode = WindowMode::Windowed},
                                   .asset_root = asset_dir()});
    spawn_camera(app.world());
    app.world().init_resource<Seen>();
    app.add_systems(Schedule::Update, systems([](ResMut<Seen> seen, Res<ButtonInput<KeyCode>> keys, MessageReader<ReceivedText> text,
                                                 MessageReader<MouseWheel> wheel, Res<CursorPosition> cursor,
                                                 Query<Window, With<PrimaryWindow>> windows, MessageWriter<AppExit> exit) {
        int f = ++seen->frame;
        // Pushed during the first update, these events are picked up at the start of a later
        // frame, so the input checks below see them from frame 2 on.
        if (f == 1) {
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.keysym.scancode = SDL_SCANCODE_F11;
            SDL_PushEvent(&e);
            // Clearing between events matters because SDL_Event is a union: fields of the event
            // before would otherwise be read as part of the next one.
            e = {};
            e.type = SDL_TEXTINPUT;
            std::strcpy(e.text.text, "ก");
            SDL_PushEvent(&e);
            e = {};
            e.type = SDL_MOUSEWHEEL;
            // Both the whole and the precise step are set, yet the total expected at the end is 1,
            // so they must count as one movement and not be added up.
            e.wheel.y = 1;
            e.wheel.preciseY = 1;
            SDL_PushEvent(&e);
            e = {};
            e.type = SDL_MOUSEMOTION;
            e.motion.x = 30;
            e.motion.y = 40;
            SDL_PushEvent(&e);
        }
        if (keys->just_pressed(KeyCode::F11)) seen->f11 = true;
        for (const auto& t : text.read()) seen->text += t.text;
        for (const auto& w : wheel.read()) seen->wheel += w.y;
        if (f == 2) seen->cursor = cursor->position;  // the window's own pointer events came first
        for (auto w : windows) {
            // One entry for each frame, taken before this frame's mode change. size_at depends on
            // that: with a single window, frame n is at index n - 1.
            seen->sizes.push_back({f, {static_cast<float>(w->physical_width), static_cast<float>(w->physical_height)}});
            // The request and the new size are frames apart, since the window system answers in
            // its own time. The sizes are therefore compared at frame 29, just before the switch
            // back, and at frame 60, 30 frames after it.
            if (keys->just_pressed(KeyCode::F11)) w->mode = WindowMode::BorderlessFullscreen;
            if (f == 30) w->mode = WindowMode::Windowed;
        }
        // Nothing else in this test exits with 7, so that result shows that the run got to frame
        // 60.
        if (f == 60) exit.write(AppExit{7});
    }));
    EXPECT_EQ(app.run(), 7);
    const Seen& seen = app.world().resource<Seen>();
    EXPECT_TRUE(seen.f11);
    EXPECT_EQ(seen.text, "ก");
    EXPECT_EQ(seen.wheel, 1);
    EXPECT_EQ(seen.cursor, (Vec2{30, 40}));
    auto size_at = [&](int frame) { return seen.sizes.at(static_cast<std::size_t>(frame - 1)).second; };
    EXPECT_EQ(size_at(1), (Vec2{320, 240}));
    EXPECT_EQ(size_at(29), (Vec2{1280, 800}));  // the whole Xvfb screen
    EXPECT_EQ(size_at(60), (Vec2{320, 240}));
}

}  // namespace
