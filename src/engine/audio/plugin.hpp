// Audio entities. Spawn an entity with an AudioPlayer (the clip) and PlaybackSettings; once the
// clip is decoded the plugin starts a voice and inserts an AudioSink, through which the voice's
// volume and pause state are steered afterwards. Despawning the entity ends its voice; a
// one-shot with PlaybackMode::Despawn despawns its entity when it ends.
//
//   commands.spawn(AudioPlayer{assets.load("audio/ui/click/a.ogg")},
//                  PlaybackSettings{.mode = PlaybackMode::Despawn, .volume = 0.5f});
#pragma once

#include <memory>
#include <string>

#include "engine/app.hpp"
#include "engine/audio/clip.hpp"
#include "engine/audio/device.hpp"
#include "engine/audio/mixer.hpp"

namespace engine::audio {

enum class PlaybackMode : std::uint8_t {
    Once,     // play to the end, keep the entity
    Loop,     // repeat forever
    Despawn,  // play to the end, then despawn the entity
};

struct PlaybackSettings {
    PlaybackMode mode = PlaybackMode::Once;
    float volume = 1.0f;  // linear
    float speed = 1.0f;
    bool paused = false;
    bool muted = false;  // starts at volume 0, whatever `volume` says
};

struct AudioPlayer {
    ClipHandle clip;
};

// The playing voice of an audio entity. Reads are cached, writes go to the mixer at once.
class AudioSink {
public:
    AudioSink(std::shared_ptr<SoundMixer> mixer, VoiceId voice, float volume, bool paused)
        : mixer_(std::move(mixer)), voice_(voice), volume_(volume), paused_(paused) {}

    float volume() const { return volume_; }
    void set_volume(float volume);
    bool is_paused() const { return paused_; }
    void pause();
    void play();
    // True when nothing plays any more: a one-shot that ended, or a clip that failed to load.
    bool empty() const;
    VoiceId voice() const { return voice_; }

private:
    friend void end_voice(const AudioSink& sink);
    std::shared_ptr<SoundMixer> mixer_;
    VoiceId voice_;
    float volume_;
    bool paused_;
};

// Resource: the mixer and, when one could be opened, the device that plays it.
struct AudioOutput {
    std::shared_ptr<SoundMixer> mixer;
    std::unique_ptr<Device> device;
};

// Adds AudioAssets (rooted at `assets_root`) and AudioOutput, the PostUpdate systems that start
// voices and despawn finished one-shots, and the observer that ends the voice of a despawned
// entity. Without `open_device`, or when no device opens (logged), the mixer runs unattached
// and tests pull its output with AudioOutput::mixer->render.
struct AudioPlugin {
    std::string assets_root;
    bool open_device = true;
    void build(App& app) const;
};

}  // namespace engine::audio
