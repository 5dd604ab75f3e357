// Clips for the audio tests: made in memory, or written as Ogg files into a temporary folder.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/clip.hpp"
#include "tools/sounds/ogg_writer.hpp"

namespace audio_fixtures {

namespace fs = std::filesystem;

// A mono clip at the mixer's rate whose frame i holds f(i).
template <class F>
std::shared_ptr<const engine::audio::Clip> mono(std::size_t frames, F f, std::uint32_t rate = 48000) {
    auto c = std::make_shared<engine::audio::Clip>();
    c->sample_rate = rate;
    c->channels = 1;
    for (std::size_t i = 0; i < frames; ++i) c->samples.push_back(static_cast<float>(f(i)));
    return c;
}

inline std::vector<float> sine(float hz, float secs, std::uint32_t rate, float amp = 0.5f) {
    std::vector<float> s(static_cast<std::size_t>(secs * static_cast<float>(rate)));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = amp * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(i) / static_cast<float>(rate));
    return s;
}

// A temporary folder, removed with its contents at the end.
class Folder {
public:
    Folder() {
        static int serial = 0;
        dir_ = fs::temp_directory_path() / ("dm_audio_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& dir() const { return dir_; }
    void write(const std::string& rel, const std::vector<std::uint8_t>& bytes) const {
        fs::create_directories((dir_ / rel).parent_path());
        std::ofstream(dir_ / rel, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // An Ogg file of a short tone.
    void write_tone(const std::string& rel, float hz = 440.0f, float secs = 0.1f) const {
        write(rel, tools::ogg::encode(sine(hz, secs, 22050), 22050));
    }

private:
    fs::path dir_;
};

}  // namespace audio_fixtures
