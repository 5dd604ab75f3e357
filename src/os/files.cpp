#include "os/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace os::files {
namespace {

base::Error os_error(int e) { return base::error(std::strerror(e)); }

}  // namespace

base::Result<OutFile> OutFile::create(const std::filesystem::path& path, unsigned mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return os_error(errno);
    return OutFile(fd);
}

OutFile::OutFile(OutFile&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

OutFile& OutFile::operator=(OutFile&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

OutFile::~OutFile() {
    if (fd_ >= 0) ::close(fd_);
}

base::Status OutFile::write(std::span<const std::byte> bytes) {
    const auto* p = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_error(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

base::Status OutFile::sync() {
    if (::fsync(fd_) != 0) return os_error(errno);
    return {};
}

base::Status OutFile::close() {
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return os_error(errno);
    return {};
}

void sync_dir(const std::filesystem::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

base::Result<std::string> read_all(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error(errno);
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return os_error(e);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

base::Status write_atomic(const std::filesystem::path& path, std::span<const std::byte> bytes, unsigned mode) {
    auto tmp = path;
    tmp += ".tmp";
    auto named = [](const std::filesystem::path& p, const std::string& cause) {
        return base::error(p.string() + ": " + cause);
    };
    // A side file left by an earlier failed write keeps its own mode through O_CREAT: start anew
    // so the file asked for private stays private.
    std::error_code gone;
    std::filesystem::remove(tmp, gone);
    auto file = OutFile::create(tmp, mode);
    if (!file) return named(tmp, file.error());
    if (auto st = file->write(bytes); !st) return named(tmp, st.error());
    if (auto st = file->sync(); !st) return named(tmp, st.error());
    if (auto st = file->close(); !st) return named(tmp, st.error());
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) return named(path, ec.message());
    sync_dir(path.parent_path());
    return {};
}

}  // namespace os::files
