/*
 * Starts child programs with posix_spawn and waits for them by polling against a deadline. spawn
 * merges the parent's environment with the caller's changes and hands back a pid; wait turns that
 * pid into an exit status and reaps the child, killing it first if the time runs out. run joins
 * the two, so a pid from spawn needs one call of wait, or the ended child stays behind as a
 * zombie.
 */
#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace standins::process {

base::Result<Child> spawn(const std::vector<std::string>& argv,
                          const std::map<std::string, std::optional<std::string>>& env,
                          const std::filesystem::path& cwd, const std::filesystem::path& stderr_file) {
    // A map keeps one value per name, so an override replaces the inherited entry instead of
    // standing beside it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        // Splits at the first '=' only: "A=b=c" gives A the value "b=c". Entries without '=' are
        // left out.
        auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
    // These arrays point into the strings, so each string vector must be complete before its
    // pointers are taken; growing it later could move them.
    std::vector<char*> envp, args;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (auto& s : argv_copy) args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // File actions run in the order added, so a relative stderr_file is opened inside `cwd`.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    if (!stderr_file.empty())
        posix_spawn_file_actions_addopen(&fa, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // Does not search PATH, so argv[0] must be a path, and argv must not be empty. The error comes
    // back as the return value, not in errno.
    int e = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (e != 0) return base::error(argv[0] + ": " + std::strerror(e));
    return Child{pid};
}

std::optional<int> wait(Child child, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(child.pid, &status, WNOHANG);
        if (r == child.pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            // The shell's convention for a child ended by a signal: SIGKILL, 9, gives 137.
            return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        // Checked after waitpid, so a child that has already ended is reported even with a limit
        // of zero.
        if (std::chrono::steady_clock::now() > end) {
            kill(child.pid, SIGKILL);
            // Blocks, but only briefly since SIGKILL cannot be caught, and reaps the child.
            waitpid(child.pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<int> run(const std::vector<std::string>& argv,
                       const std::map<std::string, std::optional<std::string>>& env, std::chrono::milliseconds limit,
                       const std::filesystem::path& stderr_file) {
    auto child = spawn(argv, env, {}, stderr_file);
    // None therefore means either that the program did not start or that it ran out of time.
    if (!child) return std::nullopt;
    return wait(*child, limit);
}

}  // namespace standins::process
