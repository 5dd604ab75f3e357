// The headless half of drawing: hierarchy propagation, draw order, sprite geometry, colours,
// input injection and camera conversions, stepped without a window.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/camera.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/gizmos.hpp"
#include "engine/scene/input.hpp"
#include "engine/scene/sprite.hpp"
#include "engine/scene/transform.hpp"
#include "engine/scene/window.hpp"

namespace {

using namespace engine;

// Compares with a tolerance because rotations by a float pi do not land on exact values.
void expect_vec(Vec2 got, Vec2 want, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
}

// An app with just the transform and input plugins. The fixed 16 ms step makes each update() the
// same length whatever the real clock does.
struct SceneApp : App {
    SceneApp() {
        world().resource_mut<TimeSource>().manual_step = std::chrono::milliseconds(16);
        add_plugins(TransformPlugin{}, InputPlugin{});
    }
};

// Spawns a three-level chain and reads the global transforms after each update(); they are
// computed there, not when a Transform is written.
TEST(Transforms, GlobalTransformsComposeDownTheHierarchyAndFollowChanges) {
    SceneApp app;
    World& w = app.world();
    Entity root = w.spawn(Transform{{100, 0, 1}, kPi / 2, {2, 2, 1}});
    Entity child = w.spawn(Transform::from_xyz(10, 0, 1));
    Entity grandchild = w.spawn(Transform::from_xyz(0, 5, 0));
    w.add_child(root, child);
    w.add_child(child, grandchild);
    app.update();
    // Rotated a quarter turn and doubled: the child's +x lands on the root's +y.
    expect_vec(w.get<GlobalTransform>(child)->affine.t.xy(), {100, 20});
    // Depth adds up down the chain, 1 + 1 = 2: the root's z scale is 1, so the doubling in x and y
    // leaves it alone.
    EXPECT_FLOAT_EQ(w.get<GlobalTransform>(child)->affine.t.z, 2);
    // The grandchild sits at (10, 5) in the root's space. Doubled that is (20, 10), turned a
    // quarter (-10, 20), and moved by the root (90, 20).
    expect_vec(w.get<GlobalTransform>(grandchild)->affine.t.xy(), {90, 20});

    // Only the root changes, yet the grandchild two levels down must follow: unrotated, (20, 10)
    // plus (100, 0) gives (120, 10).
    w.get_mut<Transform>(root)->rotation = 0;
    app.update();
    expect_vec(w.get<GlobalTransform>(grandchild)->affine.t.xy(), {120, 10});
    // A moved-out child follows its new parent (none: the world).
    w.remove<ChildOf>(grandchild);
    app.update();
    expect_vec(w.get<GlobalTransform>(grandchild)->affine.t.xy(), {0, 5});
}

// An entity set to Inherited takes the result of its parent, while Visible stands on its own even
// below a hidden root. The last entity shows that its nearest parent counts, not the root.
TEST(Visibility, HiddenPassesDownUnlessAChildInsistsOnBeingVisible) {
    SceneApp app;
    World& w = app.world();
    Entity root = w.spawn(Transform{}, Visibility::Hidden);
    Entity inherits = w.spawn(Transform{}, Visibility::Inherited);
    Entity visible = w.spawn(Transform{}, Visibility::Visible);
    Entity under_visible = w.spawn(Transform{}, Visibility::Inherited);
    w.add_child(root, inherits);
    w.add_child(root, visible);
    w.add_child(visible, under_visible);
    app.update();
    EXPECT_FALSE(w.get<InheritedVisibility>(root)->visible);
    EXPECT_FALSE(w.get<InheritedVisibility>(inherits)->visible);
    EXPECT_TRUE(w.get<InheritedVisibility>(visible)->visible);
    EXPECT_TRUE(w.get<InheritedVisibility>(under_visible)->visible);

    *w.get_mut<Visibility>(root) = Visibility::Inherited;
    app.update();
    EXPECT_TRUE(w.get<InheritedVisibility>(inherits)->visible);
}

TEST(DrawOrder, CameraOrderThenLayerThenZThenSpawnOrder) {
    // The fields are camera order, layer, z, spawn order and the item drawn. The rows are listed
    // in the reverse of the expected result, so a sort that does nothing fails.
    std::vector<DrawKey> keys = {
        {1, 0, -5, 0, 0},  // later camera
        {0, 1, -9, 1, 1},  // higher layer
        {0, 0, 3, 7, 2},   // higher z
        {0, 0, 1, 9, 3},   // equal z: spawn order
        {0, 0, 1, 4, 4},
    };
    sort_draw_keys(keys);
    std::vector<std::uint32_t> order;
    for (const DrawKey& k : keys) order.push_back(k.item);
    // Ascending, so later means drawn on top. Items 4 and 3 tie up to z = 1 and are split by spawn
    // order 4 before 9; item 1 comes after item 2 despite its z of -9 because its layer is higher.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(RenderLayers::layer(2).with(3).first(), 2);
    EXPECT_FALSE(RenderLayers::layer(1).intersects(RenderLayers{}));
}

TEST(Sprites, AtlasIndexSelectsTheCellWithPaddingAndOffset) {
    TextureAtlasLayout l = TextureAtlasLayout::from_grid({16, 8}, 3, 2, {2, 1}, {4, 4});
    ASSERT_EQ(l.textures.size(), 6u);
    // The offset counts once and the padding only between cells: 4 + 48 + 4 = 56 wide and 4 + 16 +
    // 1 = 21 high.
    EXPECT_EQ(l.size, (Vec2{4 + 3 * 16 + 2 * 2, 4 + 2 * 8 + 1}));
    struct Case {
        std::uint32_t index;
        Rect px;
    };
    // Cells are numbered along the rows. Index 4 is column 1, row 1: x = 4 + (16 + 2) = 22 and y =
    // 4 + (8 + 1) = 13.
    for (Case c : {Case{0, {{4, 4}, {20, 12}}}, Case{2, {{40, 4}, {56, 12}}}, Case{4, {{22, 13}, {38, 21}}}}) {
        Sprite s;
        s.atlas = TextureAtlas{{0, 0}, c.index};
        auto src = sprite_source_rect(s, {64, 32}, &l);
        ASSERT_TRUE(src) << c.index;
        EXPECT_EQ(*src, c.px) << c.index;
        std::vector<SpriteQuad> q;
        sprite_quads(s, {64, 32}, &l, q);
        ASSERT_EQ(q.size(), 1u);
        // Texture coordinates are the pixel rectangle divided by the size of the whole picture,
        // not of the cell or the layout.
        EXPECT_EQ(q[0].uv, (Rect{c.px.min / Vec2{64, 32}, c.px.max / Vec2{64, 32}}));
    }
    // Beyond the layout: nothing to draw, no crash.
    Sprite beyond;
    beyond.atlas = TextureAtlas{{0, 0}, 6};
    std::vector<SpriteQuad> none;
    sprite_quads(beyond, {64, 32}, &l, none);
    EXPECT_TRUE(none.empty());
    // A rect inside the cell is relative to it.
    Sprite part;
    part.atlas = TextureAtlas{{0, 0}, 1};
    part.rect = Rect{{1, 1}, {5, 3}};
    // Cell 1 starts at (22, 4), so the inner corners (1, 1) and (5, 3) become (23, 5) and (27, 7).
    EXPECT_EQ(*sprite_source_rect(part, {64, 32}, &l), (Rect{{23, 5}, {27, 7}}));
}

TEST(Sprites, AnchorsPlaceThePointAtTheOriginAndFlipsSwapUvs) {
    struct Case {
        Anchor anchor;
        Rect local;
    };
    // Anchors are fractions of the size measured from the centre, y up. For a 20 x 10 sprite,
    // (0.5, 0.25) is the point (10, 2.5), and moving it to the origin shifts the box to x -20..0
    // and y -7.5..2.5.
    for (Case c : {Case{Anchor::center(), {{-10, -5}, {10, 5}}}, Case{Anchor::bottom_center(), {{-10, 0}, {10, 10}}},
                   Case{Anchor::top_left(), {{0, -10}, {20, 0}}}, Case{Anchor::custom({0.5f, 0.25f}), {{-20, -7.5f}, {0, 2.5f}}}}) {
        Sprite s;
        s.custom_size = Vec2{20, 10};
        s.anchor = c.anchor;
        std::vector<SpriteQuad> q;
        sprite_quads(s, {4, 4}, nullptr, q);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].local, c.local);
    }
    Sprite f;
    f.rect = Rect{{2, 0}, {4, 2}};
    f.flip_x = true;
    f.flip_y = true;
    std::vector<SpriteQuad> q;
    sprite_quads(f, {4, 4}, nullptr, q);
    // Pixels 2..4 by 0..2 of a 4 x 4 picture are u 0.5..1 and v 0..0.5. A flip swaps the ends, so
    // min may exceed max here and the rectangle must not be normalised.
    EXPECT_EQ(q[0].uv, (Rect{{1, 0.5f}, {0.5f, 0}}));
    EXPECT_EQ(q[0].local, (Rect{{-1, -1}, {1, 1}}));  // the rect's own size
}

