// Prop streaming: cells and their windows with hysteresis, what one prop spawns (shadow, tufts,
// picture) in the plain and isometric views, the skipped bad payloads, and the system stepped
// headless over a small map as the camera moves, with plants and tufts becoming swaying meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "client/world_view/map_entity.hpp"
#include "client/world_view/prop_stream.hpp"
#include "client/world_view/sway.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/transform.hpp"
#include "shared/data_pack.hpp"

using namespace client::map_view;
using shared::world::Furniture;
using shared::world::PropSpawn;
using shared::world::Tree;
using V = PropKind::Variant;

namespace {

// The context's questions are answered by lambdas, so planning needs no files and no plugins. One
// `installed` flag answers for every image path, and the set is copied into the lambda, so the
// context may outlive the arguments.
PlanContext context(ArtView view = ArtView::Plain, bool installed = true, std::set<PropKind> sways = {}) {
    PlanContext c;
    c.view = view;
    c.exists = [installed](std::string_view) { return installed; };
    c.sways = [sways](PropKind k) { return sways.contains(k); };
    // Withholding the high-detail table in the isometric view makes the planner fall back to the
    // other pictures there, whatever the kind.
    c.hd = [view](PropKind k) { return view == ArtView::Iso ? std::nullopt : prop_hd_table(k); };
    return c;
}

// This is for props that must be accepted: a refused one fails the test here. Cases that expect a
// refusal call `plan_prop` themselves. Many tests take `back()` of the result, which relies on the
// picture being planned last.
std::vector<Piece> plan(std::uint64_t index, PropKind kind, float x, float y, const PlanContext& c = context()) {
    std::vector<Piece> out;
    EXPECT_TRUE(plan_prop(index, PropSpawn{kind, {x, y}}, c, out));
    return out;
}

// The result points into `pieces`, so the vector has to be a named variable that outlives it. A
// temporary would leave the pointer dangling.
const Piece* role(const std::vector<Piece>& pieces, PieceRole r) {
    for (const auto& p : pieces)
        if (p.role == r) return &p;
    return nullptr;
}

}  // namespace

TEST(PropCells, CellOfSaturatesAndMapsNanToZero) {
    constexpr auto lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // Cells are 512 units wide and the division rounds down, not towards zero: -1 and -512 both
    // give -1, and -512.5 gives -2. 1e13 / 512 is about 2e10, past the 32-bit range, so it stops
    // at the limit instead of overflowing in the cast.
    const struct {
        float x;
        std::int32_t cell;
    } cases[] = {{-1, -1}, {511.9f, 0}, {512, 1}, {0, 0}, {-512, -1}, {-512.5f, -2}, {1e13f, hi}, {-1e13f, lo},
                 {std::numeric_limits<float>::infinity(), hi}, {std::nanf(""), 0}};
    for (const auto& c : cases) EXPECT_EQ(cell_of(c.x, c.x), (Cell{c.cell, c.cell})) << c.x;
}

TEST(PropCells, WindowsAroundTheCamera) {
    auto w = stream_windows(0, 0, {960, 540}, ArtView::Plain);
    // Horizontally the load window reaches 864 units from the camera: -864 / 512 rounds down to -2
    // and 864 / 512 to 1.
    EXPECT_EQ(w.load, (CellWindow{{-2, -2}, {1, 1}}));
    // The keep window reaches 512 units further, 1376 horizontally, which gives columns -3 to 2.
    // That extra cell's width is what stops a cell from flickering at the border.
    EXPECT_EQ(w.keep, (CellWindow{{-3, -3}, {2, 2}}));
    // A missing or empty view counts as 960 x 540.
    EXPECT_EQ(stream_windows(0, 0, {0, 720}, ArtView::Plain).load, w.load);
    // The isometric view uses the whole diagonal (about 1101) on both axes.
    w = stream_windows(0, 0, {960, 540}, ArtView::Iso);
    EXPECT_EQ(w.load, (CellWindow{{-3, -3}, {2, 2}}));  // +-1485
    EXPECT_EQ(w.keep, (CellWindow{{-4, -4}, {3, 3}}));  // +-1997
}

