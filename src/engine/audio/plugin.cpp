// The audio entities' systems: start voices for decoded clips, despawn ended one-shots, and end
// voices whose sink goes. They run in PostUpdate, after the game's Update systems asked for sound.
#include "engine/audio/plugin.hpp"

namespace engine::audio {

namespace {

constexpr std::string_view kTarget = "engine::audio";

// Inserting the sink takes an entity out of this query, so each player starts once. Clips still
// loading are passed over and looked at again on the next run.
void start_voices(Query<Entity, const AudioPlayer, const PlaybackSettings, Without<AudioSink>> pending,
                  Res<AudioOutput> output, Commands commands) {
    for (auto [e, player, settings] : pending) {
        LoadState state = player.clip.state();
        if (state == LoadState::Loading) continue;
        VoiceId voice;
        // Muting only sets the starting volume; a later AudioSink::set_volume makes the voice
        // audible.
        float volume = settings.muted ? 0.0f : sane_volume(settings.volume);
        if (state == LoadState::Loaded) {
            voice = output->mixer->play(player.clip.clip(), VoiceParams{.volume = volume,
                                                                       .speed = settings.speed,
                                                                       .looping = settings.mode == PlaybackMode::Loop,
                                                                       .paused = settings.paused});
        }
        // A clip that failed to load gets an empty sink, so the entity is settled all the same.
        if (state == LoadState::Failed && settings.mode == PlaybackMode::Despawn) {
            commands.entity(e).despawn();
            continue;
        }
        // For a failed clip `voice` is still the default id, which the mixer reports as finished,
        // so the sink's empty() is true from the start.
        commands.entity(e).insert(AudioSink(output->mixer, voice, volume, settings.paused));
    }
}

// Despawning also removes the sink, and the observer added in build then frees the mixer slot.
void despawn_finished(Query<Entity, const AudioSink, const PlaybackSettings> sinks, Commands commands) {
    for (auto [e, sink, settings] : sinks) {
        if (settings.mode == PlaybackMode::Despawn && sink.empty()) commands.entity(e).despawn();
    }
}

}  // namespace

// Stopping a default or stale id does nothing, so sinks of failed clips need no special case.
void end_voice(const AudioSink& sink) {
    if (sink.mixer_) sink.mixer_->stop(sink.voice_);
}

void AudioSink::set_volume(float volume) {
    // The cached value is cleaned the same way as the mixer's, so volume() reports what is really
    // applied.
    volume_ = sane_volume(volume);
    mixer_->set_volume(voice_, volume_);
}

void AudioSink::pause() {
    paused_ = true;
    mixer_->set_paused(voice_, true);
}

void AudioSink::play() {
    paused_ = false;
    mixer_->set_paused(voice_, false);
}

bool AudioSink::empty() const { return mixer_->finished(voice_); }

void AudioPlugin::build(App& app) const {
    auto mixer = std::make_shared<SoundMixer>();
    // The mixer is shared: this resource, the device and every sink hold it, so a sink's calls
    // stay valid even if the resource goes first.
    AudioOutput output{mixer, nullptr};
    if (open_device) {
        auto device = Device::open(mixer);
        if (device) {
            log::info(kTarget, "audio output on the {} driver", (*device)->driver());
            output.device = std::move(*device);
        } else {
            log::warn(kTarget, "{}; playing silently", device.error());
        }
    }
    // The mixer keeps an ended voice in its slot until it is stopped. The observer does that
    // whenever a sink is removed, so ended one-shots do not pile up.
    app.insert_resource(AudioAssets(assets_root))
        .insert_resource(std::move(output))
        .add_systems(Schedule::PostUpdate, systems(start_voices, despawn_finished).chain())
        .add_observer([](Trigger<OnRemove<AudioSink>> t) { end_voice(t.value()); });
}

}  // namespace engine::audio