TEST(Sprites, AQuadShrinksToTheCoveredPartOfItsCellAndStaysWhereThosePixelsWere) {
    // Two 32 x 32 cells side by side; the first has one opaque pixel at (12, 20), the second none.
    Image picture = Image::rgba8(64, 32, {});
    // Byte 3 of a pixel is its alpha; the rest of the picture stays fully transparent.
    picture.data[(20 * 64 + 12) * 4 + 3] = 255;
    const auto coverage = AlphaCoverage::of(picture);
    ASSERT_TRUE(coverage);
    // Coverage is kept in blocks of 8 x 8 pixels: 64 / 8 columns and 32 / 8 rows.
    EXPECT_EQ(coverage->columns, 8u);
    EXPECT_EQ(coverage->rows, 4u);
    // The covered block is (8..16, 16..24); a pixel's margin keeps linear sampling's edge.
    EXPECT_EQ(coverage->covered_part({{0, 0}, {32, 32}}), (Rect{{7, 15}, {17, 25}}));
    EXPECT_EQ(coverage->covered_part({{32, 0}, {64, 32}}), std::nullopt);
    EXPECT_EQ(coverage->covered_part({{8, 16}, {12, 20}}), (Rect{{8, 16}, {12, 20}}));  // kept inside the source

    const TextureAtlasLayout l = TextureAtlasLayout::from_grid({32, 32}, 2, 1);
    struct Case {
        bool flip_x, flip_y;
        Rect local;  // the sprite spans (-16, 0)..(16, 32): bottom-centre anchor, 1:1
    };
    // The trimmed source is (7, 15)..(17, 25). Taking 16 from x gives -9..1; y turns over, 32 - 25
    // = 7 to 32 - 15 = 17. A flip mirrors the trimmed box within the full cell, so x becomes
    // -1..9, or y becomes 15..25.
    for (Case c : {Case{false, false, {{-9, 7}, {1, 17}}}, Case{true, false, {{-1, 7}, {9, 17}}},
                   Case{false, true, {{-9, 15}, {1, 25}}}}) {
        Sprite s;
        s.atlas = TextureAtlas{{0, 0}, 0};
        s.anchor = Anchor::bottom_center();
        s.flip_x = c.flip_x;
        s.flip_y = c.flip_y;
        std::vector<SpriteQuad> full, trimmed;
        sprite_quads(s, {64, 32}, &l, full);
        sprite_quads(s, {64, 32}, &l, trimmed, &*coverage);
        ASSERT_EQ(trimmed.size(), 1u);
        EXPECT_EQ(trimmed[0].local, c.local) << c.flip_x << c.flip_y;
        // Every trimmed corner shows the texel the full quad shows at that point.
        for (float fx : {0.0f, 1.0f})
            for (float fy : {0.0f, 1.0f}) {
                // One point in the sprite's local space, looked up in both quads. If trimming
                // moved or scaled the picture, the two lookups would differ.
                const Vec2 at{trimmed[0].local.min.x + fx * trimmed[0].local.size().x,
                              trimmed[0].local.min.y + fy * trimmed[0].local.size().y};
                // Maps a local point to the texture coordinate a quad shows there. Local y grows
                // upwards and v downwards, so v is counted from uv.max; flipped quads work too, as
                // the differences just change sign.
                auto uv_at = [&](const SpriteQuad& q) {
                    const float u = (at.x - q.local.min.x) / q.local.size().x, v = (at.y - q.local.min.y) / q.local.size().y;
                    // The quad's top-left corner shows uv.min and its bottom-right uv.max.
                    return Vec2{q.uv.min.x + u * (q.uv.max.x - q.uv.min.x), q.uv.max.y + v * (q.uv.min.y - q.uv.max.y)};
                };
                const Vec2 a = uv_at(full[0]), b = uv_at(trimmed[0]);
                EXPECT_NEAR(a.x, b.x, 1e-6f);
                EXPECT_NEAR(a.y, b.y, 1e-6f);
            }
    }
    // A cell with nothing covered draws nothing; without coverage (not uploaded yet) the whole cell.
    Sprite empty;
    // Cell 1 is the one without an opaque pixel.
    empty.atlas = TextureAtlas{{0, 0}, 1};
    std::vector<SpriteQuad> q;
    sprite_quads(empty, {64, 32}, &l, q, &*coverage);
    EXPECT_TRUE(q.empty());
    sprite_quads(empty, {64, 32}, &l, q);
    EXPECT_EQ(q.size(), 1u);
    // Pictures without alpha to read have no coverage.
    EXPECT_FALSE(AlphaCoverage::of(Image::target(8, 8, ImageFormat::Rgba8Srgb)));
}

