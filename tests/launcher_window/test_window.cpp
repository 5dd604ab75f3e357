// The launcher program in a real window (run under Xvfb): screenshots of each state in both
// languages, the automatic start of the client, and a self-update that restarts into the new
// launcher. Screenshots are kept in the build tree for a look.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "../launcher/fixture.hpp"
#include "patch_service.hpp"
#include "process.hpp"
#include "publish.hpp"
#include "window/image.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::read;
using fixture::write;

const fs::path kLauncher = DM_LAUNCHER_EXE;
const fs::path kShots = DM_SHOT_DIR;

// A client stand-in that records where it was started and with how many arguments. The file
// appears whole (written aside, then renamed), so a test waits on it, not on a guess of how long
// the writing takes.
std::string recorder(const fs::path& out) {
    const std::string part = out.string() + ".part";
    return "#!/bin/sh\n{ pwd -P; echo \"$#\"; } > '" + part + "' && mv '" + part + "' '" + out.string() + "'\n";
}
// Waits until `path` exists, at most `limit`: a program started by another may run late on a
// busy machine.
void wait_for(const fs::path& path, std::chrono::seconds limit = std::chrono::seconds(30)) {
    for (auto until = std::chrono::steady_clock::now() + limit; !fs::exists(path) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

struct Rgb {
    int r, g, b;
};

class Shot {
public:
    explicit Shot(const fs::path& p) {
        auto bytes = read(p);
        if (!bytes) return;
        auto img = window::image::decode_png(std::as_bytes(std::span(bytes->data(), bytes->size())), 64u << 20);
        if (img) img_ = std::move(img).value();
    }
    bool ok() const { return img_.width > 0; }
    int width() const { return img_.width; }
    int height() const { return img_.height; }
    Rgb at(int x, int y) const {
        const auto* p = &img_.rgba[(static_cast<std::size_t>(y) * img_.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    bool is(int x, int y, std::uint32_t hex, int tolerance = 8) const {
        const Rgb c = at(x, y);
        return std::abs(c.r - static_cast<int>(hex >> 16)) <= tolerance &&
               std::abs(c.g - static_cast<int>((hex >> 8) & 255)) <= tolerance &&
               std::abs(c.b - static_cast<int>(hex & 255)) <= tolerance;
    }
    // Whether some pixel of the column x, between y0 and y1, has the colour.
    bool column_has(int x, int y0, int y1, std::uint32_t hex) const {
        for (int y = y0; y < y1; ++y)
            if (is(x, y, hex)) return true;
        return false;
    }

private:
    window::image::Image img_;
};

// One launcher run against a stand-in of its own.
struct Trial {
    fixture::TempDir dir;
    fs::path install = dir / "install";
    std::unique_ptr<standins::PatchService> service;

    std::string download_url = "https://www.dunmarsh.example/downloads";

    void publish(const std::map<std::string, std::string>& files, const standins::Faults& faults = {}) {
        ASSERT_TRUE(standins::publish::write_release(dir / "release", files));
        ASSERT_TRUE(standins::publish::sign(dir / "release", dir / "patch", 37));
        service = std::make_unique<standins::PatchService>(
            standins::ServiceOptions{dir / "patch", std::nullopt, 37, download_url});
        service->set_faults(faults);
        ASSERT_TRUE(service->start());
        fs::create_directories(install);
    }

    std::map<std::string, std::optional<std::string>> env(const std::string& lang) const {
        return {{"TOVEL_AUTH_URL", service->account_base()},
                {"TOVEL_PATCH_URL", service->patch_base()},
                {"TOVEL_INSTALL_DIR", install.string()},
                {"TOVEL_LANG", lang},
                {"TOVEL_LAUNCHER_AUTO", std::nullopt},
                {"TOVEL_SHOT", std::nullopt},
                {"TOVEL_SETTINGS", std::nullopt}};
    }
};

// Starts the launcher and waits for it; the exit status, or none on a time-out.
std::optional<int> launch(const fs::path& program, std::map<std::string, std::optional<std::string>> env,
                          const fs::path& stderr_file = {}) {
    auto child = standins::process::spawn({program.string()}, env, {}, stderr_file);
    if (!child) return std::nullopt;
    return standins::process::wait(*child, std::chrono::seconds(60));
}

struct ShotCase {
    std::string state;
    std::string lang;
};

// Prepares a stand-in that holds the launcher in `state`, takes a screenshot, checks its exit.
fs::path take(const ShotCase& c, Trial& run) {
    const std::string client = "#!/bin/sh\n";
    standins::Faults f;
    std::map<std::string, std::string> files = {{"data/items.ron", "(items: [])"}, {"bin/linux/dunmarsh", client}};
    if (c.state == "checking") {
        f.stall = standins::Stall::Version;
        f.stall_seconds = 30;
    } else if (c.state == "downloading") {
        files["data/big.bin"] = std::string(8 << 20, 'x');  // 20 s at this rate
        f.blob_rate = 400 * 1024;
    } else if (c.state == "failed") {
        f.tampered_signature = true;
        write(run.install / "dunmarsh", client);
        fs::permissions(run.install / "dunmarsh", fs::perms::owner_all);
    }
    run.publish(files, f);
    const fs::path shot = kShots / (c.state + "-" + c.lang + ".png");
    fs::remove(shot);
    auto env = run.env(c.lang);
    env["TOVEL_SHOT"] = shot.string();
    EXPECT_EQ(launch(kLauncher, env, run.dir / "stderr.txt"), 0) << c.state << " " << c.lang;
    return shot;
}

TEST(LauncherWindow, EachStateInBothLanguages) {
    fs::create_directories(kShots);
    std::vector<ShotCase> cases;
    for (const char* lang : {"en", "th"})
        for (const char* state : {"checking", "downloading", "ready", "failed"}) cases.push_back({state, lang});
    std::vector<std::unique_ptr<Trial>> runs;
    std::vector<std::future<fs::path>> shots;
    for (const auto& c : cases) {
        runs.push_back(std::make_unique<Trial>());
        shots.push_back(std::async(std::launch::async, [&c, &run = *runs.back()] { return take(c, run); }));
    }
    // Points of the 900 x 460 window: the Play button's body below its label, the Retry
    // button's left end, and columns through the progress bar.
    constexpr int kPlayX = 660, kPlayY = 374, kRetryX = 652, kRetryY = 399;
    constexpr std::uint32_t kPlayOn = 0xD6A03E, kPlayOff = 0x3A3530, kRetry = 0x2C2825, kFill = 0xC48C34;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.state + " " + c.lang);
        Shot s(shots[i].get());
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s.width(), 900);
        EXPECT_EQ(s.height(), 460);
        const bool playable = c.state == "ready" || c.state == "failed";
        EXPECT_TRUE(s.is(kPlayX, kPlayY, playable ? kPlayOn : kPlayOff));
        EXPECT_EQ(s.is(kRetryX, kRetryY, kRetry), c.state == "failed");
        // The bar: full when ready, filled from the left while downloading, a swinging quarter
        // while checking, none when failed.
        int filled_columns = 0;
        for (int x = 62; x <= 612; x += 10) filled_columns += s.column_has(x, 300, 380, kFill) ? 1 : 0;
        if (c.state == "ready") {
            EXPECT_EQ(filled_columns, 56);
        }
        if (c.state == "downloading") {
            EXPECT_TRUE(s.column_has(62, 300, 380, kFill));
            EXPECT_FALSE(s.column_has(600, 300, 380, kFill));
        }
        if (c.state == "checking") {
            EXPECT_TRUE(filled_columns > 5 && filled_columns < 20) << filled_columns;
        }
        if (c.state == "failed") {
            EXPECT_EQ(filled_columns, 0);
        }
        // The card's 2 px border covers exactly the two pixels inside its edge at x = 28.
        EXPECT_TRUE(s.is(27, 350, 0x181513, 2) && s.is(28, 350, 0x4A453F, 2) && s.is(29, 350, 0x4A453F, 2) &&
                    s.is(30, 350, 0x1F1C19, 2));
        // The status line: failure colour only when failed.
        EXPECT_EQ(s.column_has(58, 290, 310, 0xF08269) || s.column_has(60, 290, 310, 0xF08269) ||
                      s.column_has(62, 290, 310, 0xF08269) || s.column_has(64, 290, 310, 0xF08269),
                  c.state == "failed");
    }
}

TEST(LauncherWindow, StartsTheClientByItselfWhenAskedAndReady) {
    Trial run;
    const fs::path out = run.dir / "client-started";
    run.publish({{"bin/linux/dunmarsh", recorder(out)}, {"data/a.ron", "a"}});
    auto env = run.env("en");
    env["TOVEL_LAUNCHER_AUTO"] = "1";
    EXPECT_EQ(launch(kLauncher, env), 0);
    wait_for(out);
    // Started in the install folder, with no arguments.
    EXPECT_EQ(read(out), fs::canonical(run.install).string() + "\n0\n");
}

TEST(LauncherWindow, OtherAutoValuesStartNothingAndAFailedStartIsShown) {
    Trial run;
    const fs::path out = run.dir / "client-started";
    run.publish({{"bin/linux/dunmarsh", recorder(out)}});
    auto env = run.env("en");
    env["TOVEL_LAUNCHER_AUTO"] = "true";
    env["TOVEL_SHOT"] = (run.dir / "shot.png").string();
    EXPECT_EQ(launch(kLauncher, env), 0);
    EXPECT_FALSE(fs::exists(out));

    // Ready, but the client is gone when the launcher tries to start it.
    Trial gone;
    gone.publish({{"data/a.ron", "a"}});
    env = gone.env("en");
    env["TOVEL_LAUNCHER_AUTO"] = "1";
    const fs::path shot = kShots / "start-failed-en.png";
    env["TOVEL_SHOT"] = shot.string();
    EXPECT_EQ(launch(kLauncher, env, gone.dir / "stderr.txt"), 0);
    const std::string err = read(gone.dir / "stderr.txt").value_or("");
    EXPECT_NE(err.find("launcher: cannot start " + (gone.install / "dunmarsh").string() + ": No such file or directory\n"),
              std::string::npos)
        << err;
    Shot s(shot);
    ASSERT_TRUE(s.ok());
    EXPECT_TRUE(s.is(660, 374, 0x3A3530));  // Play is off for this failure
    EXPECT_TRUE(s.is(652, 399, 0x2C2825));  // and Retry is offered
}

TEST(LauncherWindow, ScreenshotThatCannotBeWrittenEndsWithAnError) {
    Trial run;
    run.publish({{"data/a.ron", "a"}});
    auto env = run.env("en");
    env["TOVEL_SHOT"] = (run.dir / "no-such-folder/shot.png").string();
    EXPECT_EQ(launch(kLauncher, env, run.dir / "stderr.txt"), 1);
    EXPECT_NE(read(run.dir / "stderr.txt").value_or("").find("launcher: cannot write the screenshot"), std::string::npos);
}

TEST(LauncherWindow, SelfUpdateRestartsIntoTheNewLauncher) {
    Trial run;
    const fs::path out = run.dir / "client-started";
    const std::string old_bytes = read(kLauncher).value();
    // Bytes after the end of an ELF program do not change how it runs.
    const std::string new_bytes = old_bytes + "\nnewer launcher\n";
    run.publish({{"bin/linux/launcher", new_bytes}, {"bin/linux/dunmarsh", recorder(out)}, {"data/a.ron", "a"}});
    write(run.install / "launcher", old_bytes);
    fs::permissions(run.install / "launcher", fs::perms::owner_all);
    auto env = run.env("en");
    env["TOVEL_INSTALL_DIR"] = std::nullopt;  // the launcher's own folder
    env["TOVEL_LAUNCHER_AUTO"] = "1";
    EXPECT_EQ(launch(run.install / "launcher", env, run.dir / "stderr.txt"), 0);
    // The new launcher checks again, finds everything in place and starts the client.
    wait_for(out);
    EXPECT_EQ(read(out), fs::canonical(run.install).string() + "\n0\n");
    EXPECT_EQ(read(run.install / "launcher"), new_bytes);
    EXPECT_FALSE(fs::exists(run.install / "launcher.old"));
    EXPECT_FALSE(fs::exists(run.install / "launcher.new"));
    const std::string err = read(run.dir / "stderr.txt").value_or("");
    EXPECT_NE(err.find("launcher: Restart\n"), std::string::npos) << err;
    EXPECT_NE(err.find("launcher: Ready { updated: 0 }\n"), std::string::npos) << err;
}

TEST(LauncherWindow, NoDisplayIsAnErrorNotAnInvisibleWindow) {
    Trial run;
    run.publish({{"data/a.ron", "a"}});
    auto env = run.env("en");
    env["DISPLAY"] = std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    env["SDL_VIDEODRIVER"] = std::nullopt;
    EXPECT_EQ(launch(kLauncher, env, run.dir / "stderr.txt"), 1);
    const std::string err = read(run.dir / "stderr.txt").value_or("");
    EXPECT_NE(err.find("Error: no display to show the window on"), std::string::npos) << err;
}

TEST(LauncherWindow, ALongAddressStaysInsideTheStatusColumn) {
    Trial run;
    run.download_url = "https://www.dunmarsh.example/" + std::string(300, 'W');
    standins::Faults f;
    f.tampered_signature = true;
    run.publish({{"data/a.ron", "a"}}, f);
    const fs::path shot = run.dir / "shot.png";
    auto env = run.env("en");
    env["TOVEL_SHOT"] = shot.string();
    ASSERT_EQ(launch(kLauncher, env), 0);
    Shot s(shot);
    ASSERT_TRUE(s.ok());
    // The link's colour reaches the column's right edge (x 618) and stops there, short of Play.
    constexpr std::uint32_t kLink = 0xE8C476;
    bool inside = false;
    for (int x = 560; x < 618 && !inside; ++x) inside = s.column_has(x, 330, 380, kLink);
    EXPECT_TRUE(inside);
    for (int x = 618; x < 646; ++x) EXPECT_FALSE(s.column_has(x, 330, 380, kLink)) << x;
}

}  // namespace
