// The launcher's application: every frame it shows the shared status and acts on the buttons,
// restarts itself after a self-update, starts the client, retries, and takes a screenshot.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/lang.hpp"
#include "launcher/status.hpp"
#include "launcher/ui.hpp"
#include "launcher/update.hpp"
#include "window/host.hpp"
#include "window/texture.hpp"

namespace launcher::app {

// The running program, as read once at start.
struct Program {
    std::optional<std::filesystem::path> path;  // none when it could not be read
    std::vector<std::string> args;              // the arguments after the program's own name
};

// What one frame shows for a status.
ui::StatusView status_view(const status::LauncherStatus& status, const std::string& download_page,
                           const lang::LauncherLang& lang);

// Bytes as mebibytes with one decimal: 1048576 -> "1.0".
std::string megabytes(std::uint64_t bytes);

class LauncherApp {
public:
    // Sets up fonts, style and banner in the host, then chooses the language. `checker` runs the
    // checks Retry asks for; it must outlive the application.
    LauncherApp(window::host::Host& host, std::filesystem::path install_dir,
                std::shared_ptr<status::SharedState> shared, Program program, update::Checker& checker);
    // One frame: paint, then act.
    void update(window::host::Host& host);
    // The process's exit status once the application has closed the window itself.
    int exit_code() const { return exit_code_; }

private:
    std::optional<window::texture::Texture> banner_;
    std::filesystem::path install_dir_;
    std::shared_ptr<status::SharedState> shared_;
    lang::LauncherLang lang_;
    Program program_;
    update::Checker& checker_;
    bool restarting_ = false;
    bool shot_requested_ = false;
    int exit_code_ = 0;
};

}  // namespace launcher::app
