// The game stand-in's answers for housing plots and the land office.
#include <variant>

#include "game_parts.hpp"
#include "shared/protocol/housing.hpp"

namespace standins::game {
namespace {

void housing_action(Session& s, const shared::housing::HousingAction& m) {
    using A = shared::housing::HousingAction;
    if (const auto* work = std::get_if<A::Work>(&m.value))
        hammer_plot(s, work->plot);
    else
        land_action(s, m);
}

}  // namespace

void add_housing(engine::App& app) {
    answer(app, housing_action);
    add_housing_build(app);
}

}  // namespace standins::game