// The calls to `at` share one `PropCells`, and each result depends on what the earlier calls left
// loaded, so the order of the camera positions matters.
TEST(PropCells, AColumnStaysLoadedInTheBandBetweenTheWindows) {
    PropCells cells;
    std::vector<PropSpawn> props{{V::Bush, {700, 10}}, {V::Bush, {5000, 10}}};
    cells.refill(props);
    // Moves only the camera's x. `update_cells` both changes `cells.loaded` and returns the
    // difference from the previous call.
    const auto at = [&](float x) { return update_cells(cells, stream_windows(x, 0, {960, 540}, ArtView::Plain)); };
    auto changes = at(0);
    // x = 700 falls in column 1, while 5000 falls in column 9, far outside a load window that ends
    // at 864.
    EXPECT_EQ(changes.added, (std::vector<Cell>{{1, 0}}));  // the far prop's cell never loads
    // -864 + 1376 = 512, exactly the first coordinate of column 1.
    EXPECT_TRUE(at(-864).dropped.empty());                   // the keep window still reaches column 1
    // Half a unit further the keep window ends at 511.5, which is column 0, so column 1 is let go.
    changes = at(-864.5f);
    EXPECT_EQ(changes.dropped, (std::vector<Cell>{{1, 0}}));
    // Coming back, the narrower load window decides: -353 + 864 = 511 is still column 0, and -352
    // + 864 = 512 is column 1 again.
    EXPECT_TRUE(at(-353).added.empty());
    EXPECT_EQ(at(-352).added, (std::vector<Cell>{{1, 0}}));
    EXPECT_EQ(cells.loaded, (std::set<Cell>{{1, 0}}));
    // A refill forgets what was loaded.
    cells.refill(props);
    EXPECT_TRUE(cells.loaded.empty());
    // The index is rebuilt by the same call. It holds positions in the prop list, so it is valid
    // only for the list it was filled from.
    EXPECT_EQ(cells.by_cell.at({1, 0}), (std::vector<std::uint64_t>{0}));
}

TEST(PropPlan, EvenAndOddBouldersShowTheirTwoPictures) {
    // The parity of the prop's index chooses the picture, so neighbouring props vary without
    // storing anything. Index 3 below picks the rabbit's second picture the same way.
    auto even = plan(10, V::Boulder, 100, 200);
    auto odd = plan(11, V::Boulder, 100, 200);
    EXPECT_EQ(role(even, PieceRole::Picture)->image, "game/art/hd_boulder.png");
    EXPECT_EQ(role(even, PieceRole::Picture)->size, (engine::Vec2{86, 74}));
    EXPECT_EQ(role(odd, PieceRole::Picture)->image, "game/art/hd_boulders.png");
    EXPECT_EQ(role(odd, PieceRole::Picture)->size, (engine::Vec2{118, 84}));
    EXPECT_EQ(plan(3, V::Rabbit, 0, 0).back().image, "game/art/hd_rabbit2.png");
    // Shadow: stretched footprint, lifted, above the ground at depth 1 and never sorted.
    const Piece* shadow = role(even, PieceRole::Shadow);
    EXPECT_EQ(shadow->size, (engine::Vec2{92, 26}));
    // The shadow lies 8 above the foot, 200 + 8. Without a depth key its z stays at 1 and is not
    // recomputed from y.
    EXPECT_EQ(shadow->translation, (engine::Vec3{100, 208, 1}));
    EXPECT_FALSE(shadow->depth_key);
}

