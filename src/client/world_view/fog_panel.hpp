// The developer fog panel "Fog & wind (F9)": the quality choice, the 29 fog numbers in eight
// collapsible sections of sliders, saving to the fog file and the defaults. The body edits
// copies; the panel's system stores a copy back only when it differs.
//
// FogPanelPlugin (only with TOVEL_DEV, never in a release build): F9 in Update, the window in
// the immediate-mode pass.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "client/world_view/fog.hpp"
#include "engine/app.hpp"

namespace client::fog_panel {

// Resource of the panel: the status line (replaced by Save, never cleared) and the open flag.
struct PanelOpen {
    std::string status;
    bool open = false;
};

// A slider's field and its inclusive range; `number` is null for the colour row.
struct SliderRow {
    std::string_view field;
    float fog::FogSettings::*number;
    float min = 0, max = 0;
};
struct Section {
    std::string_view title;
    bool open_at_first = false;
    std::span<const SliderRow> rows;
};

// The eight sections in order, covering every field of the record once, in record order.
std::span<const Section> sections();

// The quality choices as the row shows them: "high", "low", "off".
struct QualityChoice {
    std::string_view label;
    fog::FogQuality value;
};
inline constexpr std::array<QualityChoice, 3> kQualityRow{
    {{"high", fog::FogQuality::High}, {"low", fog::FogQuality::Low}, {"off", fog::FogQuality::Off}}};

// "Save to fog.ron": writes `settings` to `path` and sets the status to "saved {path}" or
// "cannot save: {error}".
void save_clicked(PanelOpen& panel, const fog::FogSettings& settings, const std::string& path);
// "Defaults": every number of the copy back to its default; nothing else changes.
void defaults_clicked(fog::FogSettings& settings);
// Holds each number of a shown section within its slider's range.
void hold_in_range(const Section& section, fog::FogSettings& settings);

// The panel's content, laid out anew each frame inside the panel window: the quality row, the
// sections in a scroll area at most 560 high, a separator, Save and Defaults, and the status
// line when it is not empty. Works on the copies; writes only the status text in place.
void body(fog::FogQuality& quality, fog::FogSettings& settings, PanelOpen& panel);

// Whether the panel's copy must replace the resource: some number differs (a NaN always does).
bool differs(const fog::FogSettings& copy, const fog::FogSettings& live);

// The window title.
inline constexpr std::string_view kTitle = "Fog & wind (F9)";

// Adds PanelOpen, the F9 toggle and the window when TOVEL_DEV is present (any value); else
// nothing.
struct FogPanelPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::fog_panel
