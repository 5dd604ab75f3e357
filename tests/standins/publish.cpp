/*
 * Lays out release files on disk and runs an external signing tool over them to produce a patch
 * folder. write_release comes first, as sign reads the directory it filled; the tool's standard
 * error is kept in sign.log beside the output.
 */
#include "publish.hpp"

#include <fstream>

#include "process.hpp"

namespace standins::publish {
namespace fs = std::filesystem;

fs::path signing_tool() { return DM_SIGN_MANIFEST; }

base::Status write_release(const fs::path& release_dir, const std::map<std::string, std::string>& files) {
    for (const auto& [path, bytes] : files) {
        const fs::path p = release_dir / path;
        std::error_code ec;
        // The error is not looked at here: without the directory the stream fails to open, and the
        // check below reports the path.
        fs::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return base::error("cannot write " + p.string());
    }
    return {};
}

base::Status sign(const fs::path& release_dir, const fs::path& patch_dir, std::uint32_t protocol) {
    std::error_code ec;
    // Needed before the run, because the child's sign.log is opened in this directory.
    fs::create_directories(patch_dir, ec);
    auto rc = process::run({signing_tool().string(), "--protocol", std::to_string(protocol), "--dev-seed", "--blobs",
                            (patch_dir / "blobs").string(), "--out", (patch_dir / "manifest.signed.json").string(),
                            release_dir.string()},
                           {}, std::chrono::minutes(10), patch_dir / "sign.log");
    // rc is empty when the tool did not start or exceeded ten minutes; an empty optional differs
    // from 0, so those cases are errors too.
    if (rc != 0) return base::error("the signing tool failed; see " + (patch_dir / "sign.log").string());
    return {};
}

}  // namespace standins::publish