TEST(PropPlan, ATreeGetsItsClassShadowTwoTuftsNearItsFootAndItsPicture) {
    const auto pieces = plan(7, PropKind::tree(Tree::Sak), 300, 400);
    // The pieces come in a fixed order: shadow, two tufts, picture. The count is asserted because
    // the lines below index the vector directly.
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].size, (engine::Vec2{54, 17}));
    for (int i = 1; i <= 2; ++i) {
        const Piece& t = pieces[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.role, PieceRole::Tuft);
        EXPECT_GE(t.translation.x, 300 - 14);
        EXPECT_LE(t.translation.x, 300 + 14);
        EXPECT_GE(t.translation.y, 400 - 3);
        EXPECT_LE(t.translation.y, 400 + 2);
        // The random offset is rounded, so a tuft stands on a whole unit horizontally.
        EXPECT_EQ(t.translation.x, std::round(t.translation.x));
        // The key is the tree's foot less 2, whatever the tuft's own y. A smaller y sorts nearer
        // the viewer, so the tufts cover the base of the trunk, whose key is 400.
        EXPECT_EQ(t.depth_key, 398.0f);
        EXPECT_EQ(t.image, "game/art/hd_tuft.png");
        EXPECT_GE(t.size->x, 14.0f);
        EXPECT_LT(t.size->x, 20.0f);
        // Only the width is random; the height follows from it, so a 15 wide tuft is 9 high.
        EXPECT_FLOAT_EQ(t.size->y / t.size->x, 0.6f);
    }
    EXPECT_EQ(pieces[3].image, "game/art/plants/sak.png");
    EXPECT_EQ(pieces[3].size, (engine::Vec2{76, 190}));
    EXPECT_EQ(pieces[3].depth_key, 400.0f);
}

TEST(PropPlan, TuftsAreTheSameEveryTimeTheCellLoads) {
    // The seed depends on the prop's index alone. Changing these constants would rearrange the
    // tufts at every prop.
    EXPECT_EQ(TuftRng(0).state, 0x5BD1E995u);
    EXPECT_EQ(TuftRng(1).state, 0x9E3779B9u ^ 0x5BD1E995u);
    EXPECT_EQ(TuftRng(0x100000001ull).state, TuftRng(1).state);  // the index is cut to 32 bits
    const auto first = plan(42, V::Lodge, 1000, 1000);
    // Two separate calls must agree because a cell's pieces are planned anew whenever it loads.
    // Randomness kept between calls would make the tufts jump as the camera returns.
    EXPECT_EQ(plan(42, V::Lodge, 1000, 1000), first);
    EXPECT_NE(plan(43, V::Lodge, 1000, 1000), first);
    // The seeds are the indices 0 to 199, so the counts are identical on every run and the wide
    // bounds cannot fail by chance. 200 boulders with two tufts each give the 400.
    int tufts = 0, mirrored = 0;
    for (std::uint64_t i = 0; i < 200; ++i)
        for (const Piece& p : plan(i, V::Boulder, 0, 0))
            if (p.role == PieceRole::Tuft) ++tufts, mirrored += p.mirrored;
    EXPECT_EQ(tufts, 400);
    EXPECT_GT(mirrored, 150);  // about half
    EXPECT_LT(mirrored, 250);
}

TEST(PropPlan, PlacementFlatSortedAndLifted) {
    const auto torch = plan(0, PropKind::furniture(Furniture::WallTorch), 50, 60).back();
    // The torch is lifted by 14, from 60 to 74, but its key stays at the foot, 60. Sorting by the
    // lifted y would put it behind things standing at 65, for example.
    EXPECT_EQ(torch.translation, (engine::Vec3{50, 74, 0}));
    EXPECT_EQ(torch.depth_key, 60.0f);
    const auto shavings = plan(0, PropKind::furniture(Furniture::Shavings), 50, 60).back();
    // Flat litter keeps a fixed z of 0.5, below the shadows at 1, and so needs no key.
    EXPECT_EQ(shavings.translation, (engine::Vec3{50, 60, 0.5f}));
    EXPECT_FALSE(shavings.depth_key);
    const auto rail = plan(0, V::RailH, 50, 60).back();
    EXPECT_FALSE(rail.depth_key);
    // The fern is tinted; the decor shows its payload's cell (7: row 1, column 2).
    EXPECT_EQ(plan(0, V::Fern, 0, 0).back().tint, engine::Srgba::rgb(0.7f, 0.76f, 0.55f));
    const auto decor = plan(0, {V::Decor, 7}, 0, 0).back();
    EXPECT_EQ(decor.image, "game/decor/decor.png");
    // The piece carries the whole kind, so the payload that selects the cell goes with it, and the
    // planned size stays empty.
    EXPECT_EQ(decor.atlas, (PropKind{V::Decor, 7}));
    EXPECT_FALSE(decor.size);
}

