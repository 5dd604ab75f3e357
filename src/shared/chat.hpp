// What the player types: a chat line turned into what the chat window must do, and the check of
// a new character's name. Pure functions over texts; white space is Unicode White_Space.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "shared/protocol/chat.hpp"

namespace shared::chat {

struct ChatInput {
    // Whisper the sender of the last whisper received.
    struct Reply {
        std::string text;
        bool operator==(const Reply&) const = default;
    };
    struct GuildWindow {
        bool operator==(const GuildWindow&) const = default;
    };
    // Send SetPvp with this.
    struct Pvp {
        bool on = false;
        bool operator==(const Pvp&) const = default;
    };
    // Send GmCommand with this line.
    struct Gm {
        std::string line;
        bool operator==(const Gm&) const = default;
    };
    struct FriendsWindow {
        bool operator==(const FriendsWindow&) const = default;
    };
    struct Help {
        bool operator==(const Help&) const = default;
    };
    struct Invalid {
        bool operator==(const Invalid&) const = default;
    };
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    std::variant<ChatSend, Reply, PartyCommand, FriendCommand, GuildCommand, GuildWindow, Pvp, Gm, FriendsWindow, Help,
                 Invalid, Nothing>
        value;
    bool operator==(const ChatInput&) const = default;
};

ChatInput parse_input(std::string_view line);

// Trims, strips every leading and trailing double quote, trims again; none when nothing is left.
std::optional<std::string> clean_argument(std::string_view text);

}  // namespace shared::chat

namespace shared {

enum class NameError : std::uint8_t { Length, Characters, Reserved, Banned };

// The language key that explains the error to the player.
std::string_view name_error_key(NameError e);

// The trimmed name as typed, or why it cannot be used. `banned` words are compared folded.
std::variant<std::string, NameError> validate_name(std::string_view name, std::span<const std::string> banned = {});

// The comparison form: full-width forms to ASCII, spaces and underscores dropped, lower case.
std::string fold_name(std::string_view text);

}  // namespace shared
