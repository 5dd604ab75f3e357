// The game art tool's painters: one per kind of thing, each filling a whole canvas (props stand
// on its bottom edge's centre) or a repeating texture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "paint.hpp"
#include "shared/enums.hpp"

namespace tools::art {

// Which picture of a kind: its own, the second look some kinds use at odd list positions, or
// the isometric view's.
enum class Look : std::uint8_t { Own, Twin, Iso };

// Living things and stone (nature.cpp).
void paint_tree(Canvas& c, shared::world::Tree species, bool dead, bool picked = false);
// What a used-up node shows: a cut stump, the broken bases of a crystal's shards.
void paint_stump(Canvas& c);
void paint_crystal_stub(Canvas& c, const Ramp& r, int seed);
void paint_nature(Canvas& c, shared::world::PropKind kind, Look look);
bool is_nature(shared::world::PropKind kind);
// Repeating ground textures, cliff faces and the decor and crop atlases' cells.
void paint_ground(Canvas& c, std::string_view name);
void paint_cliff(Canvas& c, bool purple);
void paint_decor(Canvas& c, int cell);
void paint_crop(Canvas& c, int cell);

// Made things (things.cpp, furniture.cpp).
void paint_thing(Canvas& c, shared::world::PropKind kind, Look look);
void paint_furniture(Canvas& c, shared::world::Furniture f);
void paint_wall(Canvas& c, bool logs, bool top);
// The world's actors (actors.cpp): every picture with its path, pixel size and detail, and the
// painter of each by its name.
struct ActorPicture {
    std::string path;
    int width = 0, height = 0;
    float detail = 1;
    std::string name;
};
std::vector<ActorPicture> actor_pictures();
void paint_actor(Canvas& c, std::string_view name);
// The village's life (folk.cpp): townsfolk and worker sheets, housing pictures; paint_folk is
// false for a name that is not one of them.
std::vector<ActorPicture> folk_pictures();
bool paint_folk(Canvas& c, std::string_view name);

}  // namespace tools::art
