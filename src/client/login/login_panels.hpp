// Window contents of the login screens: the account-binding form, the row of three character
// slot cards, and the game's title. They keep no state: what they edit lives in the caller's
// records, and what the player asks for goes back as a flag or through the caller's callback.
//
// No plugin: called by the login module's draw systems in the immediate-mode pass.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "client/login/login_records.hpp"
#include "shared/lang.hpp"

namespace client::login_panels {

// What the binding form edits in place.
struct BindFields {
    std::string& username;
    std::string& password;
    std::string& confirm;
    const std::optional<std::string>& message;  // a language key, or a text shown as it is
};

// The binding form, at most 360 points wide. True when the player asked to bind in this frame
// (the button, or Enter in the confirm field); never while busy. The button is enabled only with
// a session; Enter counts without one too, and the caller starts a request only with one.
[[nodiscard]] bool bind_content(const shared::lang::Lang& lang, BindFields fields, bool busy, bool has_session);

// One slot card being laid out: widgets go top-down; centre_next() centres the next one.
struct Card {
    float left = 0, width = 0;
    void centre_next(float item_width) const;
};

inline constexpr std::size_t kCardSlots = 3;
// Three cards side by side, `card_width` wide, for slots 1 to 3; each runs `card` with the
// character at its position, or none past the end of the list.
void slot_row(std::span<const login::CharacterSummary> characters, float card_width,
              const std::function<void(const Card&, std::size_t slot, const login::CharacterSummary*)>& card);

// The game's title: one line at 30 points in gold.
void game_title(const shared::lang::Lang& lang);

}  // namespace client::login_panels
