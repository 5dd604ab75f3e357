// The client in a real window (run under Xvfb): the broken-install window in both languages from
// the program itself, and the shell's status line and loading curtain in the game's window.
// Screenshots are kept in the build tree for a look.
#include <gtest/gtest.h>

#include "../launcher/fixture.hpp"
#include <signal.h>

#include <cstring>
#include <thread>

#include "client/shell/app.hpp"
#include "client/shell/broken.hpp"
#include "client/shell/loading.hpp"
#include "client/login/login_flow.hpp"
#include "client/login/reconnect.hpp"
#include "process.hpp"
#include "window/image.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kClient = DM_CLIENT_EXE;
const fs::path kShots = DM_SHOT_DIR;

struct Picture {
    window::image::Image img;
    explicit Picture(const fs::path& p) {
        auto bytes = fixture::read(p);
        if (!bytes) return;
        auto decoded = window::image::decode_png(std::as_bytes(std::span(bytes->data(), bytes->size())), 64u << 20);
        if (decoded) img = std::move(decoded).value();
    }
    std::array<int, 3> at(int x, int y) const {
        const auto* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    // Pixels in the rectangle that differ from the colour by more than a little.
    int differing(int x0, int y0, int x1, int y1, std::array<int, 3> c) const {
        return differing_by(x0, y0, x1, y1, c, 24);
    }
    int differing_by(int x0, int y0, int x1, int y1, std::array<int, 3> c, int tolerance) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                auto p = at(x, y);
                if (std::abs(p[0] - c[0]) + std::abs(p[1] - c[1]) + std::abs(p[2] - c[2]) > tolerance) ++n;
            }
        return n;
    }
    // Pixels in the rectangle of the colour, exactly.
    int matching(int x0, int y0, int x1, int y1, std::array<int, 3> c) const {
        return (x1 - x0) * (y1 - y0) - differing_by(x0, y0, x1, y1, c, 0);
    }
    // Pixels whose every channel passes the level: texts, which the dim world behind never reaches.
    int bright(int x0, int y0, int x1, int y1, int level = 200) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                auto p = at(x, y);
                if (p[0] > level && p[1] > level && p[2] > level) ++n;
            }
        return n;
    }
};

// The loading curtain's colour.
constexpr std::array<int, 3> kCurtain{14, 11, 9};

class BrokenInstall : public ::testing::Test {
protected:
    fixture::TempDir dir;
    fs::path assets = dir / "assets";
    void SetUp() override {
        fs::copy(fs::path(DM_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
        fixture::write(assets / "data/sounds.ron", "(((( damaged");
        fs::create_directories(kShots);
    }
};

TEST_F(BrokenInstall, ShowsTheWindowNamingTheFileInEitherLanguage) {
    for (const char* lang : {"th", "en"}) {
        SCOPED_TRACE(lang);
        const fs::path shot = kShots / (std::string("broken_") + lang + ".png");
        fs::remove(shot);
        const fs::path err = dir / "stderr.txt";
        auto code = standins::process::run({kClient.string()},
                                           {{"TOVEL_ASSETS", assets.string()},
                                            {"TOVEL_NO_PATCH", "1"},
                                            {"TOVEL_LANG", lang},
                                            {"TOVEL_SHOT", shot.string()}},
                                           std::chrono::seconds(60), err);
        EXPECT_EQ(code, 0);  // the screenshot hook ends it normally
        const auto said = fixture::read(err).value_or("");
        EXPECT_NE(said.find("cannot read the game data: "), std::string::npos) << said;
        EXPECT_NE(said.find("sounds.ron"), std::string::npos) << said;
        Picture p(shot);
        ASSERT_EQ(p.img.width, 720);
        ASSERT_EQ(p.img.height, 300);
        EXPECT_GT(p.differing(60, 40, 660, 260, p.at(2, 2)), 2000) << "the window and its texts";
    }
}

TEST_F(BrokenInstall, ClosingWithoutTheHookEndsWithTheBrokenStatus) {
    auto child = standins::process::spawn({kClient.string()}, {{"TOVEL_ASSETS", assets.string()}, {"TOVEL_NO_PATCH", "1"}},
                                          {}, dir / "stderr.txt");
    ASSERT_TRUE(child);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::kill(child->pid, SIGTERM);  // SDL turns it into a window close
    EXPECT_EQ(standins::process::wait(*child, std::chrono::seconds(20)), client::broken::kBrokenExit);
}

// The login screen with the shipped interface font gone or cut short: the engine's own face draws
// it, Thai included, and one warning names the file.
TEST(DamagedFont, TheLoginScreenStillReadsAndOneWarningNamesTheFont) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path& font);
        const char* warning;
    };
    const Case cases[] = {
        {"removed", [](const fs::path& font) { fs::remove(font); }, "WARN client::i18n: cannot read "},
        {"cut_short", [](const fs::path& font) { fs::resize_file(font, fs::file_size(font) / 3); }, "WARN client::i18n: font: "},
    };
    fs::create_directories(kShots);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::TempDir dir;
        const fs::path assets = dir / "assets";
        fs::copy(fs::path(DM_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
        const fs::path font = assets / "fonts/Kanit-Regular.ttf";
        c.damage(font);
        const fs::path shot = kShots / (std::string("login_font_") + c.name + ".png");
        fs::remove(shot);
        const fs::path err = dir / "stderr.txt";
        const auto code = standins::process::run({kClient.string()},
                                                 {{"TOVEL_ASSETS", assets.string()},
                                                  {"TOVEL_NO_PATCH", "1"},
                                                  {"TOVEL_LANG", "th"},
                                                  {"TOVEL_SHOT", shot.string()},
                                                  {"TOVEL_SHOT_AFTER", "2"}},
                                                 std::chrono::seconds(90), err);
        EXPECT_EQ(code, 0);
        const std::string said = fixture::read(err).value_or("");
        std::size_t naming = 0, warning_at = std::string::npos;
        for (std::size_t at = said.find("Kanit-Regular.ttf"); at != std::string::npos;
             at = said.find("Kanit-Regular.ttf", at + 1)) {
            ++naming;
            warning_at = said.rfind('\n', at);
        }
        EXPECT_EQ(naming, 1u) << said;
        EXPECT_EQ(said.compare(warning_at == std::string::npos ? 0 : warning_at + 1, std::strlen(c.warning), c.warning), 0)
            << said;
        EXPECT_NE(said.find(font.string()), std::string::npos) << "the full path: " << said;
        Picture p(shot);
        ASSERT_EQ(p.img.width, 1280);
        EXPECT_GT(p.bright(494, 300, 786, 660, 150), 500) << "the login window's texts";
    }
}

