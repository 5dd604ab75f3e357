// The SDL2 audio output: a device whose callback pulls the mixer. With SDL_AUDIODRIVER=dummy the
// callback runs on SDL's thread in real time without sound hardware.
#pragma once

#include <memory>
#include <string>

#include "base/result.hpp"
#include "engine/audio/mixer.hpp"

namespace engine::audio {

class Device {
public:
    // Opens the default output device (48 kHz stereo float; SDL converts when the hardware
    // differs) and starts it. Fails with SDL's message when there is no usable audio driver.
    [[nodiscard]] static base::Result<std::unique_ptr<Device>> open(std::shared_ptr<SoundMixer> mixer);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The driver SDL chose ("pulseaudio", "alsa", "dummy", ...).
    const std::string& driver() const { return driver_; }

private:
    Device() = default;
    static void callback(void* self, unsigned char* stream, int len);

    std::shared_ptr<SoundMixer> mixer_;
    std::uint32_t id_ = 0;
    std::string driver_;
};

}  // namespace engine::audio
