// The SDL audio device; the audio subsystem is initialised here and quit when the device goes.
#include "engine/audio/device.hpp"

#include <SDL.h>

#include <span>

namespace engine::audio {

base::Result<std::unique_ptr<Device>> Device::open(std::shared_ptr<SoundMixer> mixer) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return base::error(std::string("no audio: ") + SDL_GetError());
    std::unique_ptr<Device> device(new Device());
    device->mixer_ = std::move(mixer);
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(device->mixer_->sample_rate());
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 21 ms at 48 kHz
    want.callback = &Device::callback;
    want.userdata = device.get();
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts our format to whatever the hardware takes.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        std::string message = std::string("cannot open the audio device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return base::error(std::move(message));
    }
    device->id_ = id;
    const char* driver = SDL_GetCurrentAudioDriver();
    device->driver_ = driver ? driver : "";
    SDL_PauseAudioDevice(id, 0);
    return device;
}

Device::~Device() {
    if (id_ == 0) return;
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Device::callback(void* self, unsigned char* stream, int len) {
    auto* device = static_cast<Device*>(self);
    std::span<float> out(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / sizeof(float));
    device->mixer_->render(out);
}

}  // namespace engine::audio
