/*
 * Starts child programs with posix_spawn. Both public start calls end in spawn, which builds the
 * argument array, optionally changes the child's folder, and leaves a detached thread to collect
 * the child's exit.
 */
#include "os/process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace os::process {
namespace {

// Ties the action list to a scope, so spawn's early error returns destroy it too.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&fa_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &fa_; }

private:
    posix_spawn_file_actions_t fa_;
};

base::Status spawn(const std::string& program, std::span<const std::string> args,
                   const std::filesystem::path& working_dir, bool search_path) {
    std::vector<char*> argv;
    // Two slots beyond the arguments: the program's name in front and the null pointer that ends
    // the array.
    argv.reserve(args.size() + 2);
    // The array borrows the strings' own buffers, so program and args must stay unchanged until
    // the spawn call returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    FileActions actions;
    if (!working_dir.empty()) {
        if (int e = posix_spawn_file_actions_addchdir_np(actions.get(), working_dir.c_str()))
            return base::error(std::strerror(e));
    }
    pid_t pid = 0;
    // glibc's posix_spawn reports a failed exec (missing file, no run permission, bad working
    // directory) as its result, so the caller learns it here.
    int e = search_path ? posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    if (e != 0) return base::error(std::strerror(e));
    // An ended child stays a zombie until it is waited for. The pid is captured by value because
    // spawn returns while this thread still runs; the exit status is dropped.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace

base::Status start(const std::filesystem::path& program, std::span<const std::string> args,
                   const std::filesystem::path& working_dir) {
    // The working directory changes before the program is looked up, so a relative program path
    // is made absolute first.
    std::filesystem::path p = program;
    if (!working_dir.empty() && p.is_relative()) {
        std::error_code ec;
        // Resolved against this process's current folder: "bin/tool" started from /opt/x becomes
        // /opt/x/bin/tool, whatever working_dir is.
        auto abs = std::filesystem::absolute(p, ec);
        if (!ec) p = abs;
    }
    return spawn(p.string(), args, working_dir, false);
}

bool runnable(const std::filesystem::path& program) {
    std::error_code ec;
    // Folders usually carry the execute bit as well, so the access check alone would accept them.
    if (!std::filesystem::is_regular_file(program, ec) || ec) return false;
    return ::access(program.c_str(), X_OK) == 0;
}

base::Status start_on_path(const std::string& program, std::span<const std::string> args) {
    return spawn(program, args, {}, true);
}

}  // namespace os::process
