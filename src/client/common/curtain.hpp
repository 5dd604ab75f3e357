// The loading curtain's state, which the login screen reads to leave the keyboard to it; the
// curtain's systems and painting are in shell/loading.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace client::loading {

// The two buttons of a curtain that ends play, in their order on the screen.
enum class CurtainButton : std::uint8_t { Login, Quit };

// Resource.
struct Loading {
    std::optional<std::string> text;  // translated; none when the curtain is not wanted
    std::string_view key;             // of the last curtain started
    bool had_player = false;
    float last_x = 0.0f, last_y = 0.0f;
    float alpha = 0.0f;
    float hold_until = 0.0f;
    float give_up_at = 0.0f;
    bool final = false;  // no dots: play cannot go on; the buttons to the login screen and to quit
    bool rejoining = false;  // the link is being made again: the world under the curtain is stale
    CurtainButton chosen = CurtainButton::Login;  // the button the keys press
};

}  // namespace client::loading
