// Starting programs without a shell, opening web pages, files replaced whole.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/files.hpp"
#include "os/process.hpp"
#include "os/web.hpp"

namespace {

namespace fs = std::filesystem;

struct Temp {
    fs::path path;
    Temp() {
        std::string p = (fs::temp_directory_path() / "dm-os-XXXXXX").string();
        path = mkdtemp(p.data());
    }
    ~Temp() { fs::remove_all(path); }
};

void write(const fs::path& p, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for a file a started program writes.
std::string await(const fs::path& p) {
    for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read(p);
}

// A program that records its working folder and arguments, one a line.
const char* kRecorder = "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.out\"\n";

TEST(Process, ArgumentsArriveAsGivenInTheWorkingFolder) {
    Temp t;
    fs::create_directories(t.path / "work");
    write(t.path / "rec", kRecorder, fs::perms::owner_all);
    const std::vector<std::string> args = {"two words", "$(touch pwned)", "; rm -rf x", "*", ""};
    ASSERT_TRUE(os::process::start(t.path / "rec", args, t.path / "work"));
    EXPECT_EQ(await(t.path / "rec.out"),
              fs::canonical(t.path / "work").string() + "\ntwo words\n$(touch pwned)\n; rm -rf x\n*\n\n");
    EXPECT_FALSE(fs::exists(t.path / "work/pwned"));
}

TEST(Process, RelativeProgramIsFoundFromTheCallersFolder) {
    Temp t;
    fs::create_directories(t.path / "inst");
    write(t.path / "inst/rec", kRecorder, fs::perms::owner_all);
    const auto here = fs::current_path();
    fs::current_path(t.path);
    auto st = os::process::start("inst/rec", {}, "inst");
    fs::current_path(here);
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(await(t.path / "inst/rec.out"), fs::canonical(t.path / "inst").string() + "\n");
}

TEST(Process, ProgramsThatCannotRunFailWithTheSystemsReason) {
    Temp t;
    write(t.path / "plain", "#!/bin/sh\n");  // no run bit
    fs::create_directories(t.path / "dir");
    const std::pair<fs::path, std::string> cases[] = {
        {t.path / "missing", "No such file or directory"},
        {t.path / "plain", "Permission denied"},
        {t.path / "dir", "Permission denied"},
    };
    for (const auto& [program, reason] : cases) {
        auto st = os::process::start(program, {});
        ASSERT_FALSE(st) << program;
        EXPECT_EQ(st.error(), reason) << program;
    }
    write(t.path / "ok", "#!/bin/sh\n", fs::perms::owner_all);
    auto st = os::process::start(t.path / "ok", {}, t.path / "no-such-folder");
    EXPECT_FALSE(st);
}

TEST(Web, OnlyHttpAndHttpsAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://www.dunmarsh.example/downloads", true},
        {"http://127.0.0.1:8080/a?b=c&d=e", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"https://", false},
        {"https:///path", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-https://x", false},
        {"https://x/ y", false},
        {"https://x/\ny", false},
        {"ftp://x", false},
        {"", false},
    };
    for (auto [url, ok] : cases) EXPECT_EQ(os::web::is_web_address(url), ok) << url;
}

TEST(Web, TheOpenerGetsTheAddressAsOneArgument) {
    Temp t;
    write(t.path / "xdg-open", kRecorder, fs::perms::owner_all);
    const std::string old_path = getenv("PATH");
    setenv("PATH", t.path.c_str(), 1);
    const std::string url = "https://x.example/a?b=1&c=$(id);d";
    auto st = os::web::open_page(url);
    auto refused = os::web::open_page("file:///etc/passwd");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(await(t.path / "xdg-open.out"), fs::current_path().string() + "\n" + url + "\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "not a web address: file:///etc/passwd");
}

TEST(Files, WriteAtomicReplacesWholeAndLeavesNoTemporary) {
    Temp t;
    const auto p = t.path / "settings.ron";
    ASSERT_TRUE(os::files::write_atomic(p, "first"));
    ASSERT_TRUE(os::files::write_atomic(p, "second, longer"));
    EXPECT_EQ(read(p), "second, longer");
    EXPECT_FALSE(fs::exists(t.path / "settings.ron.tmp"));
    auto st = os::files::write_atomic(t.path / "missing/settings.ron", "x");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), (t.path / "missing/settings.ron.tmp").string() + ": No such file or directory");
    EXPECT_EQ(read(p), "second, longer");
}

TEST(Files, WriteAtomicGivesANewFileTheModeAskedFor) {
    Temp t;
    const auto p = t.path / "guest.ron";
    ASSERT_TRUE(os::files::write_atomic(p, "secret", 0600));
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Files, WriteAtomicKeepsAPrivateFilePrivateOverALeftOverSideFile) {
    Temp t;
    const auto p = t.path / "guest.ron";
    write(t.path / "guest.ron.tmp", "stale", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::others_read);
    ASSERT_TRUE(os::files::write_atomic(p, "secret", 0600));
    EXPECT_EQ(read(p), "secret");
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
