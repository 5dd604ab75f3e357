/*
 * Reads and replaces whole files, and locks folders between processes. write_atomic() sends its
 * bytes through an OutFile into a side file, then renames that over the target, so a reader sees
 * the old content or the new. A FolderLock is one hold on a lock file that the whole process
 * shares: a table guarded by a mutex counts the holds, and the last release closes the descriptor.
 * take() is try_take() repeated until a deadline.
 */
#include "os/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace os::files {
namespace {

base::Error os_error(int e) { return base::error(std::strerror(e)); }
base::Error os_error_named(const std::filesystem::path& p, int e) {
    return base::error(p.string() + ": " + std::strerror(e));
}

}  // namespace

// An existing file is emptied and keeps its mode; `mode` applies, less the umask, when the file is
// created.
base::Result<OutFile> OutFile::create(const std::filesystem::path& path, unsigned mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return os_error(errno);
    return OutFile(fd);
}

// The source is left with -1, so one object at a time closes the descriptor.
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
        // A write may take fewer bytes than asked: if 4096 of 10000 go, `p` moves on by 4096 and
        // 5904 are left for the next round.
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
    // Given up before closing, so the destructor does not close the same number again after a
    // failure. A second close() succeeds and does nothing.
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) return os_error(errno);
    return {};
}

void sync_dir(const std::filesystem::path& dir) {
    // The parent of a bare file name is an empty path, which here means the current folder.
    // Failures are ignored: the sync is a best effort.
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
            // Saved first, since close() may change errno.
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

// The order matters: syncing before the rename keeps a crash from leaving the final name on a file
// whose data never reached the disk. The side file sits beside the target ("a/b.dat.tmp" for
// "a/b.dat"), because a rename cannot cross file systems.
base::Status write_atomic(const std::filesystem::path& path, std::span<const std::byte> bytes, unsigned mode) {
    auto tmp = path;
    tmp += ".tmp";
    std::error_code ec;
    // A write that fails leaves nothing behind: a full disk keeps no empty side file.
    auto failed = [&tmp](const std::filesystem::path& p, const std::string& cause) {
        std::error_code gone;
        std::filesystem::remove(tmp, gone);
        return base::error(p.string() + ": " + cause);
    };
    // A side file left by an earlier failed write keeps its own mode through O_CREAT: start anew
    // so the file asked for private stays private.
    std::filesystem::remove(tmp, ec);
    auto file = OutFile::create(tmp, mode);
    // Does not go through `failed`: no side file was opened, so there is none to remove.
    if (!file) return base::error(tmp.string() + ": " + file.error());
    if (auto st = file->write(bytes); !st) return failed(tmp, st.error());
    if (auto st = file->sync(); !st) return failed(tmp, st.error());
    if (auto st = file->close(); !st) return failed(tmp, st.error());
    std::filesystem::rename(tmp, path, ec);
    if (ec) return failed(path, ec.message());
    // The rename is a change to the folder, so the folder is synced for the new name to survive a
    // power loss.
    sync_dir(path.parent_path());
    return {};
}

// ---- the folder lock ----------------------------------------------------------------------

namespace {

// The lock files this process holds, by folder, with how many holds share each.
struct Held {
    int fd = -1;
    int holds = 0;
    pid_t owner = 0;  // a forked child inherits the table, not the holds
};
// Held in try_take() from lookup to insertion. Otherwise two threads could both miss the entry and
// open the file twice, and flock() would refuse the second as if it were another process.
std::mutex g_held_mutex;
std::map<std::string, Held>& held() {
    static std::map<std::string, Held> m;
    return m;
}

}  // namespace

// Has three outcomes: an error, an empty optional when the lock is held elsewhere, or a hold. A
// folder this process already holds just gains a hold, without touching the file.
base::Result<std::optional<FolderLock>> FolderLock::try_take(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(dir, ec);
    if (ec) abs = dir;
    // Gives different spellings one key: "/srv/./data/" and "/srv/data" both become "/srv/data".
    abs = abs.lexically_normal();
    std::string key = abs.string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    std::lock_guard guard(g_held_mutex);
    // After a fork the child drops the inherited entry and goes on to compete for the lock with a
    // descriptor of its own.
    if (auto it = held().find(key); it != held().end() && it->second.owner != ::getpid()) {
        ::close(it->second.fd);  // the parent's descriptor: closing this copy leaves its lock alone
        held().erase(it);
    }
    if (auto it = held().find(key); it != held().end()) {
        ++it->second.holds;
        return std::optional<FolderLock>(FolderLock(key));
    }
    const auto file = abs / ".lock";
    std::filesystem::create_directories(abs, ec);
    if (ec) return base::error(file.string() + ": " + ec.message());
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A folder that cannot be written still locks through a lock file made earlier.
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return os_error_named(file, errno);
    // flock() ties the lock to the opened file, so the descriptor must stay open for as long as
    // the lock is held.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return std::optional<FolderLock>();
        return os_error_named(file, e);
    }
    // Entered once the lock is won, so an entry made by this process means its lock is held.
    held()[key] = Held{fd, 1, ::getpid()};
    return std::optional<FolderLock>(FolderLock(key));
}

base::Result<std::optional<FolderLock>> FolderLock::take(const std::filesystem::path& dir, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto lock = try_take(dir);
        // Tested after the attempt, so even a zero wait tries once; errors return at once. With a
        // wait of 12 ms, tries fall at about 0, 5, 10 and 15 ms, and the last returns whatever it
        // got.
        if (!lock || *lock || std::chrono::steady_clock::now() >= until) return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// An empty key marks an object without a hold, so releasing a moved-from lock does nothing.
FolderLock::FolderLock(FolderLock&& o) noexcept : key_(std::exchange(o.key_, {})) {}

FolderLock& FolderLock::operator=(FolderLock&& o) noexcept {
    if (this != &o) {
        release();
        key_ = std::exchange(o.key_, {});
    }
    return *this;
}

FolderLock::~FolderLock() { release(); }

void FolderLock::release() {
    if (key_.empty()) return;
    std::lock_guard guard(g_held_mutex);
    auto it = held().find(key_);
    key_.clear();
    // The owner is tested before the count goes down, so a forked child's copy leaves the entry as
    // it is. With two holds, the first release stops here at 1 and the second reaches 0 and
    // closes. The lock file itself stays on disk.
    if (it == held().end() || it->second.owner != ::getpid() || --it->second.holds > 0) return;
    ::close(it->second.fd);  // closing the only descriptor lets the lock go
    held().erase(it);
}

}  // namespace os::files
