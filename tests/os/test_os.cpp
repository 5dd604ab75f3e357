// Starting programs without a shell, opening web pages, files replaced whole, the folder lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/files.hpp"
#include "os/process.hpp"
#include "os/secret.hpp"
#include "os/web.hpp"

namespace {

namespace fs = std::filesystem;

// Owns a fresh folder for one test and deletes it with all its contents when the test's scope
// ends, also when an ASSERT returns early. mkdtemp makes the folder and writes its name over the
// six X characters in place, which is why the pattern sits in a mutable string first. The unique
// name keeps tests that run at the same time apart.
struct Temp {
    fs::path path;
    Temp() {
        std::string p = (fs::temp_directory_path() / "dm-os-XXXXXX").string();
        path = mkdtemp(p.data());
    }
    ~Temp() { fs::remove_all(path); }
};

// The stream is a temporary and closes at the end of its statement, so the text is written out
// before the mode is set and before a test starts the file as a program; Linux refuses to run a
// file that is still open for writing. The mode is set outright, so the umask has no say in it. By
// default there is no run bit.
void write(const fs::path& p, const std::string& text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    std::ofstream(p, std::ios::binary) << text;
    fs::permissions(p, perms);
}

// A file that cannot be opened reads as an empty string.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for a file a started program writes.
std::string await(const fs::path& p) {
    // Polls at most 500 times 10 ms, about five seconds. After that the read gives an empty string
    // and the caller's comparison fails.
    for (int i = 0; i < 500 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The shell creates the output file when it sets up the redirection, before the first line is
    // printed, so the file existing does not mean it is complete.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read(p);
}

// A program that records its working folder and arguments, one a line.
const char* kRecorder = "#!/bin/sh\n{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$0.out\"\n";

TEST(Process, ArgumentsArriveAsGivenInTheWorkingFolder) {
    Temp t;
    fs::create_directories(t.path / "work");
    write(t.path / "rec", kRecorder, fs::perms::owner_all);
    // Each argument would come out changed if a shell read it: the first would split in two, the
    // second would run a command, the third would end the command, the star would expand to file
    // names and the empty one would vanish.
    const std::vector<std::string> args = {"two words", "$(touch pwned)", "; rm -rf x", "*", ""};
    ASSERT_TRUE(os::process::start(t.path / "rec", args, t.path / "work"));
    // The recorder prints its folder with pwd -P, which resolves links, so the expected path is
    // made canonical too. The blank last line is the empty argument.
    EXPECT_EQ(await(t.path / "rec.out"),
              fs::canonical(t.path / "work").string() + "\ntwo words\n$(touch pwned)\n; rm -rf x\n*\n\n");
    // The working folder is where a substituted touch would have left its file.
    EXPECT_FALSE(fs::exists(t.path / "work/pwned"));
}

TEST(Process, RelativeProgramIsFoundFromTheCallersFolder) {
    Temp t;
    fs::create_directories(t.path / "inst");
    write(t.path / "inst/rec", kRecorder, fs::perms::owner_all);
    const auto here = fs::current_path();
    fs::current_path(t.path);
    // Program and working folder are both relative to the caller's folder. Looked up only after
    // the change into "inst", the program would be sought at inst/inst/rec and not found.
    auto st = os::process::start("inst/rec", {}, "inst");
    // Put back before the first assertion, so a failure cannot leave the whole test process inside
    // a folder that Temp is about to delete.
    fs::current_path(here);
    ASSERT_TRUE(st) << st.error();
    EXPECT_EQ(await(t.path / "inst/rec.out"), fs::canonical(t.path / "inst").string() + "\n");
}

TEST(Process, ProgramsThatCannotRunFailWithTheSystemsReason) {
    Temp t;
    write(t.path / "plain", "#!/bin/sh\n");  // no run bit
    fs::create_directories(t.path / "dir");
    // The expected texts are the system's own for ENOENT and EACCES; running a folder gives EACCES
    // just as a missing run bit does.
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
    // The program itself can run, so only the missing working folder can make this start fail.
    write(t.path / "ok", "#!/bin/sh\n", fs::perms::owner_all);
    auto st = os::process::start(t.path / "ok", {}, t.path / "no-such-folder");
    EXPECT_FALSE(st);
}

TEST(Web, OnlyHttpAndHttpsAddressesAreOpened) {
    // The accepted rows show that the scheme's case does not matter. The refused ones lack a host,
    // carry a space or line break, use another scheme, or start with a dash, which an opener could
    // take for an option.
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
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    const std::string old_path = getenv("PATH");
    // With the temporary folder as the whole PATH, the recorder is the only xdg-open to be found
    // there. The script still works, as it names /bin/sh in full and uses only what the shell has
    // built in.
    setenv("PATH", t.path.c_str(), 1);
    const std::string url = "https://x.example/a?b=1&c=$(id);d";
    auto st = os::web::open_page(url);
    auto refused = os::web::open_page("file:///etc/passwd");
    // Restored before the assertions, so a failing one does not leave later tests with the narrow
    // PATH.
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(st) << st.error();
    // The first recorded line is the test's own folder, since the opener starts where the caller
    // is. The characters ? & $ ; come through untouched as a single line.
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
    // The error names the side file, which shows that writing starts there and not at the target.
    auto st = os::files::write_atomic(t.path / "missing/settings.ron", "x");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), (t.path / "missing/settings.ron.tmp").string() + ": No such file or directory");
    EXPECT_EQ(read(p), "second, longer");
}