TEST(Sprites, TiledModeRepeatsAndCutsTheLastRepeat) {
    Sprite s;
    s.custom_size = Vec2{25, 8};
    // Repeat in x only, each repeat at the picture's own size.
    s.tiled = Tiled{true, false, 1};
    std::vector<SpriteQuad> q;
    sprite_quads(s, {10, 8}, nullptr, q);
    ASSERT_EQ(q.size(), 3u);  // 10 + 10 + 5
    // The 25 units are centred, so the repeats start at -12.5.
    EXPECT_EQ(q[0].local, (Rect{{-12.5f, -4}, {-2.5f, 4}}));
    EXPECT_EQ(q[2].local, (Rect{{7.5f, -4}, {12.5f, 4}}));
    // The last repeat has 5 of 10 units left and shows just half the picture. Keeping u up to 1
    // would squeeze the whole picture into it.
    EXPECT_EQ(q[2].uv, (Rect{{0, 0}, {0.5f, 1}}));

    // A stretch value of 2: each repeat twice the picture's size.
    s.tiled = Tiled{true, true, 2};
    s.custom_size = Vec2{40, 32};
    q.clear();
    sprite_quads(s, {10, 8}, nullptr, q);
    // Each repeat is now 20 x 16, which fits 40 x 32 twice each way.
    EXPECT_EQ(q.size(), 2u * 2u);
    // Flipped, the cut repeat shows the picture's far end.
    s.custom_size = Vec2{25, 8};
    s.tiled = Tiled{true, false, 1};
    s.flip_x = true;
    q.clear();
    sprite_quads(s, {10, 8}, nullptr, q);
    // Mirrored, u starts at 1 and is cut at 0.5, so the direction of the flip holds in the partial
    // repeat as well.
    EXPECT_EQ(q[2].uv, (Rect{{1, 0}, {0.5f, 1}}));
}

