// The game stand-in's house building: a hammer blow on a plot whose stage has its materials
// adds work and answers with a hit for everyone to hear; enough work finishes the stage, whose
// walls then stand in the collision map. The control line `plot` sets a plot's state for a test
// or a picture.
#include <algorithm>
#include <cmath>

#include "game_parts.hpp"
#include "shared/env.hpp"
#include "shared/protocol/housing.hpp"

namespace standins::game {
namespace {

using shared::housing::BuildHit;
using shared::housing::HousingNotice;
using shared::housing::Plot;

constexpr std::uint32_t kWorkPerBlow = 5;  // the stand-in builds quicker than a server would
constexpr float kHammerReach = 24.0f;      // from the plot's edge

engine::Entity plot_entity(engine::World& w, std::uint16_t index) {
    for (auto [e, plot] : w.query<engine::Entity, const Plot>())
        if (plot.index == index) return e;
    return {};
}

float distance_to(shared::Vec2 p, const shared::world::Rect& r) {
    const float dx = std::max({r.min.x - p.x, 0.0f, p.x - r.max.x});
    const float dy = std::max({r.min.y - p.y, 0.0f, p.y - r.max.y});
    return std::hypot(dx, dy);
}

// Every material of the plot's current stage laid out on it.
void deliver_all(Plot& plot, const shared::housing::HouseDb& houses) {
    plot.delivered.clear();
    if (const auto* stage = plot.current_stage(houses))
        for (const auto& material : stage->materials) plot.delivered.push_back(material.second);
}

}  // namespace

void wall_in(engine::World& w, const Plot& plot) {
    const auto& sites = w.resource<shared::world::WorldMap>().plots;
    if (plot.index >= sites.size()) return;
    const shared::world::Rect& r = sites[plot.index].rect;
    std::vector<shared::world::Rect> walls;
    if (auto c = shared::housing::house_colliders(plot, {r.min.x, r.min.y, r.max.x, r.max.y},
                                                  w.resource<shared::housing::HouseDb>()))
        walls.push_back(shared::world::Rect::from_corners({c->x0, c->y0}, {c->x1, c->y1}));
    w.resource_mut<shared::world::CollisionMap>().set_blockers(plot.index, std::move(walls));
}

void hammer_plot(Session& s, std::uint16_t index) {
    engine::World& w = s.world;
    const engine::Entity e = plot_entity(w, index);
    const auto& sites = w.resource<shared::world::WorldMap>().plots;
    if (!w.alive(e) || index >= sites.size() || !w.alive(s.player)) return;
    const auto& houses = w.resource<shared::housing::HouseDb>();
    Plot plot = *w.get<Plot>(e);
    const auto* name = w.get<shared::PlayerName>(s.player);
    const bool owner = plot.owner && name && name->name == *plot.owner;
    if (!plot.owner || (!owner && plot.helpers == shared::housing::Helpers::Owner)) {
        s.reply(HousingNotice{HousingNotice::NotYours{}});
        return;
    }
    const auto* at = w.get<shared::Position>(s.player);
    if (!at || distance_to({at->x, at->y}, sites[index].rect) > kHammerReach) {
        s.reply(HousingNotice{HousingNotice::TooFar{}});
        return;
    }
    const auto* stage = plot.current_stage(houses);
    if (!stage) {
        s.reply(HousingNotice{HousingNotice::Nothing{}});
        return;
    }
    if (!plot.stage_complete(houses)) {
        s.reply(HousingNotice{HousingNotice::NeedMaterials{}});
        return;
    }
    plot.work += kWorkPerBlow;
    const bool finished = plot.work >= stage->work;
    broadcast(w, BuildHit{index, finished});
    if (finished) {
        plot.work = 0;
        ++plot.stage;
        plot.delivered.clear();
        s.reply(plot.stage >= 5 ? HousingNotice{HousingNotice::HouseDone{}}
                                : HousingNotice{HousingNotice::StageDone{plot.stage}});
    }
    wall_in(w, plot);
    *w.get_mut<Plot>(e) = std::move(plot);
}

// plot INDEX free | sale | STAGE [cottage|woodhouse|thaihouse]: free land, the companion's plot
// on sale, or its house with STAGE (0 to 5) stages built and the next one's materials laid out.
base::Result<std::string> plot_line(engine::World& w, const std::vector<std::string>& args) {
    const char* usage = "usage: plot INDEX free|sale|STAGE [cottage|woodhouse|thaihouse]";
    if (args.size() < 2 || args.size() > 3) return base::error(usage);
    const auto index = number_word(args[0]);
    if (!index || *index > 0xFFFF) return base::error(usage);
    const engine::Entity e = plot_entity(w, static_cast<std::uint16_t>(*index));
    if (!w.alive(e)) return base::error("no plot " + args[0]);
    Plot plot;
    plot.index = static_cast<std::uint16_t>(*index);
    plot.paid_until = static_cast<std::int64_t>(shared::unix_time()) + 30 * 86400;
    if (args[1] == "free") {
        plot.paid_until = 0;
    } else if (args[1] == "sale") {
        plot.owner = std::string(kCompanionName);
        plot.listing = shared::housing::PlotListing{2500, std::nullopt, 0, static_cast<std::int64_t>(shared::unix_time())};
    } else {
        const auto stage = number_word(args[1]);
        if (!stage || *stage > 5) return base::error(usage);
        auto style = shared::housing::HouseStyle::Cottage;
        if (args.size() == 3) {
            if (args[2] == "woodhouse") style = shared::housing::HouseStyle::WoodHouse;
            else if (args[2] == "thaihouse") style = shared::housing::HouseStyle::ThaiHouse;
            else if (args[2] != "cottage") return base::error(usage);
        }
        plot.owner = std::string(kCompanionName);
        plot.style = style;
        plot.stage = static_cast<std::uint8_t>(*stage);
        plot.helpers = shared::housing::Helpers::Everyone;
        deliver_all(plot, w.resource<shared::housing::HouseDb>());
    }
    wall_in(w, plot);
    *w.get_mut<Plot>(e) = std::move(plot);
    return "plot " + args[0] + " " + args[1];
}

void add_housing_build(engine::App& app) { control_line(app, "plot", plot_line); }

}  // namespace standins::game
