/*
 * Serves game files from a compressed pack or from loose files on disk, and also builds such
 * packs. A read goes through DataSource::read, which loads the pack once on first use and keeps
 * its entries in memory; a path whose first folder belongs to the pack is looked up there, and
 * other paths are opened on disk. The text readers add a UTF-8 check on top. parse_data_pack and
 * write_data_pack share one layout, so a change to one needs the same change in the other.
 */
#include "shared/data_pack.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/paths.hpp"
#include "shared/env.hpp"
#include "shared/text.hpp"

namespace shared {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "DUNMPAK1";
constexpr std::string_view kPackName = "data.pak";

// ENOTDIR counts as not found, so an assets folder that is not a directory makes pack() report
// Absent, not Damaged.
IoError os_error(int err, const std::string& path) {
    IoError e;
    e.kind = err == ENOENT || err == ENOTDIR ? IoError::Kind::NotFound
             : err == EACCES || err == EPERM ? IoError::Kind::PermissionDenied
                                             : IoError::Kind::Other;
    e.message = std::strerror(err);
    (void)path;
    return e;
}

// The whole file, or the operating system's error.
IoResult<std::string> read_whole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return os_error(errno, path);
    std::string out;
    char buf[1 << 16];
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out.append(buf, n);
        if (n < sizeof buf) break;
    }
    // errno is saved before fclose, which may overwrite it.
    int err = std::ferror(f) ? errno : 0;
    std::fclose(f);
    // A directory opens but does not read; report it as the OS does.
    if (err) return os_error(err == 0 ? EIO : err, path);
    return out;
}

// Bytes read as UTF-8 text; read errors pass through unchanged.
IoResult<std::string> as_text(IoResult<std::string> bytes) {
    if (bytes.ok() && !valid_utf8(*bytes)) return IoError{IoError::Kind::InvalidData, "stream did not contain valid UTF-8"};
    return bytes;
}

// Compares the whole first segment: "data/x" and a bare "data" match, while "data.pak",
// "database/x" and "./data/x" do not.
bool served_by_pack(std::string_view path) {
    std::string_view first = path.substr(0, path.find('/'));
    return first == "data" || first == "lang" || first == "maps";
}

std::string join(const std::string& folder, std::string_view path) {
    if (folder.empty()) return std::string(path);
    return (fs::path(folder) / fs::path(path)).string();
}

}  // namespace

// ---- the pack ------------------------------------------------------------------------------

base::Result<DataPack> parse_data_pack(std::string_view file) {
    if (file.size() < kMagic.size() || file.substr(0, kMagic.size()) != kMagic) return base::error("not a data pack");
    std::string raw;
    z_stream z{};
    // Negative window bits mean a raw deflate stream without zlib header or checksum;
    // write_data_pack must pass the same -15.
    if (inflateInit2(&z, -15) != Z_OK) return base::error("damaged data pack: cannot start inflating");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + kMagic.size()));
    z.avail_in = static_cast<uInt>(file.size() - kMagic.size());
    char chunk[1 << 16];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        // Fills at most one 64 KiB chunk per pass. When the input ends early, inflate can make no
        // more progress and returns Z_BUF_ERROR, which ends the loop.
        rc = inflate(&z, Z_NO_FLUSH);
        raw.append(chunk, sizeof chunk - z.avail_out);
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK) {
            std::string why = z.msg ? z.msg : rc == Z_BUF_ERROR ? "unexpected end of stream" : "inflate failed";
            inflateEnd(&z);
            return base::error("damaged data pack: " + why);
        }
    }
    inflateEnd(&z);  // bytes after the end of the stream are ignored

    constexpr const char* kShort = "damaged data pack: cut short";
    std::size_t pos = 0;
    // Reads n bytes, lowest first, and moves pos past them: 02 01 gives 2 + (1 << 8) = 258. pos
    // never exceeds raw.size(), so the subtraction cannot wrap.
    auto take = [&](std::size_t n, auto& out) {
        if (raw.size() - pos < n) return false;
        out = 0;
        for (std::size_t i = 0; i < n; ++i) out |= static_cast<std::uint64_t>(static_cast<unsigned char>(raw[pos + i])) << (8 * i);
        pos += n;
        return true;
    };
    std::uint64_t count = 0;
    if (!take(4, count)) return base::error(kShort);
    DataPack entries;
    // count is not used to reserve memory, so one that is too large ends in the "cut short" error
    // at the first missing entry. Bytes after the last entry are not looked at.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t name_len = 0, data_len = 0;
        if (!take(2, name_len) || raw.size() - pos < name_len) return base::error(kShort);
        std::string name = raw.substr(pos, name_len);
        pos += name_len;
        if (!valid_utf8(name)) return base::error("damaged data pack: bad path");
        if (!take(4, data_len) || raw.size() - pos < data_len) return base::error(kShort);
        entries.insert_or_assign(std::move(name), raw.substr(pos, data_len));  // a repeated name: later wins
        pos += data_len;
    }
    return entries;
}

