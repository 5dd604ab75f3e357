// The steps that ending play runs: kept in a resource of the app, run in the order they came.
#include "client/common/play_end.hpp"

#include <utility>

namespace client::play_end {

void on_end(engine::App& app, Step step) {
    app.init_resource<Steps>();
    app.world().resource_mut<Steps>().steps.push_back(std::move(step));
}

void end(engine::World& world) {
    const Steps* steps = world.get_resource<Steps>();
    if (!steps) return;
    // A copy: a step may touch resources, never the list, but the list must not move under it.
    const std::vector<Step> all = steps->steps;
    for (const Step& step : all) step(world);
}

}  // namespace client::play_end
