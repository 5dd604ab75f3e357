// Starting other programs: argv handed over as is, never through a shell.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "base/result.hpp"

namespace os::process {

// Starts `program` with `args` after its own name, in `working_dir` (the current directory when
// empty), with this process's environment. Does not wait for it; the child is reaped in the
// background. A program that is missing or not runnable fails here with the system's message.
base::Status start(const std::filesystem::path& program, std::span<const std::string> args,
                   const std::filesystem::path& working_dir = {});

// Whether `program` is a regular file this user may run; false when it cannot be looked at.
bool runnable(const std::filesystem::path& program);

// As `start`, but a program name without '/' is looked up on PATH.
base::Status start_on_path(const std::string& program, std::span<const std::string> args);

}  // namespace os::process