TEST(Colors, ConversionsRoundTripAndMixInTheirOwnSpace) {
    struct Case {
        Srgba srgb;
        Hsla hsl;
    };
    // Each row is checked in both directions. In the last one the channels span 0.25 to 0.75:
    // lightness is their midpoint 0.5, saturation 0.5 / 1, and hue, with blue largest, 60 x (4 +
    // 0.25 / 0.5) = 270.
    for (Case c : {Case{{1, 0, 0, 1}, {0, 1, 0.5f, 1}}, Case{{0, 1, 0, 1}, {120, 1, 0.5f, 1}}, Case{{0, 0, 1, 0.5f}, {240, 1, 0.5f, 0.5f}},
                   Case{{1, 1, 1, 1}, {0, 0, 1, 1}}, Case{{0.5f, 0.25f, 0.75f, 1}, {270, 0.5f, 0.5f, 1}}}) {
        Hsla h = c.srgb.to_hsla();
        EXPECT_NEAR(h.hue, c.hsl.hue, 1e-3);
        EXPECT_NEAR(h.saturation, c.hsl.saturation, 1e-4);
        EXPECT_NEAR(h.lightness, c.hsl.lightness, 1e-4);
        Srgba back = c.hsl.to_srgba();
        EXPECT_NEAR(back.red, c.srgb.red, 1e-4);
        EXPECT_NEAR(back.green, c.srgb.green, 1e-4);
        EXPECT_NEAR(back.blue, c.srgb.blue, 1e-4);
        // Alpha takes no part in the conversion, so it is compared exactly.
        EXPECT_EQ(back.alpha, c.srgb.alpha);
    }
    EXPECT_NEAR(Srgba::rgb(0.5f, 0.5f, 0.5f).to_linear().red, 0.21404f, 1e-4);
    // Dark values lie on the straight part of the sRGB curve, a division by 12.92; the 0.5 above
    // is on the power part. Both branches need a check.
    EXPECT_NEAR(srgb_to_linear(0.04f), 0.04f / 12.92f, 1e-7);
    EXPECT_NEAR((LinearRgba{0.21404f, 0, 1, 1}.to_srgba().red), 0.5f, 1e-4);
    // Hue goes the short way round: 350 to 10 passes 0, not 180.
    EXPECT_NEAR((Hsla{350, 1, 0.5f, 1}.mix({10, 1, 0.5f, 1}, 0.5f).hue), 0, 1e-3);
    // The short way from 10 to 350 is 20 degrees down, and a quarter of that leads to 5.
    EXPECT_NEAR((Hsla{10, 1, 0.5f, 1}.mix({350, 1, 0.5f, 1}, 0.25f).hue), 5, 1e-3);
    // sRGB mixes the encoded values; linear the light.
    EXPECT_NEAR(Srgba::BLACK.mix(Srgba::WHITE, 0.5f).red, 0.5f, 1e-6);
    EXPECT_NEAR(Color(Srgba{1, 0, 0, 1}).to_linear().red, 1, 1e-6);
    EXPECT_NEAR(Color(Hsla{120, 1, 0.5f, 1}).to_srgba().green, 1, 1e-5);
}

