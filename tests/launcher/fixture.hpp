// Small helpers for the launcher tests: a temporary folder and whole-file reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fixture {
namespace fs = std::filesystem;

// Gives a test a private folder, whole-file access to it and temporary environment variables.
// Paths are built with the folder's slash operator, filled through write, which creates parent
// folders, and compared through read, which tells a missing file (nullopt) from an empty one.
// Folder and variables are undone by scope, so these objects have to outlive the code that uses
// them.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X characters in this buffer, so it has to be writable and is
        // copied to path_ only afterwards.
        std::string pattern = (fs::temp_directory_path() / "dm-launcher-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload reports failures without throwing; an exception leaving a
        // destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& p) const { return path_ / p; }

private:
    fs::path path_;
};

inline void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return std::move(s).str();
}

inline bool executable(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

// Sets an environment variable for the lifetime of the guard, then restores it.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        // Copied before the variable changes, because getenv's pointer may not survive setenv or
        // unsetenv. A variable that was unset leaves old_ empty and is unset again later.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace fixture

#include "launcher/status.hpp"

namespace launcher::status {
// Readable statuses in test failures.
inline void PrintTo(const LauncherStatus& s, std::ostream* os) { *os << debug_form(s); }
}  // namespace launcher::status
