// Files that must survive a crash: written under a second name, flushed, then renamed.
#pragma once

#include <filesystem>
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
// writing or flushing the temporary file, "{path}: {cause}" for the rename (which leaves the
// temporary file where it is). `mode` is the new file's permission bits, as for OutFile::create.
base::Status write_atomic(const std::filesystem::path& path, std::span<const std::byte> bytes, unsigned mode = 0644);
inline base::Status write_atomic(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644) {
    return write_atomic(path, std::as_bytes(std::span(text.data(), text.size())), mode);
}

}  // namespace os::files
