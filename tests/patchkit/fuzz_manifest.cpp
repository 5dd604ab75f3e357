// Outside bytes into every manifest reader; a manifest that reads must write and read back equal.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sign_manifest/manifest_signing.hpp"
#include "patchkit/manifest.hpp"

// Hands one input to three readers; whatever parses goes on to signature checking, or to a write,
// a re-read and the path and address builders, whose results are dropped.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace patchkit::manifest;
    static const PublicKey key = public_key_from_build_text("");
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    (void)read_version_info(text);
    if (auto signed_manifest = read_signed_manifest(text)) (void)verify_signed_manifest(*signed_manifest, key);
    if (auto manifest = read_manifest(text)) {
        auto again = read_manifest(manifest_signing::manifest_json(*manifest));
        // A trap kills the process, which the fuzzer records as a crash together with the input
        // that caused it.
        if (!again || !(*again == *manifest)) __builtin_trap();
        for (const auto& entry : manifest->files) {
            (void)install_path("/install", entry.path);
            (void)blob_url("http://127.0.0.1/p", entry);
        }
    }
    return 0;
}
