// The window as an entity: one with `Window` and `PrimaryWindow` per app. Game code writes
// `mode`, `title`, `vsync` and `scale_factor_override`; the window back end applies changes
// and writes back the physical size and the system's scale factor every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/app.hpp"
#include "engine/scene/asset.hpp"
#include "engine/scene/image.hpp"
#include "engine/scene/math.hpp"

namespace engine {

enum class WindowMode : std::uint8_t {
    Windowed,
    BorderlessFullscreen,  // the desktop's resolution on the window's current monitor
    Fullscreen,            // exclusive, the monitor's current video mode
};

struct Window {
    std::string title = "Dunmarsh Online";
    WindowMode mode = WindowMode::Windowed;
    float width = 1280;   // logical size asked for; the back end writes the real one back
    float height = 720;
    std::optional<float> scale_factor_override;
    bool vsync = true;
    bool resizable = true;
    // Written by the back end.
    std::uint32_t physical_width = 0;
    std::uint32_t physical_height = 0;
    float system_scale_factor = 1;

    float scale_factor() const { return scale_factor_override.value_or(system_scale_factor); }
    // Physical size divided by the scale factor.
    Vec2 logical_size() const {
        return {static_cast<float>(physical_width) / scale_factor(), static_cast<float>(physical_height) / scale_factor()};
    }
};
struct PrimaryWindow {};

// Screenshots of the primary window. `ScreenshotCaptured` is triggered (for observers) when the
// pixels arrive, a frame or two after the request; when `save_to` is set the back end has
// written the PNG there before the trigger.
struct ScreenshotRequests {
    // Captures the next frame drawn.
    void request(std::string save_to = {}) { pending.push_back(std::move(save_to)); }
    std::vector<std::string> pending;
};
struct ScreenshotCaptured {
    Image image;  // RGBA8 sRGB, opaque
    std::string saved_to;
    std::string save_error;  // why the PNG could not be written, when it could not
};

}  // namespace engine
