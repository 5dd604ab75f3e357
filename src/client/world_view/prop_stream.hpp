// Prop streaming: the world's props are filed by cells of 512 world units, and only the cells
// around the camera have entities (picture, shadow, grass tufts). A cell loads when it enters
// the load window and is dropped only once it leaves the wider keep window, so a camera on a
// cell's edge does not spawn and despawn it in turn. `stream_props` runs in Update, after the
// map rebuild has refilled the index, so it sees the new map's cells in the same frame.
//
// The planning half (windows, cell changes, what one prop spawns) is plain code over a list of
// placements; the system turns the plans into entities.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/world_view/map_entity.hpp"
#include "client/world_view/prop_art.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/color.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "client/world_view/render.hpp"
#include "client/world_view/shadow.hpp"
#include "client/world_view/sway.hpp"
#include "engine/scene/asset_server.hpp"
#include "engine/scene/transform.hpp"
#include "shared/world.hpp"
#include "shared/world_files.hpp"

namespace client::map_view {

inline constexpr float kCellSize = 512;

struct Cell {
    std::int32_t x = 0, y = 0;
    auto operator<=>(const Cell&) const = default;
};
// The cell holding a point: floor(p / 512), saturated to 32 bits; NaN gives 0.
[[nodiscard]] Cell cell_of(float x, float y);

// An inclusive rectangle of cells.
struct CellWindow {
    Cell lo, hi;
    [[nodiscard]] bool contains(Cell c) const { return c.x >= lo.x && c.x <= hi.x && c.y >= lo.y && c.y <= hi.y; }
    bool operator==(const CellWindow&) const = default;
};
struct StreamWindows {
    CellWindow load, keep;
};
// The windows around a camera at (cx, cy) seeing `view` pixels (960 x 540 when a side is 0):
// half the view (the full diagonal in the isometric view) plus 384 to load, plus 896 to keep.
[[nodiscard]] StreamWindows stream_windows(float cx, float cy, engine::Vec2 view, ArtView art);
// Every cell, for a world shown whole.
[[nodiscard]] StreamWindows every_cell();

// The streaming's index: props by cell, and the cells whose entities exist.
struct PropCells {
    engine::Handle<engine::TextureAtlasLayout> decor_atlas;  // 5 x 5 cells of 32 px
    engine::Handle<engine::TextureAtlasLayout> crop_atlas;   // 4 x 2 cells of 32 px
    std::map<Cell, std::vector<std::uint64_t>> by_cell;
    std::set<Cell> loaded;

    // Files every placement under its cell (in list order) and forgets the loaded cells: the
    // caller has despawned the old entities.
    void refill(std::span<const shared::world::PropSpawn> props);
};

struct CellChanges {
    std::vector<Cell> dropped;  // were loaded, now outside the keep window
    std::vector<Cell> added;    // have props, now inside the load window
};
// Moves `cells.loaded` to the new windows and says what changed.
[[nodiscard]] CellChanges update_cells(PropCells& cells, const StreamWindows& windows);

// The entities one prop spawns, before they become entities.
enum class PieceRole : std::uint8_t { Shadow, Tuft, Picture };
enum class PieceForm : std::uint8_t { Sprite, Swaying };
struct Piece {
    PieceRole role = PieceRole::Picture;
    PieceForm form = PieceForm::Sprite;
    std::string image;                        // path under the assets folder; empty for the shadow
    std::optional<engine::Vec2> size;         // custom size; none: the picture's own
    engine::Srgba tint = engine::Srgba::WHITE;
    bool mirrored = false;
    std::optional<PropKind> atlas;            // Decor or Crop: the atlas cell is its payload
    PropKind sway_kind;                       // the sway material's key (swaying form)
    std::uint32_t mesh_tag = 0;
    engine::Vec3 translation;
    engine::Vec3 scale{1, 1, 1};
    std::optional<float> depth_key;           // none: not depth-sorted
    bool operator==(const Piece&) const = default;
};

// What the planner needs to know of the installation and the plants.
struct PlanContext {
    ArtView view = ArtView::Plain;
    std::function<bool(std::string_view)> exists;        // the plain picture is installed
    std::function<bool(PropKind)> sways;                  // a sway material exists for the kind
    std::function<std::optional<HdArt>(PropKind)> hd;     // the HD art (sizes read from headers)
};
// The context of this process: the assets folder, the isometric switch and `sway_kinds`.
[[nodiscard]] PlanContext process_context(const std::set<PropKind>& sway_kinds);

// The tufts' generator: seeded from the prop's index, so a reloaded cell grows the same tufts.
struct TuftRng {
    std::uint32_t state;
    explicit TuftRng(std::uint64_t index)
        : state((static_cast<std::uint32_t>(index) * 0x9E3779B9u) ^ 0x5BD1E995u) {}
    // In [0, 1), 24 bits.
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

// Appends the pieces of prop number `index`. A Decor or Crop payload past its atlas, which valid
// data never has, spawns nothing and returns false so the caller can warn.
[[nodiscard]] bool plan_prop(std::uint64_t index, const shared::world::PropSpawn& prop, const PlanContext& context,
                             std::vector<Piece>& out);

// Components of the streamed entities.
struct InCell {
    Cell cell;
};
// While present, every cell is loaded; nothing in the client inserts it (tests and tools may).
struct AllProps {};
// HD sizes read from picture headers, kept per kind so a header is read once per run.
struct HdSizes {
    std::unordered_map<PropKind, std::optional<HdArt>> by_kind;
};

// Every frame: moves the loaded cells to the windows around the single world camera (every cell
// while AllProps exists; nothing without a world map or with no single camera), despawns the
// entities of dropped cells and spawns the props of added ones (shadows only once the shadow
// picture exists). Plants and tufts whose kind has a sway material in `plants` become swaying
// plant meshes, the rest sprites. A prop past the map's list or with a picture past its atlas is
// skipped with a warning.
void stream_props(engine::OptRes<shared::world::WorldMap> world, engine::ResMut<PropCells> cells,
                  engine::Query<const engine::Transform, engine::With<render::WorldCamera>> cameras,
                  engine::OptRes<render::PixelView> view, engine::Query<engine::Entity, const InCell> streamed,
                  engine::ResMut<engine::AssetServer> server, engine::ResMut<engine::Assets<engine::Image>> images,
                  engine::OptRes<shadow::ShadowImage> shadow_image, engine::OptRes<sway::Plants> plants,
                  engine::OptRes<AllProps> all, engine::Local<HdSizes> hd_sizes, engine::Commands commands);

// Creates PropCells with its two atlas layouts and adds `stream_props` to Update; the map view
// orders its rebuild before it.
struct PropStreamPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::map_view