TEST(PropPlan, AnAtlasPayloadPastItsCellsSpawnsNothing) {
    // The last valid payload is one less than the cell count: 24 of 25 for the decor and 7 of 8
    // for the crop. Pebbles accept 200, since their payload is not held to such a limit.
    const struct {
        PropKind kind;
        bool planned;
    } cases[] = {{{V::Decor, 24}, true}, {{V::Decor, 25}, false}, {{V::Decor, 255}, false},
                 {{V::Crop, 7}, true},   {{V::Crop, 8}, false},   {{V::Pebbles, 200}, true}};
    for (const auto& c : cases) {
        std::vector<Piece> out;
        EXPECT_EQ(plan_prop(0, PropSpawn{c.kind, {0, 0}}, context(), out), c.planned) << int(c.kind.payload);
        // A refusal must leave the output untouched as well as return false, because callers
        // append the pieces of one prop after another.
        EXPECT_EQ(out.empty(), !c.planned);
    }
}

TEST(PropPlan, AMissingPlainPictureKeepsOnlyShadowAndTufts) {
    const auto pieces = plan(0, V::PineTree, 0, 0, context(ArtView::Plain, false));
    // The prop still counts as planned. `exists` answers false for every path here, yet only the
    // main picture depends on it: the shadow and both tufts remain.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_FALSE(role(pieces, PieceRole::Picture));
}

TEST(PropPlan, SwayingPlantsAndTuftsUseThePlantMesh) {
    // The set stands for the kinds that have a sway material. The loose tuft's kind also decides
    // the tufts at the foot of other props.
    const auto c = context(ArtView::Plain, true, {PropKind(V::Bush), PropKind(V::Tuft)});
    const auto bush = plan(0, V::Bush, 10, 20, c).back();
    EXPECT_EQ(bush.form, PieceForm::Swaying);
    EXPECT_EQ(bush.sway_kind, PropKind(V::Bush));
    EXPECT_EQ(bush.mesh_tag, 255u);
    // A swaying piece takes its size from the scale, 40 by 45, where a sprite has a size field.
    EXPECT_EQ(bush.scale, (engine::Vec3{40, 45, 1}));
    EXPECT_EQ(bush.depth_key, 20.0f);
    for (const Piece& t : plan(5, V::OakTree, 0, 0, c))
        if (t.role == PieceRole::Tuft) {
            EXPECT_EQ(t.form, PieceForm::Swaying);
            // 511 is 255 + 256, so mirroring travels in the tag as one extra bit above the low
            // eight.
            EXPECT_EQ(t.mesh_tag, t.mirrored ? 511u : 255u);
        }
    // Without a material the bush is the HD sprite.
    EXPECT_EQ(plan(0, V::Bush, 0, 0).back().form, PieceForm::Sprite);
}

TEST(PropPlan, TheIsometricViewDrawsNoShadowsTuftsOrHighDetail) {
    // The bush is listed as swaying on purpose: the view has to overrule the set, as the sprite
    // form further down shows.
    const auto c = context(ArtView::Iso, true, {PropKind(V::Bush)});
    const auto pine = plan(0, V::PineTree, 0, 0, c);
    ASSERT_EQ(pine.size(), 1u);
    EXPECT_EQ(pine[0].image, "game/iso/px/pine.png");
    EXPECT_EQ(pine[0].scale, (engine::Vec3{1, 1, 1}));
    const auto bench = plan(0, V::Workbench, 0, 0, c);
    EXPECT_EQ(bench[0].image, "game/props/workbench.png");
    // This picture is drawn at twice its size, unlike the pine from the isometric folder, which
    // keeps a scale of 1.
    EXPECT_EQ(bench[0].scale, (engine::Vec3{2, 2, 2}));
    EXPECT_EQ(plan(0, V::Bush, 0, 0, c)[0].form, PieceForm::Sprite);
    EXPECT_EQ(plan(0, V::Smithy, 0, 0, c)[0].image, "game/art/hd_smithy.png");  // plain picture, doubled
}

