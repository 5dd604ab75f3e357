/*
 * Turns the shared status into one window frame at a time and carries out what the user or the
 * environment asks for. A frame copies the status, maps it through status_view to plain display
 * data, paints that and receives the clicks, then acts on the same copy. The actions run in a
 * fixed order: restart, client start, retry, screenshot, next repaint. They replace the shared
 * status, start a check or ask the host to close, so their effect shows after the current picture.
 */
#include "launcher/app.hpp"

#include <cstdio>

#include "os/env.hpp"
#include "os/process.hpp"
#include "window/image.hpp"

namespace launcher::app {

std::string megabytes(std::uint64_t bytes) {
    char buf[32];
    // Dividing as double keeps the fraction: 1572864 gives "1.5". The largest 64-bit count has 14
    // digits before the point, so the buffer is long enough.
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(bytes) / 1048576.0);
    return buf;
}

ui::StatusView status_view(const status::LauncherStatus& s, const std::string& download_page,
                           const lang::LauncherLang& lang) {
    // Each branch sets only what its status shows; the other fields stay at their defaults.
    ui::StatusView v;
    v.play_label = std::string(lang.get("launcher.play"));
    if (std::holds_alternative<status::Checking>(s)) {
        v.status_text = std::string(lang.get("launcher.checking"));
        v.tone = ui::Tone::Animated;
    } else if (const auto* d = std::get_if<status::Downloading>(&s)) {
        v.status_text = lang.format("launcher.downloading", {{"done", megabytes(d->done)}, {"total", megabytes(d->total)}});
        v.tone = ui::Tone::Filled;
        // A total of zero would divide 0 by 0, so it shows an empty bar. 3 of 12 bytes give 0.25.
        v.progress = d->total == 0 ? 0.0f : static_cast<float>(d->done) / static_cast<float>(d->total);
        v.detail = d->file;
    } else if (const auto* r = std::get_if<status::Ready>(&s)) {
        // counted picks the key that suits the number, then format fills in "{count}". Zero has a
        // text of its own.
        v.status_text = r->updated > 0 ? lang.format(lang.counted("launcher.updated", static_cast<long long>(r->updated)),
                                                     {{"count", std::to_string(r->updated)}})
                                       : std::string(lang.get("launcher.up_to_date"));
        v.tone = ui::Tone::Filled;
        v.progress = 1.0f;
        v.can_play = true;
    } else if (std::holds_alternative<status::Restart>(s)) {
        v.status_text = std::string(lang.get("launcher.restart"));
        v.tone = ui::Tone::Animated;
    } else {
        // The other four alternatives are ruled out by now. A new one added to the variant needs
        // its own branch above, or std::get throws here.
        const auto& f = std::get<status::Failed>(s);
        v.status_text = std::string(lang.get(f.key));
        v.tone = ui::Tone::NoBar;
        v.detail = f.detail;
        v.download_page = download_page;
        v.retry_label = std::string(lang.get("launcher.retry"));
        v.failed = true;
        v.can_play = f.can_play;
    }
    return v;
}

LauncherApp::LauncherApp(window::host::Host& host, std::filesystem::path install_dir,
                         std::shared_ptr<status::SharedState> shared, Program program, update::Checker& checker)
    : install_dir_(std::move(install_dir)),
      shared_(std::move(shared)),
      program_(std::move(program)),
      checker_(checker) {
    ui::install_fonts(host.fonts());
    banner_ = ui::load_banner();
    lang_ = lang::LauncherLang::load();
}

void LauncherApp::update(window::host::Host& host) {
    // The worker may replace the status at any moment. One copy per frame keeps the picture and
    // the actions below in agreement.
    const status::LauncherStatus current = shared_->status();
    const std::string page = shared_->download_page();
    const ui::StatusView view = status_view(current, page, lang_);

    const ImVec2 size = host.size();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    // These three pushes are undone together by PopStyleVar(3) after End; the counts must match.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::Begin("launcher", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    const ui::Clicks clicks = ui::paint_launcher(host.fonts(), ImVec2(0, 0), size, banner_ ? &*banner_ : nullptr,
                                                 view, ImGui::GetTime());
    ImGui::End();
    ImGui::PopStyleVar(3);

    // Restart can remain the status for further frames until the window closes; the flag keeps
    // those from starting another process.
    if (std::holds_alternative<status::Restart>(current) && !restarting_) {
        restarting_ = true;
        base::Status started = program_.path ? os::process::start(*program_.path, program_.args)
                                             : base::Status(base::error("the program's path cannot be read"));
        if (started)
            host.request_close();
        else
            shared_->set_status(status::Failed{"launcher.restart", started.error(), false});
    }

    const bool auto_mode = os::env::text("TOVEL_LAUNCHER_AUTO") == "1";
    // Automatic start waits for Ready, while a click on Play also counts after a failure that
    // allows playing.
    const bool auto_start = auto_mode && std::holds_alternative<status::Ready>(current);
    if (clicks.play || auto_start) {
        const std::filesystem::path client = install_dir_ / update::kClientProgram;
        if (auto st = os::process::start(client, {}, install_dir_); st) {
            host.request_close();
        } else {
            std::fprintf(stderr, "launcher: cannot start %s: %s\n", client.c_str(), st.error().c_str());
            // Passing false for can_play turns Play off until another status replaces this one.
            shared_->set_status(status::Failed{"launcher.start_failed", st.error(), false});
        }
    }

    if (clicks.retry) checker_.start_check();

    const bool busy = std::holds_alternative<status::Checking>(current) || std::holds_alternative<status::Restart>(current);
    const bool check_ended = std::holds_alternative<status::Ready>(current) || std::holds_alternative<status::Failed>(current);
    // A launcher that starts the client by itself shoots only once the check has ended: when it
    // is ready the shot is the client's, which inherits the setting.
    if (auto shot = os::env::text("TOVEL_SHOT"); shot && (!auto_mode || check_ended)) {
        // The picture is requested once, after host.time() passes 2.5, and then polled for in
        // every frame until it is there.
        if (!shot_requested_ && host.time() > 2.5) {
            host.request_screenshot();
            shot_requested_ = true;
        }
        if (auto picture = host.take_screenshot()) {
            if (auto st = window::image::write_png(*shot, *picture); !st) {
                std::fprintf(stderr, "launcher: cannot write the screenshot %s: %s\n", shot->c_str(), st.error().c_str());
                // The window closes even when writing failed, so the exit code is what tells the
                // caller.
                exit_code_ = 1;
            }
            host.request_close();
            return;
        }
    }

    // Checking and Restart show a moving bar and need about 60 frames a second. The other statuses
    // change only with the shared data, and ten a second are enough.
    host.repaint_after(busy ? 0.016 : 0.1);
}

}  // namespace launcher::app
