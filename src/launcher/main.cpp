// The launcher: brings the installation up to date, then starts the game.
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "launcher/app.hpp"
#include "os/paths.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace launcher;

    // Read once, before a self-update renames the running file.
    app::Program program;
    if (auto exe = os::paths::executable()) program.path = *exe;
    for (int i = 1; i < argc; ++i) program.args.emplace_back(argv[i]);

    fs::path install_dir = ".";
    if (const char* dir = std::getenv("TOVEL_INSTALL_DIR"))
        install_dir = dir;
    else if (program.path && program.path->has_parent_path())
        install_dir = program.path->parent_path();

    update::Config config;
    if (program.path && program.path->has_filename()) {
        config.own_name = program.path->filename().string();
        std::error_code ec;
        fs::remove(update::side_path(install_dir / program.path->filename(), "old"), ec);
    }

    auto shared = std::make_shared<status::SharedState>(update::default_download_page());
    // The first check starts before the window exists; leaving main stops and waits for it.
    update::Checker checker(shared, install_dir, config);
    checker.start_check();

    auto host = window::host::Host::open({"Dunmarsh Online", 900, 460, true, IM_COL32(24, 21, 19, 255)});
    if (!host) {
        std::fprintf(stderr, "Error: %s\n", host.error().c_str());
        return 1;
    }
    app::LauncherApp launcher_app(**host, install_dir, shared, std::move(program), checker);
    while ((*host)->begin_frame()) {
        launcher_app.update(**host);
        (*host)->end_frame();
    }
    return launcher_app.exit_code();
}
