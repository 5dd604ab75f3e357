// Running programs from tests: start with extra environment, wait with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace standins::process {

struct Child {
    int pid = -1;
};

// Starts `argv` (argv[0] is the program path) with this process's environment plus `env`
// (a value of nullopt removes the variable), in `cwd` when given, with standard error sent to
// `stderr_file` when given.
base::Result<Child> spawn(const std::vector<std::string>& argv,
                          const std::map<std::string, std::optional<std::string>>& env = {},
                          const std::filesystem::path& cwd = {}, const std::filesystem::path& stderr_file = {});

// The exit status, or none when the child did not end within `limit` (it is then killed).
std::optional<int> wait(Child child, std::chrono::milliseconds limit);

// spawn then wait.
std::optional<int> run(const std::vector<std::string>& argv,
                       const std::map<std::string, std::optional<std::string>>& env = {},
                       std::chrono::milliseconds limit = std::chrono::seconds(60),
                       const std::filesystem::path& stderr_file = {});

}  // namespace standins::process
