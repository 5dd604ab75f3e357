// Stand-ins for the patch service and the account service's GET version, on loopback.
//
// Serves a patch folder as the signing tool writes it (manifest.signed.json and blobs/<sha256>)
// under "/patch", and the version answer under "/a", over HTTP or HTTPS. Fault controls reach
// every failure the launcher must handle.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "tls.hpp"

namespace standins {

enum class Stall : std::uint8_t { None, Version, Manifest, Blob };

struct Faults {
    int version_status = 0;  // answer GET version with this HTTP status (0: normally)
    int manifest_status = 0;
    int blob_status = 0;
    bool version_bad_json = false;   // a version body that is not a VersionInfo
    bool manifest_bad_json = false;  // a manifest body that is not a SignedManifest
    bool tampered_signature = false;  // one digit of the signature changed
    std::optional<std::uint32_t> version_protocol;  // the version answer names another protocol
    bool wrong_blob_bytes = false;  // blobs arrive with one byte changed
    Stall stall = Stall::None;      // send half the answer, then nothing for stall_seconds
    int stall_seconds = 3;          // then the connection is dropped
    std::uint64_t blob_rate = 0;    // bytes per second for blobs (0: as fast as possible)
};

struct ServiceOptions {
    std::filesystem::path folder;        // the patch folder
    std::optional<tls::Pki> tls;         // HTTPS with this certificate when given
    std::uint32_t protocol = 37;         // what GET version answers
    std::string download_url = "https://www.dunmarsh.example/downloads";
};

class PatchService {
public:
    explicit PatchService(ServiceOptions options);
    ~PatchService();
    PatchService(const PatchService&) = delete;
    PatchService& operator=(const PatchService&) = delete;

    // Listens on 127.0.0.1 at a free port and serves on a thread of its own.
    base::Status start();
    void stop();

    void set_faults(const Faults& faults);
    int port() const;
    std::string root() const;          // "http(s)://127.0.0.1:port"
    std::string account_base() const;  // root + "/a"
    std::string patch_base() const;    // root + "/patch"

    std::uint64_t blob_bytes() const;  // blob bytes sent so far
    std::uint64_t blob_requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace standins