// Runs injected input through the same resources and messages that game systems read, recording
// what one system sees in each frame.
TEST(Input, AnInjectedKeyIsPressedForExactlyOneFrame) {
    SceneApp app;
    World& w = app.world();
    struct Seen {
        std::vector<std::string> frames;
    };
    w.init_resource<Seen>();
    // Writes one string per frame with the marks in a fixed order, so a single comparison covers
    // state, edges and messages together.
    app.add_systems(Schedule::Update, systems([](Res<ButtonInput<KeyCode>> keys, Res<Touches> touches, MessageReader<KeyboardInput> msgs,
                                                 MessageReader<ReceivedText> text, ResMut<Seen> seen) {
                        std::string f;
                        if (keys->just_pressed(KeyCode::F11)) f += "jp ";
                        if (keys->pressed(KeyCode::F11)) f += "held ";
                        if (keys->just_released(KeyCode::F11)) f += "jr ";
                        if (!touches->just_pressed.empty()) f += "tap ";
                        if (!touches->just_released.empty()) f += "lift ";
                        for (const auto& m : msgs.read()) f += m.state == ButtonState::Pressed ? "msg+ " : "msg- ";
                        for (const auto& t : text.read()) f += "text:" + t.text + " ";
                        seen->frames.push_back(f);
                    }));
    // All three are queued before the first update() and show up together in that frame. The
    // releases of the key and the tap are not asked for: they follow by themselves one frame
    // later.
    w.resource_mut<InputInjector>().press_key(KeyCode::F11);
    w.resource_mut<InputInjector>().tap({10, 20});
    w.resource_mut<InputInjector>().type_text("ที่");
    for (int i = 0; i < 3; ++i) app.update();
    // The empty third frame matters as much as the others: the edges last one frame and each
    // message is read once.
    EXPECT_EQ(w.resource<Seen>().frames, (std::vector<std::string>{"jp held tap msg+ text:ที่ ", "jr lift msg- ", ""}));
    EXPECT_TRUE(w.resource<Touches>().active.empty());

    // Held until released, with the window's own events applied alongside.
    w.resource_mut<InputInjector>().hold_key(KeyCode::KeyW);
    // Put in the queue directly, so the same update() has both an injected key and a raw cursor
    // event to handle.
    w.resource_mut<PendingInput>().events.push_back(CursorMoved{{5, 6}});
    app.update();
    // The second update() separates the two checks below: the key stays pressed, but its
    // just_pressed edge must have passed.
    app.update();
    EXPECT_TRUE(w.resource<ButtonInput<KeyCode>>().pressed(KeyCode::KeyW));
    EXPECT_FALSE(w.resource<ButtonInput<KeyCode>>().just_pressed(KeyCode::KeyW));
    EXPECT_EQ(w.resource<CursorPosition>().position, (Vec2{5, 6}));
    w.resource_mut<InputInjector>().release_key(KeyCode::KeyW);
    app.update();
    EXPECT_TRUE(w.resource<ButtonInput<KeyCode>>().just_released(KeyCode::KeyW));
}

