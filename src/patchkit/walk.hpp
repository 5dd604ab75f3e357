// The walk under scan_directory: lists regular files depth first without following symbolic
// links, then digests them on every core.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "patchkit/digest.hpp"

namespace patchkit::walk {

struct Found {
    std::filesystem::path path;  // as found on disk
    std::string relative;        // below root, '/' separators, valid UTF-8
    digest::FileDigest digest;
};

// Appends every regular file below folder that lies below root, in walk order, up to the first
// error, which is returned naming the path.
base::Status scan(const std::filesystem::path& root, const std::filesystem::path& folder, std::vector<Found>& out);

// The bytes as UTF-8, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace patchkit::walk
