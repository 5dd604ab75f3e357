// The asset server: path resolution, the embedded-file registry and the image loading worker.
#include "engine/scene/asset_server.hpp"

#include <fstream>
#include <iterator>

#include "engine/log.hpp"
#include "engine/scene/mesh.hpp"
#include "engine/scene/sprite.hpp"
#include "window/image.hpp"

namespace engine {

namespace {

// Reads asset files and decodes PNG images on one worker thread. load_image reserves a handle,
// notes its path and state, and queues a job; work() reads and decodes it and puts the result in
// done_; apply_finished later moves it into Assets<Image>. mutex_ guards the queues, busy_ and
// stop_. The path, state and logging maps have no lock, so the methods that use them belong on one
// thread, and set_root must come before the first load because the worker reads root_ unlocked.
constexpr std::string_view kEmbedded = "embedded://";
constexpr std::size_t kImageMemoryLimit = std::size_t{256} << 20;
constexpr std::string_view kLogTarget = "engine::assets";

// Built on first use, so embed_asset also works from static initialisers, whatever their order.
// Callers hold embedded_mutex. std::less<> lets read() look up a string_view without making a
// string.
std::map<std::string, std::span<const std::uint8_t>, std::less<>>& embedded_files() {
    static std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
    return files;
}
std::mutex& embedded_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

const char* load_state_name(LoadState s) {
    switch (s) {
        case LoadState::NotLoaded: return "not loaded";
        case LoadState::Loading: return "loading";
        case LoadState::Loaded: return "loaded";
        case LoadState::Failed: return "failed";
    }
    return "?";
}

void embed_asset(std::string path, std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(embedded_mutex());
    embedded_files()[std::move(path)] = bytes;
}

// The thread starts at once, so worker_ must remain the last member: the mutex, conditions and
// queues it uses are then already constructed.
AssetServer::AssetServer() : worker_([this] { work(); }) {}

AssetServer::~AssetServer() {
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep. A job in progress is finished before join returns; queued
        // ones are dropped.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

base::Result<std::vector<std::uint8_t>> AssetServer::read(std::string_view path) const {
    if (path.starts_with(kEmbedded)) {
        std::lock_guard lock(embedded_mutex());
        auto it = embedded_files().find(path.substr(kEmbedded.size()));
        if (it == embedded_files().end()) return base::error(std::string(path) + ": no such embedded file");
        return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
    }
    // Asset paths are relative and stay inside the folder: data files name them.
    std::filesystem::path rel = std::filesystem::path(path).lexically_normal();
    // Normalising moves any surviving ".." to the front, so testing the first part is enough:
    // "a/../b.png" becomes "b.png" and passes, while "a/../../b.png" becomes "../b.png" and is
    // refused. The root name test covers Windows paths such as "C:x", which are not absolute.
    if (path.empty() || rel.is_absolute() || rel.has_root_name() || (!rel.empty() && *rel.begin() == ".."))
        return base::error(std::string(path) + ": not a path inside the assets folder");
    std::filesystem::path full = root_ / rel;
    std::ifstream in(full, std::ios::binary);
    if (!in) return base::error(full.string() + ": cannot be opened");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return base::error(full.string() + ": cannot be read");
    return bytes;
}

Handle<Image> AssetServer::load_image(Assets<Image>& images, std::string_view path, std::optional<ImageSampler> sampler,
                                      bool keep_cpu) {
    if (auto it = by_path_.find(path); it != by_path_.end()) {
        auto rec = records_.find(it->second);
        // A failed load is tried again (the file may have been put right); so is a removed image.
        bool again = rec != records_.end() && (rec->second.second == LoadState::Failed ||
                                                (rec->second.second == LoadState::Loaded && !images.contains(it->second)));
        // For a path already known, the first request's sampler and keep_cpu stay in force; the
        // new arguments are not looked at.
        if (!again) return it->second;
    }
    Handle<Image> h = images.reserve();
    by_path_[std::string(path)] = h;
    records_[h] = {std::string(path), LoadState::Loading};
    {
        // busy_ rises together with the push, so wait_idle cannot see a queued job while the count
        // is 0.
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{h, std::string(path), sampler, keep_cpu});
        ++busy_;
    }
    wake_.notify_one();
    return h;
}

void AssetServer::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
            // Tested before taking a job, so shutdown does not wait for the rest of the queue.
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.erase(jobs_.begin());
        }
        base::Result<Image> out = base::error("");
        // Reading and decoding run without the lock, so load_image and apply_finished are not held
        // up by a slow file.
        auto bytes = read(job.path);
        if (!bytes) {
            out = base::error(bytes.error());
        } else {
            auto decoded = window::image::decode_png(std::as_bytes(std::span(*bytes)), kImageMemoryLimit);
            if (!decoded) {
                out = base::error(decoded.error());
            } else {
                Image im;
                im.width = static_cast<std::uint32_t>(decoded->width);
                im.height = static_cast<std::uint32_t>(decoded->height);
                im.data = std::move(decoded->rgba);
                im.sampler = job.sampler;
                im.keep_cpu = job.keep_cpu;
                out = std::move(im);
            }
        }
        {
            // The result is stored in the same locked step that lowers busy_, so once wait_idle
            // returns, apply_finished finds it.
            std::lock_guard lock(mutex_);
            done_.push_back(Done{job.handle, std::move(out)});
            --busy_;
        }
        idle_.notify_all();
    }
}

