// sign_manifest: lists a folder as a manifest, signs it, and writes the signed manifest a patch
// service serves; optionally copies every file into a blob folder under its digest.
//
//   sign_manifest --protocol N (--seed-file FILE | --dev-seed) [--blobs DIR] [--out FILE] FOLDER
//   sign_manifest --public-key (--seed-file FILE | --dev-seed)
//
// The seed is read from a file, never from the command line, where other users could see it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "sign_manifest/manifest_signing.hpp"

namespace fs = std::filesystem;

namespace {

// Returns 2 for a malformed command line, while fail returns 1 for a request that was understood
// but could not be carried out.
int usage() {
    std::cerr << "usage: sign_manifest --protocol N (--seed-file FILE | --dev-seed) [--blobs DIR] [--out FILE] FOLDER\n"
                 "       sign_manifest --public-key (--seed-file FILE | --dev-seed)\n";
    return 2;
}

int fail(const std::string& message) {
    std::cerr << "sign_manifest: " << message << "\n";
    return 1;
}

// Admits digits only, because stoull would otherwise accept leading spaces and signs. Ten
// characters is the length of 4294967295, and the cap keeps stoull from throwing on overflow.
// 4294967296 passes the length test and is refused by the range test.
std::optional<std::uint32_t> parse_protocol(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    unsigned long long v = std::stoull(text);
    if (v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::uint32_t> protocol;
    std::optional<fs::path> seed_file, blobs, out, folder;
    bool dev_seed = false, public_key = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Advances the loop's own index, so the value is not read again as an option. It takes
        // whatever comes next, even text starting with two dashes.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--protocol") {
            auto v = value();
            // The test is on the optional and not on the number, so protocol 0 is accepted.
            if (!v || !(protocol = parse_protocol(*v))) return fail("--protocol takes an unsigned 32-bit number");
        } else if (arg == "--seed-file" || arg == "--blobs" || arg == "--out") {
            auto v = value();
            if (!v) return usage();
            (arg == "--seed-file" ? seed_file : arg == "--blobs" ? blobs : out) = fs::path(*v);
        } else if (arg == "--dev-seed") {
            dev_seed = true;
        } else if (arg == "--public-key") {
            public_key = true;
        } else if (!arg.starts_with("--") && !folder) {
            folder = fs::path(arg);
        } else {
            return usage();
        }
    }
    // True when both seed sources are given or neither is, so exactly one gets past this point.
    if (dev_seed == seed_file.has_value()) return usage();

    // Stays in use only with --dev-seed; otherwise the block below replaces it or exits.
    manifest_signing::Seed seed = patchkit::manifest::development_seed();
    if (seed_file) {
        std::ifstream in(*seed_file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Catches a file that did not open. An empty file passes, since inserting nothing marks
        // text as failed and not in, and is then refused by seed_from_hex.
        if (!in) return fail(seed_file->string() + ": cannot read the seed file");
        auto parsed = manifest_signing::seed_from_hex(text.str());
        if (!parsed) return fail(seed_file->string() + ": " + parsed.error());
        seed = *parsed;
    }

    if (public_key) {
        // Options that have no effect in this mode are refused rather than ignored.
        if (folder || protocol || blobs || out) return usage();
        std::cout << patchkit::digest::to_hex(patchkit::ed25519::public_key_from_seed(seed).bytes) << "\n";
        return 0;
    }
    if (!folder || !protocol) return usage();

    auto manifest = manifest_signing::manifest_of_folder(*folder, *protocol);
    if (!manifest) return fail(manifest.error());
    // The newline lies outside the signed text, so it does not affect the signature.
    std::string document = manifest_signing::signed_manifest_json(manifest_signing::sign_manifest(*manifest, seed)) + "\n";

    if (blobs) {
        std::error_code ec;
        fs::create_directories(*blobs, ec);
        if (ec) return fail(blobs->string() + ": " + ec.message());
        for (const auto& entry : manifest->files) {
            // Blobs are named by digest, so two files with equal contents share one blob.
            // Overwriting lets the second copy, or a repeated run, succeed.
            fs::copy_file(*folder / fs::path(entry.path), *blobs / entry.sha256, fs::copy_options::overwrite_existing, ec);
            if (ec) return fail(entry.path + ": " + ec.message());
        }
    }

    // Comes after the blobs, so a failed copy exits before a manifest naming that blob is put out.
    if (out) {
        std::ofstream file(*out, std::ios::binary | std::ios::trunc);
        file << document;
        // Closing first forces out buffered bytes, so the test below also sees a late write error.
        file.close();
        if (!file) return fail(out->string() + ": cannot write the signed manifest");
    } else {
        std::cout << document;
    }
    // Goes to stderr so that stdout carries nothing but the JSON document when --out is absent.
    std::cerr << "sign_manifest: signed " << manifest->files.size() << " files for protocol " << *protocol << " with key "
              << patchkit::digest::to_hex(patchkit::ed25519::public_key_from_seed(seed).bytes) << "\n";
    return 0;
}
