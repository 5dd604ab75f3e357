// Preparing patch folders the way a release is published: lay out the files by manifest path,
// then let the signing tool write the signed manifest and the blobs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "base/result.hpp"

namespace standins::publish {

// The signing tool built with this tree.
std::filesystem::path signing_tool();

// Writes each (manifest path, bytes) under `release_dir`.
base::Status write_release(const std::filesystem::path& release_dir, const std::map<std::string, std::string>& files);

// Runs the signing tool with the development key over `release_dir`, writing
// `patch_dir`/manifest.signed.json and `patch_dir`/blobs.
base::Status sign(const std::filesystem::path& release_dir, const std::filesystem::path& patch_dir,
                  std::uint32_t protocol);

}  // namespace standins::publish