namespace {

// Two props in cell (0, 0), one far east in cell (20, 0), and a bad decor payload.
std::vector<PropSpawn> two_cells() {
    // The position in this list is the index that `PropView` reports: boulder 0, tree 1, bush 2,
    // decor 3. The decor's payload of 30 is past the last cell, 24.
    return {{V::Boulder, {100, 100}}, {PropKind::tree(Tree::Pho), {300, 50}}, {V::Bush, {10300, 10}},
            {{V::Decor, 30}, {200, 200}}};
}

// Decides whether the app gets the sway plugin. Without it no kind has a material and the plants
// are sprites.
enum class PlantArt : std::uint8_t { Sprites, Sway };

// A headless app around the streaming plugin. The plugins come first because `PropCells` must
// exist before it is refilled, and the map comes before the refill because the index is built from
// its props. Nothing is spawned for a prop until the first `update()`.
struct StreamApp : engine::App {
    explicit StreamApp(std::vector<PropSpawn> props = two_cells(), PlantArt plants = PlantArt::Sprites) {
        add_plugins(engine::AssetPlugin{shared::assets_dir()}, client::shadow::ShadowPlugin{}, PropStreamPlugin{});
        if (plants == PlantArt::Sway) add_plugins(client::sway::SwayPlugin{});
        shared::world::WorldMap map;
        map.props = std::move(props);
        world().insert_resource(std::move(map));
        // Reads the props back from the resource, since the parameter was moved from two lines
        // above.
        world().resource_mut<PropCells>().refill(world().resource<shared::world::WorldMap>().props);
        camera = world().spawn(engine::Transform{}, client::render::WorldCamera{});
    }
    // Counts every entity tagged with the cell, shadows and tufts included, so it shows leftovers
    // that `shown()` would miss.
    std::size_t count_in(Cell cell) {
        std::size_t n = 0;
        for (const auto& in : world().query<const InCell>()) n += in.cell == cell;
        return n;
    }
    // Only a prop's main picture carries `PropView`, so this gives the indices of visible props.
    // Being a set, it would not reveal a prop spawned twice.
    std::set<std::uint64_t> shown() {
        std::set<std::uint64_t> out;
        for (const auto& v : world().query<const PropView>()) out.insert(v.index);
        return out;
    }
    engine::Entity camera;
};

}  // namespace

TEST(StreamProps, SpawnsNearCellsAndDropsFarOnesWithTheirShadowsAndTufts) {
    StreamApp app;
    app.update();
    // Boulder: shadow, 2 tufts, picture; tree: shadow, 2 tufts, picture; the bad decor: nothing.
    EXPECT_EQ(app.count_in({0, 0}), 8u);
    EXPECT_EQ(app.shown(), (std::set<std::uint64_t>{0, 1}));
    EXPECT_EQ(app.world().resource<PropCells>().loaded, (std::set<Cell>{{0, 0}}));
    // Asking for all three components selects the sorted pictures and leaves out shadows and
    // tufts.
    for (auto [sprite, key, view] : app.world().query<const engine::Sprite, const client::render::YSort, const PropView>())
        if (view.index == 0) {
            EXPECT_EQ(sprite.anchor, engine::Anchor::bottom_center());
        }

    // The keep window now starts at 10300 - 1376 = 8924, column 17, so cell (0, 0) is dropped in
    // the same update that loads cell (20, 0).
    app.world().get_mut<engine::Transform>(app.camera)->translation.x = 10300;
    app.update();
    EXPECT_EQ(app.count_in({0, 0}), 0u);
    EXPECT_EQ(app.shown(), (std::set<std::uint64_t>{2}));
    for (auto [entity, marked] : app.world().query<engine::Entity, const InCell>())
        EXPECT_TRUE(app.world().get<MapEntity>(entity)) << "every streamed entity is a map entity";
}

TEST(StreamProps, NoSingleCameraKeepsTheCellsAndShowingEverythingLoadsAll) {
    StreamApp app;
    app.update();
    // With two cameras no single one can be followed, so the loaded set is left as it was,
    // although the new camera stands right beside prop 2.
    app.world().spawn(engine::Transform::from_xyz(10300, 0, 0), client::render::WorldCamera{});
    app.update();
    EXPECT_EQ(app.shown(), (std::set<std::uint64_t>{0, 1}));
    // This resource replaces the window altogether, so it works even while two cameras exist.
    app.world().insert_resource(AllProps{});
    app.update();
    EXPECT_EQ(app.shown(), (std::set<std::uint64_t>{0, 1, 2}));
}