TEST(Files, WriteAtomicGivesANewFileTheModeAskedFor) {
    Temp t;
    const auto p = t.path / "guest.ron";
    ASSERT_TRUE(os::files::write_atomic(p, "secret", 0600));
    // The mask drops bits outside read, write and run, so exactly 0600 is compared.
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Files, WriteAtomicKeepsAPrivateFilePrivateOverALeftOverSideFile) {
    Temp t;
    const auto p = t.path / "guest.ron";
    // A creation mode applies only when open makes the file. Writing into this leftover as it
    // stands would keep its 0644, and the rename would carry that over to guest.ron.
    write(t.path / "guest.ron.tmp", "stale", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::others_read);
    ASSERT_TRUE(os::files::write_atomic(p, "secret", 0600));
    EXPECT_EQ(read(p), "secret");
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// Files may grow to `bytes` at most while it lives: a write past it fails as on a full disk.
struct FileSizeLimit {
    rlimit before{};
    // By default SIGXFSZ ends the process when a write goes past the limit; with the signal
    // ignored, the write fails with EFBIG and the code under test gets to handle it.
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before);
        rlimit small = before;
        // Only the soft limit goes down. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before); }
};

TEST(Files, AWriteThatFailsMidwayRemovesItsTemporaryFileAndKeepsTheOldOne) {
    Temp t;
    const auto p = t.path / "settings.ron";
    ASSERT_TRUE(os::files::write_atomic(p, "old"));
    {
        // 64 bytes against a limit of 8, so the file is opened and the failure comes while
        // writing. The block ends the limit before the checks and writes that follow.
        FileSizeLimit limit(8);
        auto st = os::files::write_atomic(p, std::string(64, 'x'));
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error(), (t.path / "settings.ron.tmp").string() + ": File too large");
        // The key file's side file goes too, and no key is left half made.
        EXPECT_FALSE(os::secret::protect("pw", t.path / "secret.key"));
    }
    EXPECT_EQ(read(p), "old");
    EXPECT_FALSE(fs::exists(t.path / "settings.ron.tmp"));
    EXPECT_FALSE(fs::exists(t.path / "secret.key.tmp"));
    EXPECT_FALSE(fs::exists(t.path / "secret.key"));

    // A rename that fails (a folder in the file's place) leaves no side file either.
    fs::create_directories(t.path / "dir.ron/inside");
    // dir.ron is a folder with something in it, so writing the side file succeeds and only the
    // final rename can fail.
    EXPECT_FALSE(os::files::write_atomic(t.path / "dir.ron", "x"));
    EXPECT_FALSE(fs::exists(t.path / "dir.ron.tmp"));
}

