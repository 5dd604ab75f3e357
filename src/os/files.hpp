// Files that must survive a crash: written under a second name, flushed, then renamed; and the
// lock that lets one process at a time read and rewrite the files of a folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace os::files {

// A file being written. Errors carry the system's message only; callers add the path.
class OutFile {
public:
    // Creates or truncates `path` with permission bits `mode` (before the umask).
    static base::Result<OutFile> create(const std::filesystem::path& path, unsigned mode = 0644);
    OutFile(OutFile&& o) noexcept;
    OutFile& operator=(OutFile&& o) noexcept;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile();

    base::Status write(std::span<const std::byte> bytes);
    base::Status write(std::string_view text) { return write(std::as_bytes(std::span(text.data(), text.size()))); }
    // Flushes the contents to the disk.
    base::Status sync();
    // Closes; reports an error the system gives only at close.
    base::Status close();

private:
    explicit OutFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The whole file's bytes. The error is the system's message only.
base::Result<std::string> read_all(const std::filesystem::path& path);

// Flushes a folder's entries (a rename into it) to the disk; errors are ignored.
void sync_dir(const std::filesystem::path& dir);

// Writes `bytes` to `path` + ".tmp", flushes it and renames it over `path`. Unlike the calls
// above, an error names the file the failing step worked on: "{path}.tmp: {cause}" for creating,
// writing or flushing the temporary file, "{path}: {cause}" for the rename. A write that fails
// removes its temporary file. `mode` is the new file's permission bits, as for OutFile::create.
base::Status write_atomic(const std::filesystem::path& path, std::span<const std::byte> bytes, unsigned mode = 0644);
inline base::Status write_atomic(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644) {
    return write_atomic(path, std::as_bytes(std::span(text.data(), text.size())), mode);
}

// A lock on a folder, shared by every process that asks for it: an advisory lock on the file
// ".lock" inside the folder (created when missing), released when the last hold on it goes or
// the process ends. Holds taken in one process nest: a second hold on a folder the process holds
// is had at once, so one game's own reads and writes never wait on each other.
class FolderLock {
public:
    // Holds nothing (what a test's stand-in store hands out).
    FolderLock() = default;
    // The lock on `dir` when it is free, none while another process holds it, or why it cannot
    // be had: "{dir}/.lock: {cause}" (the folder or the lock file cannot be made or opened).
    [[nodiscard]] static base::Result<std::optional<FolderLock>> try_take(const std::filesystem::path& dir);
    // try_take, asked again every few milliseconds for up to `wait`; none when it stayed held.
    [[nodiscard]] static base::Result<std::optional<FolderLock>> take(const std::filesystem::path& dir,
                                                                      std::chrono::milliseconds wait);
    FolderLock(FolderLock&& o) noexcept;
    FolderLock& operator=(FolderLock&& o) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    [[nodiscard]] bool holds() const { return !key_.empty(); }
    void release();

private:
    explicit FolderLock(std::string key) : key_(std::move(key)) {}
    std::string key_;  // the folder's absolute path; empty when nothing is held
};

}  // namespace os::files