// The game's window with the shell's systems; `setup` changes the world before the first frame.
// It runs in a child process that ends as the program does, leaving the window system's
// libraries to the operating system.
template <class F>
Picture run_shell(const std::string& name, F setup, const char* lang = "en", const char* after = "0.5") {
    const fs::path shot = kShots / name;
    fs::remove(shot);
    fixture::EnvGuard s("TOVEL_SHOT", shot.string()), a("TOVEL_SHOT_AFTER", after), l("TOVEL_LANG", lang);
    EXPECT_EXIT(
        {
            engine::App app;
            client::app::add_engine(app);
            client::app::build(app, client::patcher::PatchStatus::unchecked());
            setup(app.world());
            const int code = app.run();
            std::fflush(nullptr);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
    return Picture(shot);
}

TEST(ShellWindow, StatusLineAtTheTopOnceTheLoginScreenHasEnded) {
    // While the login screen is up the HUD, the status line with it, is hidden.
    Picture login = run_shell("login_th.png", [](engine::World&) {}, "th");
    ASSERT_EQ(login.img.width, 1280);
    EXPECT_EQ(login.bright(560, 10, 720, 45), 0) << "no status line over the login screen";
    EXPECT_GT(login.bright(494, 300, 786, 660, 150), 500) << "the login window's texts";

    Picture p = run_shell("status_th.png", [](engine::World& w) {
        w.resource_mut<client::login::LoginForm>().playing = true;
    }, "th");
    ASSERT_EQ(p.img.width, 1280);
    EXPECT_GT(p.bright(560, 10, 720, 45), 50) << "the connecting text";
    EXPECT_EQ(p.matching(0, 100, 440, 720, kCurtain), 0) << "no curtain without a connection";
    EXPECT_EQ(p.matching(840, 100, 1280, 720, kCurtain), 0) << "no curtain without a connection";
}

TEST(ShellWindow, CurtainWhileReconnecting) {
    Picture p = run_shell("curtain_reconnecting_en.png", [](engine::World& w) {
        auto& link = w.resource_mut<client::reconnect::Link>();
        link.phase = client::reconnect::Phase::Waiting, link.attempt = 3, link.delay = 2.0f;
    });
    ASSERT_EQ(p.img.width, 1280);
    EXPECT_EQ(p.at(40, 600), kCurtain);
    EXPECT_GT(p.differing(440, 300, 840, 430, kCurtain), 500) << "title, text and dots";
}

TEST(ShellWindow, FinalCurtainInThai) {
    Picture p = run_shell("curtain_outdated_th.png", [](engine::World& w) {
        w.resource_mut<client::reconnect::Link>().phase = client::reconnect::Phase::Outdated;
    }, "th");
    ASSERT_EQ(p.img.width, 1280);
    // Where a waiting curtain's dots would be, a final one shows its way on: back to login, quit.
    EXPECT_EQ(p.differing(600, 395, 680, 410, kCurtain), 0) << "no dots in a final state";
    EXPECT_GT(p.differing(410, 415, 870, 455, kCurtain), 500) << "the two buttons";
}

}  // namespace
