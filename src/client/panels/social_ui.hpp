// The social module: the chat box with its commands and log, speech bubbles, and the social
// state (party, friends, guild, invitations) that the party box, the friends, invitation and
// guild windows draw. The server decides everything social; the client sends what the player
// types or clicks and keeps what the server sent last.
//
// SocialUiPlugin: receive, open_keys and gm_say chained in Update (messages and keys before the
// windows draw); place_bubbles in PostUpdate's Overlays stage (after the camera moved); the five
// windows chained in the GUI pass, chat first so its keyboard focus is settled before the rest.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui_kit/bubble.hpp"
#include "engine/app.hpp"
#include "net/link.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/chat.hpp"
#include "shared/protocol/session.hpp"

namespace client::social_ui {

// An RGBA colour, 8 bits a channel, straight alpha.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// One finished line of the chat log.
struct ChatEntry {
    std::string text;
    double at = 0;  // engine elapsed seconds when it was added
    Rgba colour;
    bool operator==(const ChatEntry&) const = default;
};

inline constexpr std::size_t kLogLines = 80;
// The colour of a line kind; the client's own notices use the System colour.
Rgba line_colour(shared::chat::LineKind kind);

// Resource: the chat box and its log.
struct Chat {
    std::deque<ChatEntry> lines;          // oldest first, at most kLogLines
    std::string input;                    // kept while the box is closed
    std::optional<std::string> reply_to;  // who whispered last
    bool open = false;
    // Frames until the input field asks for the keyboard; 0: no request. At 1 the field asks,
    // and it stays at 1 until the field has the keyboard or the box closes: a field the window
    // clipped in the frame it asked (the box grows as it opens) asks again in the next.
    std::uint8_t focus_in = 0;
    bool field_active = false;        // the input field had the keyboard at the end of the last frame
    std::vector<std::uint32_t> held;  // typed while the field was still asking, for the field

    // Appends a line and drops the oldest beyond kLogLines.
    void add(ChatEntry entry);
    // Appends the key's text as a System-coloured line.
    void notice(const shared::lang::Lang& lang, std::string_view key, double now);
};

// Resource: what the server last sent of the social state, and the social windows' own fields.
struct Social {
    std::vector<shared::chat::PartyMember> party;  // empty: no party
    std::vector<shared::chat::Friend> friends;
    shared::chat::GuildState guild;  // empty name: in no guild
    std::string friend_name_input;
    std::string guild_name_input;
    std::string guild_invite_input;
    std::optional<std::string> party_invite;                          // the inviter
    std::optional<std::pair<std::string, std::string>> guild_invite;  // inviter, guild
    bool friends_open = false;
    bool guild_open = false;
};

// Bubble and spawn_bubble, the speech bubble's node: ui_kit/bubble.hpp.

// The six senders of the social requests, on the one networking client entity.
template <class M>
using SenderQuery = engine::Query<net::MessageSender<M>, engine::With<net::ClientMarker>>;
struct Senders {
    SenderQuery<shared::chat::ChatSend>& chat;
    SenderQuery<shared::chat::PartyCommand>& party;
    SenderQuery<shared::chat::FriendCommand>& friends;
    SenderQuery<shared::chat::GuildCommand>& guild;
    SenderQuery<shared::pvp::SetPvp>& pvp;
    SenderQuery<shared::chat::GmCommand>& gm;

    // Queues the message on the control channel; dropped without exactly one client entity.
    template <class M>
    void send(M message);
};

// Carries out one typed line: a message to the server, a window flag, or notices in the log.
void submit_line(std::string_view line, Chat& chat, Social& social, Senders senders, const shared::lang::Lang& lang,
                 double now);

// The log entry of a line from the server (its text as shown and its colour).
ChatEntry format_line(const shared::chat::ChatLine& line, const shared::lang::Lang& lang, double now);

// The chat command that whispers to `name`, quoted as the command reader needs it when the
// name holds white space or quotes: "/w Bob " or "/w \"Big Bob\" ".
std::string whisper_prefix(std::string_view name);

// The log lines the box shows and how strongly (0..1): every line while open; while closed, of
// the newest seven those younger than 20 s, fading over their last 3 s.
struct ShownLine {
    const ChatEntry* entry;
    float strength;
};
std::vector<ShownLine> shown_lines(const Chat& chat, double now);

// The online marker of friend and guild member rows: a 10 x 10 cell with a dot.
void status_dot(bool online);

struct SocialUiPlugin {
    void build(engine::App& app) const;
};

// ---- details -------------------------------------------------------------------------------

template <class M>
void Senders::send(M message) {
    auto pick = [&]() -> SenderQuery<M>& {
        if constexpr (std::is_same_v<M, shared::chat::ChatSend>) return chat;
        else if constexpr (std::is_same_v<M, shared::chat::PartyCommand>) return party;
        else if constexpr (std::is_same_v<M, shared::chat::FriendCommand>) return friends;
        else if constexpr (std::is_same_v<M, shared::chat::GuildCommand>) return guild;
        else if constexpr (std::is_same_v<M, shared::pvp::SetPvp>) return pvp;
        else return gm;
    };
    auto sender = pick().single();
    if (sender) (*sender)->template send<shared::ControlChannel>(std::move(message));
}

}  // namespace client::social_ui
