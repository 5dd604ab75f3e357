// Audio clips: Ogg Vorbis decoded once into memory, and the loader that hands out one shared
// clip per file path, decoding on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace engine::audio {

// Decoded sound: interleaved 32-bit float samples, one or two channels.
struct Clip {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;  // 1 or 2
    std::vector<float> samples;  // frames x channels

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Decodes a whole Ogg Vorbis file. Streams with more than two channels keep their first two.
// Fails with a text naming the cause (not Ogg Vorbis, a damaged stream, an empty one).
[[nodiscard]] base::Result<Clip> decode_ogg(std::span<const std::uint8_t> bytes);

enum class LoadState : std::uint8_t { Loading, Loaded, Failed };

namespace detail {
struct ClipSlot {
    std::string path;
    std::atomic<LoadState> state{LoadState::Loading};
    std::shared_ptr<const Clip> clip;  // set before state becomes Loaded
};
}  // namespace detail

// A clip by path. Cheap to copy; copies of one load compare equal.
class ClipHandle {
public:
    ClipHandle() = default;
    explicit ClipHandle(std::shared_ptr<detail::ClipSlot> slot) : slot_(std::move(slot)) {}

    explicit operator bool() const { return slot_ != nullptr; }
    LoadState state() const { return slot_ ? slot_->state.load(std::memory_order_acquire) : LoadState::Failed; }
    // The decoded clip once Loaded, else null.
    std::shared_ptr<const Clip> clip() const {
        return state() == LoadState::Loaded ? slot_->clip : nullptr;
    }
    const std::string& path() const;
    bool operator==(const ClipHandle& o) const { return slot_ == o.slot_; }

private:
    std::shared_ptr<detail::ClipSlot> slot_;
};

// Loads clips below one root folder. The first load of a path queues its decoding on the worker
// thread; later loads of the same path return the same handle. A file that cannot be read or
// decoded is logged once with its path and its handle stays Failed.
class AudioAssets {
public:
    explicit AudioAssets(std::string root);
    ~AudioAssets();
    AudioAssets(AudioAssets&&) noexcept;
    AudioAssets& operator=(AudioAssets&&) noexcept;

    const std::string& root() const;
    // path: relative to the root, '/' separators.
    ClipHandle load(std::string_view path);
    // Blocks until every queued clip is decoded (tests, start-up screens).
    void wait_idle();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::audio
