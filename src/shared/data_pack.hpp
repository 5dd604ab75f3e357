// Where game data comes from: the data pack `data.pak` or the assets folder.
//
// Paths under data/, lang/ and maps/ are served by the pack when one exists (and only by it);
// every other path, and every path when there is no pack, is read from the assets folder.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "base/result.hpp"

namespace shared {

struct IoError {
    enum class Kind { NotFound, InvalidData, PermissionDenied, Other };
    Kind kind = Kind::Other;
    std::string message;
};

template <class T>
using IoResult = base::Expected<T, IoError>;

using DataPack = std::map<std::string, std::string, std::less<>>;

// Reads game data below one assets folder. The pack is opened on the first read and kept for
// the life of the source; reads of pack entries copy the bytes. Safe to share between threads.
class DataSource {
public:
    explicit DataSource(std::string assets_folder);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    const std::string& folder() const { return folder_; }
    IoResult<std::string> read(std::string_view path) const;

private:
    struct Pack;
    const Pack& pack() const;
    std::string folder_;
    mutable std::once_flag once_;
    mutable std::unique_ptr<Pack> pack_;
};

// The assets folder, computed once: TOVEL_ASSETS, else `assets` beside the executable, else the
// development folder this build was configured with.
const std::string& assets_dir();

// The bytes of a game data file by relative path ('/' separators), from the process's source
// over assets_dir().
IoResult<std::string> read_data_file(std::string_view path);
// The same, decoded as UTF-8; other errors pass through unchanged.
IoResult<std::string> read_data_string(std::string_view path);
// The same, every failure as the text "{path}: {message}".
base::Result<std::string> read_data_text(std::string_view path);

// assets folder / "server" / name: the plain files the pack never holds (loot, monsters).
std::string server_data_path(std::string_view file_name);

// The process's source over assets_dir(), which the readers above use.
const DataSource& data_source();
// The readers above over a given source: loaders take one, so that tests can hand them an
// installation of their own.
IoResult<std::string> read_data_string(const DataSource& source, std::string_view path);
base::Result<std::string> read_data_text(const DataSource& source, std::string_view path);
std::string server_data_path(const DataSource& source, std::string_view file_name);
// A plain file of the source's server folder, read whole as UTF-8 text; never from the pack.
IoResult<std::string> read_server_text(const DataSource& source, std::string_view file_name);

// Parses the bytes of a data.pak file into its entries, or an error text.
base::Result<DataPack> parse_data_pack(std::string_view file);

// Builds a data.pak file from (path, bytes) entries, in the order given.
std::string write_data_pack(const DataPack& entries);

}  // namespace shared
