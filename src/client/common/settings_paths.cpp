// The player's files: the settings path comes from the OS seam's config folder.
#include "client/common/settings_paths.hpp"

#include <string>
#include <system_error>

#include "os/paths.hpp"

namespace client::settings {

std::optional<std::filesystem::path> settings_path() { return os::paths::settings_file(); }

std::optional<std::filesystem::path> guest_path() {
    auto p = settings_path();
    // Only the last path component changes, so the guest file stays in whatever folder the
    // settings path names.
    if (p) p->replace_filename("guest.ron");
    return p;
}

base::Result<std::optional<std::filesystem::path>> keep_aside(const std::filesystem::path& file) {
    constexpr int kMostCopies = 1000;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as a file
    // and is moved itself.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return std::optional<std::filesystem::path>();
    for (int n = 1; n <= kMostCopies; ++n) {
        auto aside = file;
        aside += n == 1 ? std::string(".bak") : ".bak" + std::to_string(n);
        // The check comes before the rename because a POSIX rename replaces an existing target
        // silently.
        if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
        std::filesystem::rename(file, aside, ec);
        if (ec) return base::error(file.string() + ": cannot move it to " + aside.string() + ": " + ec.message());
        return std::optional<std::filesystem::path>(std::move(aside));
    }
    // Reached when all 1000 names, ".bak" to ".bak1000", are taken; the file has not been moved.
    return base::error(file.string() + ": " + std::to_string(kMostCopies) + " earlier copies are kept already");
}

}  // namespace client::settings