TEST(Cameras, WorldAndViewportConversionsInvertEachOther) {
    CameraView v{{100, 50}, 0.5f, {640, 360}};
    // The camera's position falls on the middle of the 640 x 360 target.
    expect_vec(world_to_viewport(v, {100, 50}), {320, 180});
    expect_vec(world_to_viewport(v, {110, 60}), {340, 160});  // half scale: 2 pixels a unit, y down
    // A point off the centre on both axes, so a wrong sign or a missing offset cannot cancel out.
    expect_vec(viewport_to_world(v, world_to_viewport(v, {-7, 33})), {-7, 33});
    // The viewport point (340, 160) divided by the interface scale of 2.
    expect_vec(world_to_ui(v, {110, 60}, 2), {170, 80});
}

TEST(Gizmos, ShapesRecordTheirSegmentsAndTheGroupFlagSilencesThem) {
    Gizmos g;
    g.ellipse({0, 0}, {2, 1}, Srgba::WHITE);
    g.rect({0, 0}, {4, 2}, Srgba::WHITE);
    // An ellipse is drawn as 32 segments and a rectangle as 4.
    ASSERT_EQ(g.current().size(), 32u + 4u);
    expect_vec(g.current()[0].a, {2, 0});
    expect_vec(g.current()[31].b, {2, 0});  // closed
    // 32 / 4 = 8, so the eighth segment ends on the +y axis. The ellipse is given by half sizes,
    // hence (0, 1).
    expect_vec(g.current()[7].b, {0, 1});   // a quarter of the way round
    g.finish_frame();
    // finish_frame() hands the recorded segments to last_frame() and leaves the current list empty
    // for the next frame.
    EXPECT_EQ(g.last_frame().size(), 36u);
    EXPECT_TRUE(g.current().empty());
    g.config.enabled = false;
    g.line({0, 0}, {1, 1}, Srgba::WHITE);
    g.finish_frame();
    // The line was not recorded while disabled, and finishing still replaces the earlier 36
    // segments, so nothing old stays on view.
    EXPECT_TRUE(g.last_frame().empty());
}

}  // namespace

namespace {

TEST(Cameras, AViewComesFromTheCameraAndItsTarget) {
    App app;
    World& w = app.world();
    app.add_plugins(TransformPlugin{});
    Window win;
    win.physical_width = 800;
    win.physical_height = 600;
    win.scale_factor_override = 2;
    w.spawn(win, PrimaryWindow{});
    // Added by hand because only the transform plugin is installed in this app.
    auto& images = w.init_resource<Assets<Image>>();
    Handle<Image> target = images.add(Image::target(64, 32, ImageFormat::Rgba16Float));
    Entity on_window = w.spawn(Camera{}, Transform::from_xyz(5, 6, 0), OrthographicProjection{0.5f});
    Camera to_image;
    to_image.target = RenderTarget::to_image(target);
    Entity on_image = w.spawn(to_image, Transform{});
    Entity not_camera = w.spawn(Transform{});
    // Runs transform propagation once before the views are read.
    app.update();
    auto a = camera_view(w, on_window);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->translation, (Vec2{5, 6}));
    EXPECT_EQ(a->scale, 0.5f);
    EXPECT_EQ(a->target_size, (Vec2{400, 300}));  // logical: the override halves it
    // An image target uses its own pixel size; the window's scale override has no part in it.
    EXPECT_EQ(camera_view(w, on_image)->target_size, (Vec2{64, 32}));
    EXPECT_FALSE(camera_view(w, not_camera));
    images.remove(target);
    // The camera still holds the handle, but it is stale now. With no image there is no target
    // size, and so no view, rather than one of size zero.
    EXPECT_FALSE(camera_view(w, on_image));
}

}  // namespace