// One entry "data/a" holding "hi" takes 4 + 2 + 6 + 4 + 2 = 18 bytes before compression: count,
// name length, name, data length, data. Entries follow the map's key order, so equal maps give the
// same layout.
std::string write_data_pack(const DataPack& entries) {
    std::string raw;
    auto put = [&](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) raw += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(entries.size(), 4);
    for (const auto& [name, bytes] : entries) {
        put(name.size(), 2);
        raw += name;
        put(bytes.size(), 4);
        raw += bytes;
    }
    std::string out(kMagic);
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    char chunk[1 << 16];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        // With Z_FINISH, deflate returns Z_OK while it needs more output space and Z_STREAM_END
        // once the stream is complete, so the loop stops after the last chunk.
        rc = deflate(&z, Z_FINISH);
        out.append(chunk, sizeof chunk - z.avail_out);
    } while (rc == Z_OK);
    deflateEnd(&z);
    return out;
}

struct DataSource::Pack {
    enum class State { Absent, Loaded, Damaged } state = State::Absent;
    DataPack entries;
    std::string error;
};

DataSource::DataSource(std::string assets_folder) : folder_(std::move(assets_folder)) {}
// Defined here, where Pack is complete, because unique_ptr needs the full type to delete it.
DataSource::~DataSource() = default;

// pack_ is created before the first return in the lambda, so the reference is valid even without a
// pack. Concurrent first readers wait for the load. Its outcome is kept, failure included: a
// data.pak added or replaced later is not noticed by this source.
const DataSource::Pack& DataSource::pack() const {
    std::call_once(once_, [this] {
        pack_ = std::make_unique<Pack>();
        // Uses read_whole directly, because DataSource::read would call pack() again from inside
        // call_once.
        std::string path = join(folder_, kPackName);
        auto bytes = read_whole(path);
        if (!bytes.ok()) {
            // No pack is the normal case of a development tree. A pack that is there but cannot
            // be read must not quietly give way to stale loose files.
            if (bytes.error().kind == IoError::Kind::NotFound) return;
            pack_->state = Pack::State::Damaged;
            pack_->error = std::string(kPackName) + ": " + bytes.error().message;
            return;
        }
        auto parsed = parse_data_pack(*bytes);
        if (parsed.ok()) {
            pack_->state = Pack::State::Loaded;
            pack_->entries = std::move(*parsed);
        } else {
            pack_->state = Pack::State::Damaged;
            pack_->error = parsed.error();
        }
    });
    return *pack_;
}

// A damaged pack fails each path it would serve with InvalidData, whatever the cause, so a
// data.pak without read permission does not surface as PermissionDenied. Other paths still come
// from disk.
IoResult<std::string> DataSource::read(std::string_view path) const {
    const Pack& p = pack();
    if (p.state != Pack::State::Absent && served_by_pack(path)) {
        if (p.state == Pack::State::Damaged) return IoError{IoError::Kind::InvalidData, p.error};
        auto it = p.entries.find(path);
        if (it == p.entries.end())
            return IoError{IoError::Kind::NotFound, std::string(path) + " is not in " + std::string(kPackName)};
        return it->second;
    }
    return read_whole(join(folder_, path));
}

// ---- the process's data ----------------------------------------------------------------------

const std::string& assets_dir() {
    // Runs on the first call only, so later changes to TOVEL_ASSETS have no effect.
    static const std::string dir = [] {
        if (auto env = env_text("TOVEL_ASSETS")) return *env;
        if (auto exe = os::paths::executable(); exe && exe->has_parent_path()) {
            std::error_code ec;
            fs::path beside = exe->parent_path() / "assets";
            // The error_code overload makes a failed check count as false instead of throwing.
            if (fs::is_directory(beside, ec)) return beside.string();
        }
        return std::string(DM_DEV_ASSETS_DIR);
    }();
    return dir;
}

const DataSource& data_source() {
    static const DataSource source(assets_dir());
    return source;
}

IoResult<std::string> read_data_file(std::string_view path) { return data_source().read(path); }

IoResult<std::string> read_data_string(const DataSource& source, std::string_view path) {
    return as_text(source.read(path));
}

IoResult<std::string> read_data_string(std::string_view path) { return read_data_string(data_source(), path); }

base::Result<std::string> read_data_text(const DataSource& source, std::string_view path) {
    auto text = read_data_string(source, path);
    // A missing pack entry already names its path, so it appears twice: "lang/x: lang/x is not in
    // data.pak".
    if (!text.ok()) return base::error(std::string(path) + ": " + text.error().message);
    return std::move(*text);
}

base::Result<std::string> read_data_text(std::string_view path) { return read_data_text(data_source(), path); }

std::string server_data_path(const DataSource& source, std::string_view file_name) {
    return join(join(source.folder(), "server"), file_name);
}

std::string server_data_path(std::string_view file_name) { return server_data_path(data_source(), file_name); }

// Bypasses DataSource::read and so pack(), which means a damaged data.pak does not affect these
// files.
IoResult<std::string> read_server_text(const DataSource& source, std::string_view file_name) {
    return as_text(read_whole(server_data_path(source, file_name)));
}

}  // namespace shared
