// Outside bytes as a picture file: the asset server must report a failure or an image whose
// pixels match its size, never crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/scene/asset_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static engine::AssetServer server;
    static engine::Assets<engine::Image> images;
    static std::vector<std::uint8_t> bytes;
    engine::log::set_level(engine::log::Level::Off);
    bytes.assign(data, data + size);  // the registry keeps a view: the bytes must stay put
    engine::embed_asset("fuzz/input.png", bytes);
    engine::Handle<engine::Image> h = server.load_image(images, "embedded://fuzz/input.png");
    server.wait_idle();
    server.apply_finished(images);
    if (const engine::Image* im = images.get(h)) {
        if (im->data.size() != static_cast<std::size_t>(im->width) * im->height * 4) std::abort();
        images.remove(h);  // the next input loads afresh
    } else if (server.load_state(h) != engine::LoadState::Failed) {
        std::abort();
    }
    return 0;
}
