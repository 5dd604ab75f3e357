/*
 * Holds the rules of the settings window as free functions that work on values handed to them,
 * with no entities involved. The stepping functions work out the next value for a pressed button;
 * shown goes the other way and turns the live values into the text or shade of one readout, using
 * the small text and key helpers. decide_toggle turns one frame's input into a single verdict.
 * apply_balance_notice stands apart from the window: it filters a notice's multipliers before the
 * balance takes them.
 */
#include "client/shell/settings_window.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <type_traits>

#include "engine/log.hpp"

namespace client::settings {

float& volume_of(audio::Mixer& mixer, std::uint8_t slot) {
    switch (slot) {
        case 0: return mixer.master;
        case 1: return mixer.music;
        case 2: return mixer.ambience;
        case 3: return mixer.sfx;
        default: return mixer.ui;
    }
}

float volume_of(const audio::Mixer& mixer, std::uint8_t slot) {
    // The cast lets both overloads share one slot table. The reference is only read and the float
    // leaves by value, so the const mixer is not written.
    return volume_of(const_cast<audio::Mixer&>(mixer), slot);
}

float step_volume(float v, bool up) {
    // The 0.001 absorbs rounding error. Going up from 0.69999, floor(7.0009) + 1 is 8, so 0.8;
    // without it floor(6.9999) + 1 is 7 and the press would seem to do nothing.
    float tenths = up ? std::floor(10.0f * v + 0.001f) + 1.0f : std::ceil(10.0f * v - 0.001f) - 1.0f;
    return std::clamp(tenths / 10.0f, 0.0f, 1.0f);
}

std::uint32_t step_zoom(std::uint32_t zoom, std::int32_t step) {
    // The sum is taken in 64 bits so that zoom 0 with step -1 gives -1 and clamps to 1, where
    // unsigned arithmetic would wrap to a huge value and clamp to 8.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(std::int64_t{zoom} + step, 1, 8));
}

fog::FogQuality next_fog(fog::FogQuality q) {
    using fog::FogQuality;
    switch (q) {
        case FogQuality::High: return FogQuality::Low;
        case FogQuality::Low: return FogQuality::Off;
        case FogQuality::Off: return FogQuality::High;
    }
    return FogQuality::High;
}

std::string percent_text(float v) { return std::to_string(std::lround(100.0f * v)) + "%"; }

bool segment_lit(float v, std::uint8_t index) { return 10.0f * v >= static_cast<float>(index) + 0.5f; }

std::string zoom_text(std::uint32_t zoom) { return "\u00D7" + std::to_string(zoom); }

std::string_view fog_key(fog::FogQuality q) {
    switch (q) {
        case fog::FogQuality::Low: return "settings.fog.low";
        case fog::FogQuality::High: return "settings.fog.high";
        case fog::FogQuality::Off: break;
    }
    return "settings.off";
}

Shown shown(const Readout& readout, const LiveView& live) {
    const auto on_off = [&](bool on) { return std::string(live.lang.get(on ? "settings.on" : "settings.off")); };
    return std::visit(
        [&](const auto& r) -> Shown {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, readout::VolumePercent>) {
                return {percent_text(volume_of(live.mixer, r.slot))};
            } else if constexpr (std::is_same_v<R, readout::VolumeSegment>) {
                // Unlit is decided before mute, so a muted bar keeps its length and only its lit
                // part changes colour.
                if (!segment_lit(volume_of(live.mixer, r.slot), r.index)) return {{}, Shade::Unlit};
                return {{}, live.mixer.muted ? Shade::Note : Shade::Segment};
            } else if constexpr (std::is_same_v<R, readout::Sound>) {
                return {on_off(!live.mixer.muted)};
            } else if constexpr (std::is_same_v<R, readout::Fullscreen>) {
                return {on_off(live.fullscreen)};
            } else if constexpr (std::is_same_v<R, readout::Zoom>) {
                return {zoom_text(live.zoom)};
            } else if constexpr (std::is_same_v<R, readout::Fog>) {
                return {std::string(live.lang.get(fog_key(live.fog)))};
            } else {
                // The last branch takes whatever is left, now only Language. A new readout needs
                // its own branch above, or it lands here.
                return {{}, r.code == live.language ? Shade::Heading : Shade::Note};
            }
        },
        readout.what);
}

Toggle decide_toggle(const ToggleInput& in) {
    // O held back by the keyboard falls through to the next line, so the HUD button still works. O
    // and the button in one frame give one toggle, not two.
    if (in.o_pressed && !in.interface_has_keyboard) return Toggle::Toggle;
    if (in.hud_button_pressed) return Toggle::Toggle;
    if (in.open && ((in.escape_pressed && !in.interface_has_keyboard) || in.close_button_pressed)) return Toggle::Close;
    return Toggle::Nothing;
}

void apply_balance_notice(shared::balance::Balance& balance, const shared::balance::BalanceNotice& notice) {
    using shared::balance::Multipliers;
    Multipliers m = notice.multipliers;
    if (notice.difficulty == shared::balance::Difficulty::Custom) {
        // The null pointers are never dereferenced; their type alone selects the Multipliers
        // description.
        const auto& fields = ron_record(static_cast<const Multipliers*>(nullptr)).fields;
        std::size_t i = 0;
        std::apply(
            [&](auto... member) {
                auto check = [&](auto mp) {
                    float& v = m.*mp;
                    if (!std::isfinite(v) || v < 0.0f) {
                        engine::log::warn("client::settings", "balance notice: refused the {} multiplier {}; keeping {}",
                                          fields[i].name, v, balance.custom.*mp);
                        v = balance.custom.*mp;
                    }
                    // The comma fold runs the checks left to right, so i keeps step with the
                    // member being checked and the warning names the right field.
                    ++i;
                };
                (check(member), ...);
            },
            wire_fields(static_cast<const Multipliers*>(nullptr)));
    }
    balance.set_difficulty(notice.difficulty, m);
}

}  // namespace client::settings
