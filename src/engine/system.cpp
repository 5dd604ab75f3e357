/*
 * Ends the program with a message naming the system when a resource or trigger it takes as a
 * parameter is not there.
 */
#include "engine/system.hpp"

namespace engine::detail {

void missing_system_resource(const System& system, std::string_view resource) {
    fatal(log::format("system {} needs the resource {}, which does not exist", system.name(), resource));
}

void trigger_outside_observer(const System& system) {
    fatal(log::format("system {} takes a Trigger but was not run as an observer", system.name()));
}

}  // namespace engine::detail
