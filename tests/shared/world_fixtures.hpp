// Small worlds for the world, movement and path tests: data files held in memory and
// collision maps built from a few rectangles.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shared/world.hpp"

namespace world_fixtures {

using shared::world::CollisionMap;
using shared::world::Rect;

// Data files by relative path; a missing one fails as the disk would.
struct Files {
    std::map<std::string, std::string> texts;

    shared::world::ReadText reader() const {
        auto copy = std::make_shared<std::map<std::string, std::string>>(texts);
        return [copy](std::string_view path) -> base::Result<std::string> {
            auto it = copy->find(std::string(path));
            if (it == copy->end()) return base::error(std::string(path) + ": No such file or directory");
            return it->second;
        };
    }
    shared::world::WorldSource source() const { return shared::world::world_source(reader()); }
};

inline Rect rect(float x0, float y0, float x1, float y1) { return Rect::from_corners({x0, y0}, {x1, y1}); }

inline CollisionMap collision(std::initializer_list<Rect> walkable, std::initializer_list<Rect> blockers = {}) {
    CollisionMap m;
    m.walkable = walkable;
    m.blockers = blockers;
    return m;
}

}  // namespace world_fixtures