void AssetServer::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return busy_ == 0; });
}

void AssetServer::apply_finished(Assets<Image>& images) {
    std::vector<Done> done;
    {
        std::lock_guard lock(mutex_);
        // Taking the whole list in one swap keeps the lock short; the images are then stored
        // without blocking the worker.
        done.swap(done_);
    }
    for (Done& d : done) {
        auto rec = records_.find(d.handle);
        if (rec == records_.end()) continue;
        if (d.image) {
            // If the image was removed while loading, set() finds a stale handle and discards the
            // value. The record still becomes Loaded, and with no image behind it the next
            // load_image of that path starts again.
            images.set(d.handle, std::move(*d.image));
            rec->second.second = LoadState::Loaded;
            // Forgetting the path lets a later failure of the same file be logged again.
            failures_logged_.erase(rec->second.first);
        } else {
            rec->second.second = LoadState::Failed;
            // Every sprite that asks again tries again; the log names the file the first time.
            if (failures_logged_.insert(rec->second.first).second)
                log::write(log::Level::Error, kLogTarget, log::format("cannot load {}: {}", rec->second.first, d.image.error()));
        }
    }
}

LoadState AssetServer::load_state(Handle<Image> h) const {
    auto it = records_.find(h);
    return it == records_.end() ? LoadState::NotLoaded : it->second.second;
}

// An empty list counts as Loaded. A handle the server never issued is NotLoaded, which keeps the
// group at Loading.
LoadState AssetServer::load_state(std::span<const Handle<Image>> handles) const {
    bool loading = false;
    for (Handle<Image> h : handles) {
        LoadState s = load_state(h);
        if (s == LoadState::Failed) return LoadState::Failed;
        if (s != LoadState::Loaded) loading = true;
    }
    return loading ? LoadState::Loading : LoadState::Loaded;
}

std::string AssetServer::path(Handle<Image> h) const {
    auto it = records_.find(h);
    return it == records_.end() ? std::string() : it->second.first;
}

void AssetPlugin::build(App& app) const {
    World& w = app.world();
    w.init_resource<AssetServer>().set_root(root);
    auto& images = w.init_resource<Assets<Image>>();
    // The handle add() returns is dropped, so this relies on kWhiteImage naming the slot it fills:
    // index 0, generation 0 in an empty store. Images must therefore not be added before this
    // runs.
    if (!images.contains(kWhiteImage)) images.add(Image::solid(1, 1, Srgba::WHITE));
    w.init_resource<Assets<Mesh>>();
    w.init_resource<Assets<Material>>();
    w.init_resource<Assets<TextureAtlasLayout>>();
    w.insert_resource(ImageSettings{default_sampler});
    app.add_systems(Schedule::PreUpdate,
                    systems([](ResMut<AssetServer> server, ResMut<Assets<Image>> imgs) { server->apply_finished(*imgs); })
                        .in_set(AssetSystems::Apply)
                        .named("apply_loaded_assets"));
}

}  // namespace engine
