// game_art ASSETS [SHEET.png]: paints every picture the world view loads (props of every kind
// and payload with their high-detail and isometric twins, the decor and crop atlases, ground
// textures, cliff faces, wall art, the hero's, monsters' and keepers' sheets and the effects) into ASSETS/game/, at the paths
// and sizes the client reads. With SHEET, also lays all of them out on one contact sheet to look
// at. Same output every run; prints each path with its size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/world_view/prop_art.hpp"
#include "item_painters.hpp"
#include "painters.hpp"
#include "window/image.hpp"

namespace {

using client::map_view::PropKind;
using tools::art::Canvas;
using tools::art::Look;
using V = PropKind::Variant;

// A single painting job, filled in by add_props() or add_world() and carried out by paint(). Both
// build it by listing values in field order, so a new or moved field means changing those lists as
// well.
struct Picture {
    // Relative to the ASSETS folder, and also the key in the map of pictures.
    std::string path;
    // In pixels, with the detail already multiplied in.
    int width = 0, height = 0;
    // Pixels per world unit: 2 for high-detail pictures, 1 for the rest of the props. It is handed
    // to the Canvas along with the size.
    float detail = 1;
    // What to paint: a prop kind in a look, or a named texture.
    enum class Job : std::uint8_t { Prop, Decor, Crop, Ground, Cliff, Wall, Actor, Icons, Tools } job = Job::Prop;
    // Read for Prop jobs only, as is look.
    PropKind kind;
    Look look = Look::Own;
    // The texture for Ground, "face" or "top" for Wall, the figure for Actor; other jobs ignore
    // it.
    std::string name;
    // For Cliff it selects the purple rock, for Wall the log wall; other jobs ignore it.
    bool flag = false;
};

// Sizes, world units, of plain pictures that have no high-detail twin and of isometric ones.
struct Size {
    float w, h;
};
// A kind without its own entry becomes 32 x 32, so a new kind of another shape needs a line here
// unless its size comes from the high-detail table.
Size plain_size(V v) {
    switch (v) {
        case V::RockSmall: return {16, 12};
        case V::Crate: return {24, 24};
        case V::Barrel: return {18, 22};
        case V::Well: return {40, 44};
        case V::FenceH: return {32, 20};
        case V::MarketStall: return {64, 56};
        case V::Workbench: return {36, 26};
        case V::DeadTree: return {44, 84};
        case V::MossyLog: return {40, 16};
        case V::GlowMushrooms: return {20, 16};
        case V::CaveEntrance: return {80, 64};
        case V::Stalagmite: return {20, 36};
        case V::CrystalCluster: return {28, 30};
        case V::IronVein: return {30, 24};
        case V::CaveTorch: return {12, 22};
        case V::CaveExit: return {64, 64};
        case V::Bridge: return {96, 48};
        case V::Coach: return {80, 56};
        case V::Banner: return {20, 48};
        default: return {32, 32};
    }
}
// Trees, bushes and boulders are listed because plain_size() doesn't know them and would make them
// 32 x 32. Kinds not listed here keep their plain size.
Size iso_size(V v) {
    switch (v) {
        case V::PineTree: return {56, 120};
        case V::OakTree: case V::AutumnTree: return {60, 96};
        case V::Bush: return {36, 32};
        case V::Boulder: return {60, 48};
        case V::CaveEntrance: return {80, 64};
        case V::MarketStall: return {64, 56};
        case V::DeadTree: return {44, 84};
        default: return plain_size(v);
    }
}
// Indexed by the payload of a Furniture prop, which add_props() casts to this enum.
Size furniture_size(shared::world::Furniture f) {
    using F = shared::world::Furniture;
    switch (f) {
        case F::Bed: return {32, 48};
        case F::Cot: return {26, 40};
        case F::MeetingTable: case F::DiningTable: case F::LongTable: case F::Counter: return {64, 32};
        case F::MayorDesk: case F::CarpenterBench: case F::Lathe: return {48, 30};
        case F::Bookshelf: case F::Wardrobe: case F::FoodShelf: return {32, 44};
        case F::Throne: return {32, 40};
        case F::Pillar: return {16, 48};
        case F::Post: return {12, 40};
        case F::Fireplace: case F::BreadOven: return {48, 44};
        case F::Curtains: return {32, 40};
        case F::WallSwords: case F::WallShield: case F::WallTorch: case F::WallLantern: return {20, 24};
        default: return {32, 32};
    }
}

// Rounds to the nearest pixel and returns at least 1, so a tiny size can't give an empty canvas.
// For example, 118 units at detail 2 give 236 pixels.
int px(float units, float detail) { return std::max(1, static_cast<int>(std::lround(units * detail))); }

// How many payload values add_props() tries for a kind, counting from 0. If the number is too low,
// pictures used only by higher payloads are not painted; extra payloads that lead to known paths
// add nothing.
std::uint8_t payload_count(V v) {
    switch (v) {
        case V::Tree: case V::DeadFruit: return 48;
        case V::Herb: return 20;
        case V::Furniture: return 44;
        case V::Pebbles: return 3;
        default: return 1;
    }
}

void add_props(std::map<std::string, Picture>& out) {
    // The loop casts the counter straight to a Variant, so it relies on the variants being
    // numbered from 0 without gaps.
    for (std::uint32_t variant = 0; variant < shared::world::kPropKindCount; ++variant) {
        const auto v = static_cast<V>(variant);
        for (std::uint8_t payload = 0; payload < payload_count(v); ++payload) {
            const PropKind kind(v, payload);
            const auto hd = client::map_view::prop_hd_table(kind);
            const auto iso = client::map_view::prop_iso_art(kind);
            const auto pictures = client::map_view::kind_pictures(kind);
            for (std::uint32_t i = 0; i < pictures.count; ++i) {
                const std::string& path = pictures.paths[i];
                // Several kinds or payloads may share a picture. The first to name a path decides
                // its size, look and payload, so the order of these loops affects the result.
                if (out.contains(path)) continue;
                Picture p{path, 0, 0, 1, Picture::Job::Prop, kind, Look::Own, {}, false};
                // This is a starting size; the branches below replace it where the path calls for
                // another.
                Size s = v == V::Furniture ? furniture_size(static_cast<shared::world::Furniture>(payload)) : plain_size(v);
                // Atlases are painted whole, once: 160 x 160 is 5 x 5 cells of 32 pixels and 128 x
                // 64 is 4 x 2. These sizes must agree with the columns and rows in paint().
                if (v == V::Decor || v == V::Crop) {
                    p.job = v == V::Decor ? Picture::Job::Decor : Picture::Job::Crop;
                    s = v == V::Decor ? Size{160, 160} : Size{128, 64};
                } else if (path == "game/art/hd_boulders.png") {
                    // The two pictures matched by path are tested before the isometric and
                    // high-detail branches, so their own sizes win. This one comes out at 236 x
                    // 168 pixels.
                    p.look = Look::Twin, p.detail = 2, s = {118, 84};
                } else if (path == "game/art/hd_rabbit2.png") {
                    p.look = Look::Twin, p.detail = 2, s = {14, 16};
                } else if (iso && path == *iso) {
                    // The detail stays at 1, so an isometric pine is 56 x 120 pixels.
                    p.look = Look::Iso, s = iso_size(v);
                } else if (hd) {
                    // The high-detail picture at twice its shown size; a separate plain picture
                    // at the shown size. Furniture keeps its own proportions.
                    if (v != V::Furniture) s = {hd->width, hd->height};
                    // Only the high-detail path itself is doubled: a bed is 32 x 48 units and its
                    // high-detail picture 64 x 96 pixels.
                    if (path == hd->path) p.detail = 2;
                }
                // Done after the branches, since both the size and the detail may have changed in
                // them.
                p.width = px(s.w, p.detail);
                p.height = px(s.h, p.detail);
                // Moving p leaves the key intact, because p.path is a copy of path.
                out.emplace(path, std::move(p));
            }
        }
    }
}

void add_world(std::map<std::string, Picture>& out) {
    // emplace() keeps an existing entry, so a path that is already in the map stays as it was and
    // the new picture is dropped without a message.
    const auto add = [&](std::string path, int w, int h, float detail, Picture::Job job, std::string name, bool flag = false) {
        out.emplace(path, Picture{path, w, h, detail, job, {}, Look::Own, std::move(name), flag});
    };
    // Ground textures: one repeat of a "/hd_" texture covers half its pixels, of the others all.
    for (const char* name : {"hd_grass", "hd_dirt", "hd_water", "hd_cave_floor", "hd_cave_wall", "hd_cave_floor_purple",
                             "hd_cave_wall_purple", "hd_cave_floor_b", "hd_cave_floor_purple_b"})
        add(std::string("game/art/") + name + ".png", 384, 384, 2, Picture::Job::Ground, name);
    // The name is both the file name and the key passed to paint_ground(), so the two can't be
    // changed separately. At detail 2 these cover 64 world units.
    for (const char* name : {"hd_floor_planks", "hd_floor_stone", "hd_carpet", "hd_rug"})
        add(std::string("game/art/") + name + ".png", 128, 128, 2, Picture::Job::Ground, name);
    add("game/ground/cobblestone_v2.png", 112, 112, 1, Picture::Job::Ground, "cobblestone_v2");
    add("game/art/ground_stones.png", 192, 192, 1, Picture::Job::Ground, "ground_stones");
    add("game/ground/void.png", 32, 32, 1, Picture::Job::Ground, "void");
    add("game/iso/px/ground_grass.png", 192, 192, 1, Picture::Job::Ground, "ground_grass");
    // Cliff faces: 192 x 43 world units per repeat.
    add("game/art/hd_cliff_warm.png", 384, 86, 2, Picture::Job::Cliff, "", false);
    add("game/art/hd_cliff_purple.png", 384, 86, 2, Picture::Job::Cliff, "", true);
    // Walls: a face repeat is 32 x 48 world units, a top 32 x 32.
    add("game/art/hd_wall_face.png", 64, 96, 2, Picture::Job::Wall, "face", false);
    // paint() compares the name with "top"; any other name is painted as a face.
    add("game/art/hd_wall_top.png", 64, 64, 2, Picture::Job::Wall, "top", false);
    add("game/art/hd_logwall_face.png", 64, 96, 2, Picture::Job::Wall, "face", true);
    add("game/art/hd_logwall_top.png", 64, 64, 2, Picture::Job::Wall, "top", true);
    // Item icons: 4 x 38 cells of 32 pixels; the tool sheet: 4 x 2.
    add("game/items/icons.png", 4 * 32, 38 * 32, 1, Picture::Job::Icons, "");
    add("game/items/tools.png", 4 * 32, 2 * 32, 1, Picture::Job::Tools, "");
    // The hero, the monsters, the keepers and the combat effects.
    for (const auto& a : tools::art::actor_pictures()) add(a.path, a.width, a.height, a.detail, Picture::Job::Actor, a.name);
    for (const auto& a : tools::art::folk_pictures()) add(a.path, a.width, a.height, a.detail, Picture::Job::Actor, a.name);
}

void paint(const Picture& p, Canvas& c) {
    using Job = Picture::Job;
    switch (p.job) {
        case Job::Prop:
            // is_nature() decides which of the two prop painters gets the kind.
            if (tools::art::is_nature(p.kind)) tools::art::paint_nature(c, p.kind, p.look);
            else tools::art::paint_thing(c, p.kind, p.look);
            break;
        case Job::Decor:
        case Job::Crop: {
            const int columns = p.job == Job::Decor ? 5 : 4, rows = p.job == Job::Decor ? 5 : 2;
            for (int cell = 0; cell < columns * rows; ++cell) {
                // Each cell gets a canvas of its own, so its painter can work in fractions of one
                // cell and can't spill into the neighbours.
                Canvas one(32, 32, 1);
                if (p.job == Job::Decor) tools::art::paint_decor(one, cell);
                else tools::art::paint_crop(one, cell);
                // Cells fill the atlas row by row: in the five-column decor atlas, cell 7 goes to
                // column 2, row 1, which is pixel (64, 32). Pixels that aren't opaque are skipped
                // and leave the atlas as it was.
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x)
                        if (one.opaque(x, y)) c.put(cell % columns * 32 + x, cell / columns * 32 + y, one.get(x, y));
            }
            break;
        }
        case Job::Ground: tools::art::paint_ground(c, p.name); break;
        case Job::Cliff: tools::art::paint_cliff(c, p.flag); break;
        case Job::Wall: tools::art::paint_wall(c, p.flag, p.name == "top"); break;
        case Job::Actor:
            // paint_folk() is tried first; paint_actor() gets the name only when that returns
            // false.
            if (!tools::art::paint_folk(c, p.name)) tools::art::paint_actor(c, p.name);
            break;
        case Job::Icons:
        case Job::Tools: {
            // The parentheses keep the division by 32 separate for rows: 4 * 38 gives 152 icon
            // cells and 4 * 2 gives 8 tool cells.
            const int cells = p.width / 32 * (p.height / 32);
            for (int cell = 0; cell < cells; ++cell) {
                Canvas one(32, 32, 1);
                if (p.job == Job::Icons) tools::art::paint_item_icon(one, cell);
                else tools::art::paint_tool(one, cell);
                // Both sheets are four cells wide, so icon 126 lands in column 2, row 31, at pixel
                // (64, 992).
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x)
                        if (one.opaque(x, y)) c.put(cell % 4 * 32 + x, cell / 4 * 32 + y, one.get(x, y));
            }
            break;
        }
    }
}

