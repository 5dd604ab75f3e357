// What the settings keep that the HUD's modules read and write: the hidden flags of the health
// display and the minimap, the marker of the HUD's settings button, which the bag's button row
// lines up beside, and whether the window is open. The settings' record, file and window are in
// shell/settings*.hpp.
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

// Resource: whether the settings window is open, published by the settings every frame. A screen
// over the game (the login screen) steps aside while the window is open over it.
struct SettingsOpen {
    bool open = false;
    bool operator==(const SettingsOpen&) const = default;
};

}  // namespace client::settings