TEST(StreamProps, AnIndexPastTheMapsPropListIsSkipped) {
    StreamApp app;
    // The index still names four props while the map now has two.
    app.world().resource_mut<shared::world::WorldMap>().props.resize(2);
    app.update();
    EXPECT_EQ(app.shown(), (std::set<std::uint64_t>{0, 1}));
}

TEST(StreamProps, SwayingKindsBecomePlantMeshesWithTheirKindsMaterialAndOthersStaySprites) {
    // A bush, a fern and a loose tuft sway; the pine's tufts sway beside its sprite; the boulder
    // and the crate are sprites.
    StreamApp app({{V::Bush, {40, 60}}, {V::Fern, {80, 60}}, {V::Tuft, {120, 60}}, {V::PineTree, {200, 100}},
                   {V::Boulder, {300, 100}}, {V::Crate, {350, 100}}},
                  PlantArt::Sway);
    app.update();
    auto& w = app.world();
    const auto& plants = w.resource<client::sway::Plants>();
    // One material for each of bush, fern and tuft. It is asserted because the lookups with `at`
    // below would throw for a missing kind.
    ASSERT_EQ(plants.materials.size(), 3u);
    struct Want {
        std::uint64_t index;
        std::optional<PropKind> sways;  // none: a sprite
    } wants[] = {{0, V::Bush}, {1, V::Fern}, {2, V::Tuft}, {3, std::nullopt}, {4, std::nullopt}, {5, std::nullopt}};
    for (const Want& want : wants) {
        std::size_t found = 0;
        for (auto [e, view, t] : w.query<engine::Entity, const PropView, const engine::Transform>()) {
            if (view.index != want.index) continue;
            ++found;
            const auto* mesh = w.get<engine::Mesh2d>(e);
            const auto* material = w.get<engine::MeshMaterial2d>(e);
            // A picture is either a sprite or a mesh, never both, or the plant would be drawn
            // twice.
            EXPECT_EQ(w.get<engine::Sprite>(e) != nullptr, !want.sways) << want.index;
            ASSERT_EQ(mesh != nullptr, want.sways.has_value()) << want.index;
            if (!want.sways) continue;
            EXPECT_EQ(mesh->mesh, plants.mesh);
            ASSERT_NE(material, nullptr);
            EXPECT_EQ(material->material, plants.materials.at(*want.sways)) << want.index;
            EXPECT_EQ(w.get<engine::MeshTag>(e)->value, 255u);
            const auto hd = prop_hd_sprite(*want.sways, ArtView::Plain);
            ASSERT_TRUE(hd);
            EXPECT_EQ(t.scale, (engine::Vec3{hd->width, hd->height, 1})) << "the transform gives the size";
            EXPECT_EQ(t.translation.y, 60.0f) << "and the root";
            EXPECT_EQ(w.get<client::render::YSort>(e)->key, 60.0f);
        }
        // Without this count a prop that was never spawned would pass, as the loop body would
        // check nothing.
        EXPECT_EQ(found, 1u) << want.index;
    }
    // The pine's and the boulder's tufts: meshes of the tuft's material, sorted at their prop's foot.
    std::size_t tufts = 0;
    for (auto [e, mesh, material, key] :
         w.query<engine::Entity, const engine::Mesh2d, const engine::MeshMaterial2d, const client::render::YSort>()) {
        // Meshes with a `PropView` are the plants checked above, so what remains are the tufts.
        if (w.get<PropView>(e)) continue;
        ++tufts;
        EXPECT_EQ(material.material, plants.materials.at(PropKind(V::Tuft)));
        // Both props stand at y = 100, and tufts sort 2 in front of the foot.
        EXPECT_EQ(key.key, 98.0f);
    }
    // Two tufts each for the pine and the boulder. The bush, fern, loose tuft and crate add none.
    EXPECT_EQ(tufts, 4u);
}
