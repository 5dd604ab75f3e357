// SHA-256 digests in the manifest's text form (64 lower-case hex digits): of bytes in memory,
// of one file streamed from disk in chunks, and of many files on every core.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace patchkit::digest {

// Incremental SHA-256, for bytes that arrive in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far; the hasher then starts afresh.
    std::string finish_hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

std::string sha256_hex(std::string_view bytes);
std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Whether text is exactly 64 lower-case hex digits, the only form a digest may take in an address.
bool is_sha256_hex(std::string_view text);

// Lower-case hex, two digits a byte, high nibble first.
std::string to_hex(std::span<const std::uint8_t> bytes);

struct FileDigest {
    std::uint64_t size = 0;  // bytes read
    std::string sha256;
    bool operator==(const FileDigest&) const = default;
};

// Streams a regular file through SHA-256; the error names the file and the cause.
base::Result<FileDigest> file_digest(const std::filesystem::path& file);

// file_digest of every file, spread over the machine's cores, largest first by size_hints
// (one per file; 0 when unknown). Result i belongs to files[i]; a file that fails leaves every
// other file's result as it would be alone.
std::vector<base::Result<FileDigest>> file_digests(std::span<const std::filesystem::path> files,
                                                   std::span<const std::uint64_t> size_hints);

}  // namespace patchkit::digest
