// Placeholder sounds made from tones and noise, chosen by the kind of sound a key names, so a
// listener can tell them apart: interface blips, footsteps, swings and hits, monster calls,
// music loops and ambiences.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tools::synth {

inline constexpr std::uint32_t kRate = 22050;

// How many recorded variants the key gets.
int variant_count(std::string_view key);
// Variant `variant` of the key's sound: mono samples at kRate within -1..1.
std::vector<float> make_sound(std::string_view key, int variant);

}  // namespace tools::synth
