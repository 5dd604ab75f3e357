// The social module in the harness with a headless toolkit: a local player (so the chat box
// shows), fake panel art, and helpers that type into the chat box and read what went out.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "client/actors/player.hpp"
#include "client/panels/social_ui.hpp"
#include "client/ui_kit/panel_kit.hpp"
#include "engine/imgui/widgets.hpp"
#include "harness/client_app.hpp"
#include "harness/headless_gui.hpp"

namespace social_test {

namespace chat = shared::chat;

inline client::panel_kit::PanelArt fake_art() {
    client::panel_kit::PanelArt art;
    art.panel = {reinterpret_cast<ImTextureID>(1), {64, 64}, {14, 14}};
    art.plate = {reinterpret_cast<ImTextureID>(2), {24, 24}, {6, 6}};
    art.inset = {reinterpret_cast<ImTextureID>(3), {32, 32}, {8, 8}};
    art.bar = {reinterpret_cast<ImTextureID>(4), {24, 9}, {6, 0}};
    art.close = {reinterpret_cast<ImTextureID>(5), {20, 20}, {0, 0}};
    return art;
}

// Everything the social module can send, in one list for comparing.
using Sent = std::variant<chat::ChatSend, chat::PartyCommand, chat::FriendCommand, chat::GuildCommand,
                          shared::pvp::SetPvp, chat::GmCommand>;

class SocialApp {
public:
    harness::ClientApp app;
    harness::HeadlessGui gui{app};

    SocialApp() {
        app.add_plugins(client::social_ui::SocialUiPlugin{});
        app.insert_resource(fake_art());
        app.w().spawn(client::player::LocalPlayer{});
        gui.frame();
    }

    client::social_ui::Chat& chat() { return app.w().resource_mut<client::social_ui::Chat>(); }
    client::social_ui::Social& social() { return app.w().resource_mut<client::social_ui::Social>(); }

    // Enter opens the box, the line is typed once the field has the keyboard, Enter sends it.
    void say(std::string_view line) {
        gui.press_key(engine::KeyCode::Enter);
        if (!line.empty()) gui.type(line);
        gui.press_key(engine::KeyCode::Enter);
    }

    // What went out since the last call, in the order of the senders' queues, type by type.
    std::vector<Sent> take_sent() {
        std::vector<Sent> out;
        for (auto& m : app.take_sent<chat::ChatSend>()) out.emplace_back(m);
        for (auto& m : app.take_sent<chat::PartyCommand>()) out.emplace_back(m);
        for (auto& m : app.take_sent<chat::FriendCommand>()) out.emplace_back(m);
        for (auto& m : app.take_sent<chat::GuildCommand>()) out.emplace_back(m);
        for (auto& m : app.take_sent<shared::pvp::SetPvp>()) out.emplace_back(m);
        for (auto& m : app.take_sent<chat::GmCommand>()) out.emplace_back(m);
        return out;
    }
    std::vector<std::string> log_texts() {
        std::vector<std::string> out;
        for (const auto& e : chat().lines) out.push_back(e.text);
        return out;
    }

    // The buttons of the last frame with that label, in drawing order.
    std::vector<engine::imgui::DrawnButton> buttons(std::string_view label) {
        std::vector<engine::imgui::DrawnButton> out;
        for (const auto& b : engine::imgui::drawn_buttons())
            if (b.label == label) out.push_back(b);
        return out;
    }
    // Clicks the `n`th button with that label (three frames); a failure when there is none.
    void click(std::string_view label, std::size_t n = 0) {
        const auto found = buttons(label);
        if (n >= found.size()) {
            ADD_FAILURE() << "no button \"" << label << "\" number " << n;
            return;
        }
        const auto& b = found[n];
        gui.click({(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2});
    }
    // Clicks into the text field with that id and types `text` into it.
    void fill(std::string_view field, std::string_view text) {
        const auto rect = engine::imgui::field_rect(field);
        if (!rect) {
            ADD_FAILURE() << "no field " << field;
            return;
        }
        gui.click({(rect->min.x + rect->max.x) / 2, (rect->min.y + rect->max.y) / 2});
        gui.type(text);
    }
};

}  // namespace social_test
