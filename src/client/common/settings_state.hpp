// What the settings keep that the HUD's modules read and write: the hidden flags of the health
// display and the minimap, and the marker of the HUD's settings button, which the bag's button
// row lines up beside. The settings' record, file and window are in shell/settings*.hpp.
#pragma once

namespace client::settings {

// Resource: the HUD's hit-point display and the minimap hidden; written by the settings at
// start, then by the combat display and the minimap.
struct HudHidden {
    bool hide_hp = false;
    bool hide_minimap = false;
    bool operator==(const HudHidden&) const = default;
};

// Marker of the HUD button that opens the settings window.
struct SettingsButton {};

}  // namespace client::settings