window::image::Image to_image(const Canvas& c) { return {c.width(), c.height(), c.rgba()}; }

// All pictures on one sheet over a checkerboard, shelf-packed in path order; tall pictures
// (the hero's sheet) show their top 480 rows.
window::image::Image contact_sheet(const std::vector<window::image::Image>& images) {
    constexpr int kWidth = 2400, kGap = 6, kMaxHeight = 480;
    struct Place {
        int x, y;
    };
    // Holds one place per image in the same order; the copying loop below relies on the shared
    // index.
    std::vector<Place> places;
    int x = kGap, y = kGap, shelf = 0;
    for (const auto& im : images) {
        const int h = std::min(im.height, kMaxHeight);
        // Starts a new shelf when the picture and its gap would pass the right edge: at x = 2300 a
        // width of 100 gives 2406 and wraps. The test x > kGap stops the first picture on a shelf
        // from wrapping, which would only add an empty shelf.
        if (x + im.width + kGap > kWidth && x > kGap) {
            x = kGap, y += shelf + kGap, shelf = 0;
        }
        places.push_back({x, y});
        x += im.width + kGap;
        shelf = std::max(shelf, h);
    }
    // The last shelf was never added to y, so its height is added here.
    window::image::Image sheet{kWidth, y + shelf + kGap, {}};
    sheet.rgba.resize(static_cast<std::size_t>(sheet.width * sheet.height * 4));
    for (int py = 0; py < sheet.height; ++py)
        for (int qx = 0; qx < sheet.width; ++qx) {
            auto* p = &sheet.rgba[static_cast<std::size_t>((py * sheet.width + qx) * 4)];
            // Squares of 8 pixels alternate between two greys with a little more blue, so
            // transparent parts can be told from painted ones.
            const std::uint8_t v = ((qx / 8 + py / 8) % 2) ? 120 : 150;
            p[0] = v, p[1] = v, p[2] = static_cast<std::uint8_t>(v + 10), p[3] = 255;
        }
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& im = images[i];
        for (int iy = 0; iy < std::min(im.height, kMaxHeight); ++iy)
            for (int ix = 0; ix < im.width; ++ix) {
                const auto* s = &im.rgba[static_cast<std::size_t>((iy * im.width + ix) * 4)];
                // Nothing is blended: a pixel with any alpha above 0 replaces the background at
                // full strength, and the sheet's own alpha stays 255.
                if (s[3] == 0) continue;
                auto* d = &sheet.rgba[static_cast<std::size_t>(((places[i].y + iy) * sheet.width + places[i].x + ix) * 4)];
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
            }
    }
    return sheet;
}

}  // namespace

