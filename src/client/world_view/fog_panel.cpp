/*
 * Draws a window of sliders from constant tables that pair a field's name with a member pointer
 * and a range. On a frame with the window open, the draw system copies the settings and the
 * quality, lets the body edit the copies and stores a copy back only if it came out different. The
 * key system and the window's own close control meet in one open flag. The tables drive both the
 * clamping and the sliders, so a new number needs a row in a section's table and no code in the
 * body.
 */
#include "client/world_view/fog_panel.hpp"

#include <algorithm>

#include <imgui.h>

#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "engine/scene/input.hpp"
#include "shared/env.hpp"

namespace client::fog_panel {

namespace {

using fog::FogSettings;

// The row without a member pointer stands for the colour, and its range stays unused. The two
// height ranges overlap, so the lower limit can be set above the upper one; composite_fog then
// passes on an upper limit 0.1 above the lower.
constexpr SliderRow kLook[] = {{"amount", &FogSettings::amount, 0, 3},
                               {"color", nullptr},
                               {"exposure", &FogSettings::exposure, 0.5f, 1.5f},
                               {"height_min", &FogSettings::height_min, 0, 80},
                               {"height_max", &FogSettings::height_max, 1, 160}};
constexpr SliderRow kWind[] = {{"wind_coupling", &FogSettings::wind_coupling, 0, 5},
                               {"local_warp", &FogSettings::local_warp, 0, 3}};
constexpr SliderRow kDensity[] = {{"injection", &FogSettings::injection, 0, 3},
                                  {"max_density", &FogSettings::max_density, 0.1f, 2},
                                  {"density_power", &FogSettings::density_power, 0.3f, 3},
                                  {"dissipation", &FogSettings::dissipation, 0, 1},
                                  {"obstacle_damping", &FogSettings::obstacle_damping, 0, 20},
                                  {"water_fog", &FogSettings::water_fog, 0, 2}};
constexpr SliderRow kNoise[] = {{"noise_scale", &FogSettings::noise_scale, 20, 1000},
                                {"warp_q", &FogSettings::warp_q, 0, 4},
                                {"warp_r", &FogSettings::warp_r, 0, 6},
                                {"detail", &FogSettings::detail, 0, 1},
                                {"patch_scale", &FogSettings::patch_scale, 50, 2000}};
constexpr SliderRow kGrid[] = {{"cell", &FogSettings::cell, 4, 32}, {"volume", &FogSettings::volume, 1, 2}};
constexpr SliderRow kLight[] = {{"scattering", &FogSettings::scattering, 0, 3},
                                {"absorption", &FogSettings::absorption, 0, 1},
                                {"bleed_radius", &FogSettings::bleed_radius, 0, 200}};
constexpr SliderRow kKinetics[] = {{"stir_radius", &FogSettings::stir_radius, 0, 80},
                                   {"stir_decay", &FogSettings::stir_decay, 0.1f, 10}};
constexpr SliderRow kTime[] = {{"night", &FogSettings::night, 0, 2},
                               {"dawn", &FogSettings::dawn, 0, 2},
                               {"day", &FogSettings::day, 0, 2},
                               {"dusk", &FogSettings::dusk, 0, 2}};

constexpr Section kSections[] = {{"Look", true, kLook},         {"Wind", false, kWind},
                                 {"Density", false, kDensity},  {"Noise", false, kNoise},
                                 {"Grid", false, kGrid},        {"Light", false, kLight},
                                 {"Kinetics", false, kKinetics}, {"Time of day", false, kTime}};

}  // namespace

std::span<const Section> sections() { return kSections; }

void save_clicked(PanelOpen& panel, const fog::FogSettings& settings, const std::string& path) {
    auto st = fog::save_settings(settings, path);
    panel.status = st ? "saved " + path : "cannot save: " + st.error();
}

void defaults_clicked(fog::FogSettings& settings) { settings = fog::FogSettings{}; }

// An amount of 5, with a range of 0 to 3, becomes 3. The body runs this before drawing a section's
// sliders, so merely opening a section can change the settings.
void hold_in_range(const Section& section, fog::FogSettings& settings) {
    for (const SliderRow& row : section.rows)
        if (row.number) settings.*row.number = std::clamp(settings.*row.number, row.min, row.max);
}

bool differs(const fog::FogSettings& copy, const fog::FogSettings& live) { return !(copy == live); }

namespace {

// Enough decimals to tell the steps of a range apart.
int decimals_for(const SliderRow& row) {
    // exposure spans 1 and gets 3 decimals, amount spans 3 and gets 2, height_min spans 80 and
    // gets 1, noise_scale spans 980 and gets none. The limits are inclusive: a span of exactly 20
    // still gets 2.
    const float span = row.max - row.min;
    return span <= 2.0f ? 3 : span <= 20.0f ? 2 : span <= 200.0f ? 1 : 0;
}

// A section's header starts open or closed as the table says, then remembers the player's
// choice (the widget's own default is open).
bool section_header(const Section& s) {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // The title is a string_view, so both ends are passed instead of relying on a terminator. The
    // id has to match the one the header widget derives from the title, and the storage belongs to
    // the current window, so this must run where the header is drawn.
    const ImGuiID id = ImGui::GetID(s.title.data(), s.title.data() + s.title.size());
    // -1 means nothing is stored for this header yet; from then on the stored 0 or 1 is left
    // alone.
    if (storage->GetInt(id, -1) == -1) storage->SetInt(id, s.open_at_first ? 1 : 0);
    return engine::imgui::collapsing_header(s.title);
}

}  // namespace

void body(fog::FogQuality& quality, fog::FogSettings& settings, PanelOpen& panel) {
    namespace gui = engine::imgui;
    for (std::size_t i = 0; i < kQualityRow.size(); ++i) {
        if (i) ImGui::SameLine();
        if (gui::selectable(kQualityRow[i].label, quality == kQualityRow[i].value)) quality = kQualityRow[i].value;
    }

    gui::begin_scroll_area("fog_sections", 560);
    for (const Section& s : sections()) {
        // A collapsed section is skipped before the clamp, so its numbers may stay outside their
        // ranges until it is opened.
        if (!section_header(s)) continue;
        hold_in_range(s, settings);
        for (const SliderRow& row : s.rows) {
            if (!row.number) {
                float rgb[3] = {settings.color.r, settings.color.g, settings.color.b};
                if (gui::colour_button("color", rgb)) settings.color = {rgb[0], rgb[1], rgb[2]};
                ImGui::SameLine();
                gui::label("color");
                continue;
            }
            gui::range_slider(row.field, settings.*row.number, row.min, row.max, decimals_for(row));
        }
    }
    gui::end_scroll_area();

    gui::separator();
    // Saves the copy as the sliders above left it, including edits from this frame that draw has
    // not stored yet.
    if (gui::button("Save to fog.ron")) save_clicked(panel, settings, fog::fog_file_path());
    ImGui::SameLine();
    // Resets the copy only: the quality stays as chosen, and the file keeps its old numbers until
    // the next save.
    if (gui::button("Defaults")) defaults_clicked(settings);
    // Read after the buttons, so a save shows its outcome in the same frame.
    if (!panel.status.empty()) gui::label_weak(panel.status);
}

namespace {

void toggle(engine::Res<engine::ButtonInput<engine::KeyCode>> keys, engine::ResMut<PanelOpen> panel) {
    if (keys->just_pressed(engine::KeyCode::F9)) panel->open = !panel.read().open;
}

void draw(engine::ResMut<PanelOpen> panel, engine::ResMut<fog::FogSettings> settings,
          engine::ResMut<fog::FogQuality> quality) {
    if (!panel.read().open) return;
    fog::FogSettings working = settings.read();
    fog::FogQuality chosen = quality.read();
    bool open = true;
    engine::imgui::WindowOptions options;
    options.open = &open;
    ImGui::SetNextWindowPos(ImVec2(16, 16), ImGuiCond_FirstUseEver);
    // A height of 0 makes the window fit its content.
    ImGui::SetNextWindowSize(ImVec2(300, 0), ImGuiCond_FirstUseEver);
    // Status is written in place (by Save); the settings and quality only through the copies.
    PanelOpen& p = *panel;
    // The body is skipped when the window shows no content, but end_window must follow in either
    // case, as Dear ImGui pairs its Begin and End.
    if (engine::imgui::begin_window(kTitle, "fog_panel", options)) body(chosen, working, p);
    engine::imgui::end_window();
    p.open = open;
    if (differs(working, settings.read())) *settings = working;
    if (chosen != quality.read()) *quality = chosen;
}

}  // namespace

void FogPanelPlugin::build(engine::App& app) const {
    if (!shared::dev_env_var_os("TOVEL_DEV")) return;
    app.init_resource<PanelOpen>();
    // F9 counts only while the game holds the keyboard, not while a widget is taking the keys.
    app.add_systems(engine::Schedule::Update, engine::systems(toggle).run_if(engine::game_has_keyboard));
    app.add_systems(engine::Schedule::Gui, engine::systems(draw).run_if(engine::imgui::gui_context_exists));
}

}  // namespace client::fog_panel
