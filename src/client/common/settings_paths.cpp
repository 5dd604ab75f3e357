// The player's files: the settings path comes from the OS seam's config folder.
#include "client/common/settings_paths.hpp"

#include "os/paths.hpp"

namespace client::settings {

std::optional<std::filesystem::path> settings_path() { return os::paths::settings_file(); }

std::optional<std::filesystem::path> guest_path() {
    auto p = settings_path();
    if (p) p->replace_filename("guest.ron");
    return p;
}

}  // namespace client::settings