// Returns 2 for wrong arguments, 1 when a picture or the sheet can't be written and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: game_art ASSETS_FOLDER [SHEET.png]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = argv[1];
    // The map sorts by path, which fixes the order of painting, of the printed lines and of the
    // contact sheet.
    std::map<std::string, Picture> pictures;
    // Props go in first, so they win if add_world() names the same path.
    add_props(pictures);
    add_world(pictures);
    std::vector<window::image::Image> painted;
    for (const auto& [path, p] : pictures) {
        Canvas c(p.width, p.height, p.detail);
        paint(p, c);
        const fs::path file = root / path;
        std::error_code ec;
        // The error code keeps this call from throwing and isn't checked; a folder that couldn't
        // be created shows up when the file is written.
        fs::create_directories(file.parent_path(), ec);
        // Kept even without SHEET, because the writer below takes its image from here.
        painted.push_back(to_image(c));
        // The first failure ends the run; pictures written before it stay on disk.
        if (auto written = window::image::write_png(file, painted.back(), window::image::PngEncoding::Compact); !written) {
            std::fprintf(stderr, "game_art: %s\n", written.error().c_str());
            return 1;
        }
        std::printf("%s %d x %d\n", path.c_str(), p.width, p.height);
    }
    if (argc == 3) {
        // This path is used as given, not placed under ASSETS. The sheet comes last because it
        // needs every painted image.
        if (auto written = window::image::write_png(argv[2], contact_sheet(painted)); !written) {
            std::fprintf(stderr, "game_art: %s\n", written.error().c_str());
            return 1;
        }
    }
    std::printf("game_art: %zu pictures\n", pictures.size());
    return 0;
}