// Whether a child process finds the lock on `dir` free (it takes it and lets it go at once).
bool free_to_another_process(const fs::path& dir) {
    // A separate process is needed because holds within one process nest: a second take here would
    // succeed even while the folder is held.
    pid_t pid = ::fork();
    if (pid == 0) {
        // An error and a lock held elsewhere both give exit code 1. The child leaves by _exit, so
        // it runs none of the test program's exit handlers.
        auto lock = os::files::FolderLock::try_take(dir);
        ::_exit(lock && *lock ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal also counts as not having got the lock.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FolderLock, OneProcessAtATimeHoldsAFolderAndHoldsWithinOneProcessNest) {
    Temp t;
    const auto dir = t.path / "config";  // made by the lock
    EXPECT_TRUE(free_to_another_process(dir));
    EXPECT_TRUE(fs::exists(dir / ".lock"));
    // Two layers are tested: the outer one is false on an error, the inner one is empty when
    // somebody else has the lock.
    auto mine = os::files::FolderLock::try_take(dir);
    ASSERT_TRUE(mine && *mine);
    EXPECT_TRUE((*mine)->holds());
    EXPECT_FALSE(free_to_another_process(dir));
    {
        // The trailing slash spells the same folder differently, and it must still be recognised
        // as the one already held.
        auto nested = os::files::FolderLock::try_take(t.path / "config/");
        ASSERT_TRUE(nested && *nested) << "a second hold in the same process is had at once";
    }
    EXPECT_FALSE(free_to_another_process(dir)) << "the first hold outlives the nested one";
    (*mine)->release();
    EXPECT_FALSE((*mine)->holds());
    EXPECT_TRUE(free_to_another_process(dir)) << "released once the last hold went";

    // Waiting: a hold another process has is waited for, and given up after the wait.
    int go[2], held[2];
    // Two pipes keep the processes in step: `held` carries the child's report that it has the
    // lock, and `go` keeps the child alive until the parent closes its end.
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(held), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        auto lock = os::files::FolderLock::try_take(dir);
        ::close(go[1]);
        ::close(held[0]);
        const char taken = lock && *lock ? 'y' : 'n';
        (void)::write(held[1], &taken, 1);
        // Blocks until the parent closes go[1], when read returns 0. The child closed its own copy
        // of that end above; with it still open, the end of the pipe would never come.
        char x;
        (void)::read(go[0], &x, 1);
        ::_exit(lock && *lock ? 0 : 1);
    }
    ::close(go[0]);
    ::close(held[1]);
    // The holder says when it has the lock, however long a busy machine takes to run it.
    char taken = 0;
    // The parent has closed held[1], so a child that dies early makes this read return 0 and fail
    // instead of waiting for ever.
    ASSERT_EQ(::read(held[0], &taken, 1), 1);
    ::close(held[0]);
    ASSERT_EQ(taken, 'y');
    // The child cannot let go yet because go[1] is still open here, so the 30 ms must run out.
    // That is a result without a lock, not an error.
    auto waited = os::files::FolderLock::take(dir, std::chrono::milliseconds(30));
    ASSERT_TRUE(waited);
    EXPECT_FALSE(*waited);
    ::close(go[1]);
    // Closing go[1] released the child; waiting for its end makes sure its hold is gone before the
    // next take.
    int status = 0;
    ::waitpid(holder, &status, 0);
    auto after = os::files::FolderLock::take(dir, std::chrono::seconds(30));
    EXPECT_TRUE(after && *after);
}

TEST(FolderLock, AFolderThatCannotBeMadeIsAnErrorNamingTheLockFile) {
    Temp t;
    // An ordinary file where a parent folder is needed, so "config" cannot be created beneath it.
    write(t.path / "plain", "x");
    auto lock = os::files::FolderLock::try_take(t.path / "plain/config");
    ASSERT_FALSE(lock);
    // rfind from position 0 tests for a prefix: the lock file's path and a colon are fixed, while
    // the system's reason after them is left open.
    EXPECT_EQ(lock.error().rfind((t.path / "plain/config/.lock").string() + ": ", 0), 0u) << lock.error();
}

}  // namespace
