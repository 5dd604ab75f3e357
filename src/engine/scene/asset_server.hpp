// The asset server: files under the assets folder (or compiled into the program under
// "embedded://"), images decoded on a worker thread, and each load's state. A missing or
// corrupt file is logged with its path, once however often it is asked for again; its handle
// stays valid, finds no image and reports Failed, so nothing that holds it breaks (the renderer
// draws a marked box in its place).
//
// `AssetPlugin` inserts the server, Assets<Image>/<Mesh>/<Material> and ImageSettings, and
// hands finished loads to Assets<Image> in PreUpdate (set AssetSystems::Apply), so a load
// becomes visible at the start of a frame, never in the middle of one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"

namespace engine {

enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };
const char* load_state_name(LoadState s);

// Makes a file readable as "embedded://<path>" (release builds compile their shaders and
// pictures in). The bytes must outlive the program: static data.
void embed_asset(std::string path, std::span<const std::uint8_t> bytes);

class AssetServer {
public:
    // Rooted at "assets" in the working folder until set_root.
    AssetServer();
    ~AssetServer();
    // Before any load.
    void set_root(std::filesystem::path root) { root_ = std::move(root); }
    AssetServer(const AssetServer&) = delete;
    AssetServer& operator=(const AssetServer&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Starts loading a PNG picture (a path under the root, or "embedded://..."); the same path
    // gives the same handle while that image is loading or exists. After a failure, or once the
    // image was removed, the path loads again under a new handle. The image arrives in `images` in a later
    // frame; its sampler is the default one unless `sampler` is given.
    Handle<Image> load_image(Assets<Image>& images, std::string_view path, std::optional<ImageSampler> sampler = {},
                             bool keep_cpu = false);
    // The bytes of a file now, on this thread (shader sources, small data files). Fails naming
    // the path: missing, unreadable, or a path that leaves the assets folder.
    base::Result<std::vector<std::uint8_t>> read(std::string_view path) const;

    LoadState load_state(Handle<Image> h) const;
    // Failed when any failed, else Loading when any is loading or unknown, else Loaded.
    LoadState load_state(std::span<const Handle<Image>> handles) const;
    // The path an image was loaded from; empty for images made at run time.
    std::string path(Handle<Image> h) const;

    // Hands finished loads over; run once a frame (AssetPlugin does).
    void apply_finished(Assets<Image>& images);
    // Blocks until every load asked for so far has finished decoding (tests and start-up
    // screens); apply_finished still has to run to make them visible.
    void wait_idle();

private:
    struct Job {
        Handle<Image> handle;
        std::string path;
        std::optional<ImageSampler> sampler;
        bool keep_cpu;
    };
    struct Done {
        Handle<Image> handle;
        base::Result<Image> image;
    };
    void work();

    std::filesystem::path root_ = "assets";
    std::map<std::string, Handle<Image>, std::less<>> by_path_;
    std::map<Handle<Image>, std::pair<std::string, LoadState>> records_;
    std::set<std::string, std::less<>> failures_logged_;  // until the path loads

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Job> jobs_;
    std::vector<Done> done_;
    std::size_t busy_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

enum class AssetSystems : std::uint8_t { Apply };

struct AssetPlugin {
    std::filesystem::path root = "assets";
    ImageSampler default_sampler = ImageSampler::nearest();
    void build(App& app) const;
};

}  // namespace engine
