// The chat's logic: the log, lines from the server turned into log entries, typed lines turned
// into requests, and the receivers that fill the social state.
#include <algorithm>
#include <cmath>
#include <variant>

#include "client/common/sfx.hpp"
#include "client/ui_kit/screen.hpp"
#include "client/login/reconnect.hpp"
#include "client/panels/social_systems.hpp"
#include "shared/chat.hpp"
#include "shared/env.hpp"

namespace client::social_ui {

namespace chat = shared::chat;

namespace {

// Shared by the server's System lines and by the notices Chat::notice adds on the client, so both
// look alike in the log.
constexpr Rgba kSystemColour{205, 190, 140, 255};
constexpr double kShownSecs = 20;  // a closed box shows a line this long
constexpr double kFadeSecs = 3;    // over the last seconds of those
// Counts log entries, not wrapped rows: one long entry that fills three rows still uses up one of
// the seven.
constexpr std::size_t kClosedLines = 7;

// A System line's argument: a value that looks like a language key ("item.fish.name") is looked
// up; any other is shown as it came.
std::string argument_text(const shared::lang::Lang& lang, const std::string& value) {
    // A dot and no space make a key: "item.fish.name" is looked up, while "Bob" (no dot) and "Mr.
    // Bob" (a space) stay as they are.
    const bool key_like = value.find('.') != std::string::npos && value.find(' ') == std::string::npos;
    return key_like ? std::string(lang.get(value)) : value;
}

}  // namespace

// System breaks out of the switch instead of returning, so the return at the end also gives a
// colour to a value that matches no case.
Rgba line_colour(chat::LineKind kind) {
    switch (kind) {
        case chat::LineKind::Say: return {240, 232, 214, 255};
        case chat::LineKind::World: return {240, 196, 110, 255};
        case chat::LineKind::Party: return {120, 200, 240, 255};
        case chat::LineKind::Guild: return {130, 220, 120, 255};
        case chat::LineKind::WhisperFrom:
        case chat::LineKind::WhisperTo: return {240, 150, 210, 255};
        case chat::LineKind::System: break;
    }
    return kSystemColour;
}

// Entries join at the back and the oldest leave from the front, so the log stays in order of
// arrival; shown_lines relies on that when it takes the newest from the tail.
void Chat::add(ChatEntry entry) {
    lines.push_back(std::move(entry));
    while (lines.size() > kLogLines) lines.pop_front();
}

void Chat::notice(const shared::lang::Lang& lang, std::string_view key, double now) {
    add({std::string(lang.get(key)), now, kSystemColour});
}

// `now` is the client's clock when the line is read, the same clock shown_lines later measures the
// entry's age against.
ChatEntry format_line(const chat::ChatLine& line, const shared::lang::Lang& lang, double now) {
    using K = chat::LineKind;
    // The GM tag wins when both flags are set. The tag becomes part of the name, so whispers carry
    // it too.
    const std::string name = line.gm ? "[GM] " + line.from : line.npc ? "[NPC] " + line.from : line.from;
    std::string text;
    switch (line.kind) {
        case K::Say: text = name + ": " + line.text; break;
        case K::World: text = std::string(lang.get("chat.prefix.world")) + name + ": " + line.text; break;
        case K::Party: text = std::string(lang.get("chat.prefix.party")) + name + ": " + line.text; break;
        case K::Guild: text = std::string(lang.get("chat.prefix.guild")) + name + ": " + line.text; break;
        // Whispers go through a language text with named places, so a translation can put name and
        // text in its own order; the channels above have a fixed prefix, name, text order.
        case K::WhisperFrom: text = lang.format("chat.whisper_from", {{"name", name}, {"text", line.text}}); break;
        case K::WhisperTo: text = lang.format("chat.whisper_to", {{"name", name}, {"text", line.text}}); break;
        case K::System: {
            // For a System line, line.text is a language key and not the words to show; the
            // arguments fill the places in its translation.
            std::vector<shared::lang::Arg> args;
            args.reserve(line.args.size());
            for (const auto& [arg, value] : line.args) args.emplace_back(arg, argument_text(lang, value));
            text = lang.format(line.text, args);
            break;
        }
    }
    return {std::move(text), now, line_colour(line.kind)};
}

// Tries the unquoted form on the real parser instead of repeating its rules: "Bob" comes back
// whole from "/w Bob x", so the prefix is "/w Bob " with its closing space.
std::string whisper_prefix(std::string_view name) {
    // Unquoted when the command reader gives the name back whole; quoted otherwise ("Big Bob").
    const std::string plain = "/w " + std::string(name) + " ";
    // The "x" is a dummy message that completes the command; it is not part of the returned
    // prefix.
    const chat::ChatInput parsed = chat::parse_input(plain + "x");
    if (const auto* send = std::get_if<chat::ChatSend>(&parsed.value))
        if (const auto* w = std::get_if<chat::Channel::Whisper>(&send->channel.value); w && w->to == name)
            return plain;
    return "/w \"" + std::string(name) + "\" ";
}

void submit_line(std::string_view line, Chat& chat_box, Social& social, Senders senders,
                 const shared::lang::Lang& lang, double now) {
    using In = chat::ChatInput;
    // The parse result is a temporary that lives until the visit ends, so `v` binds to an rvalue
    // and the branches may move its contents out.
    std::visit(
        [&](auto&& v) {
            using V = std::decay_t<decltype(v)>;
            // These four parsed types are themselves the messages, so they go out unchanged; the
            // branches below build one or act on the client alone.
            if constexpr (std::is_same_v<V, chat::ChatSend> || std::is_same_v<V, chat::PartyCommand> ||
                          std::is_same_v<V, chat::FriendCommand> || std::is_same_v<V, chat::GuildCommand>) {
                senders.send(std::move(v));
            } else if constexpr (std::is_same_v<V, In::Reply>) {
                // The target is the sender of the last whisper that receive saw. It is kept after
                // sending, so several replies in a row reach the same player.
                if (chat_box.reply_to)
                    senders.send(chat::ChatSend{{chat::Channel::Whisper{*chat_box.reply_to}}, std::move(v.text)});
                else
                    chat_box.notice(lang, "chat.no_reply", now);
            } else if constexpr (std::is_same_v<V, In::GuildWindow>) {
                social.guild_open = !social.guild_open;
            } else if constexpr (std::is_same_v<V, In::FriendsWindow>) {
                social.friends_open = !social.friends_open;
            } else if constexpr (std::is_same_v<V, In::Pvp>) {
                senders.send(shared::pvp::SetPvp{v.on});
            } else if constexpr (std::is_same_v<V, In::Gm>) {
                senders.send(chat::GmCommand{std::move(v.line)});
            } else if constexpr (std::is_same_v<V, In::Help>) {
                for (std::string_view key : {"chat.help.1", "chat.help.2", "chat.help.3", "chat.help.4", "chat.help.5"})
                    chat_box.notice(lang, key, now);
            } else if constexpr (std::is_same_v<V, In::Invalid>) {
                // The chain has no final else: a new alternative in ChatInput would compile and
                // silently do nothing until it gets its own branch.
                chat_box.notice(lang, "chat.invalid", now);
            }
        },
        chat::parse_input(line).value);
}

// The result points into chat_box.lines, oldest first, so use it before the log changes: an add
// may drop an entry it points to.
std::vector<ShownLine> shown_lines(const Chat& chat_box, double now) {
    std::vector<ShownLine> out;
    if (chat_box.open) {
        for (const ChatEntry& e : chat_box.lines) out.push_back({&e, 1.0f});
        return out;
    }
    // With 10 entries this starts at index 3 and covers 3 to 9. The size check keeps the unsigned
    // subtraction from wrapping when there are fewer than seven.
    const std::size_t first = chat_box.lines.size() > kClosedLines ? chat_box.lines.size() - kClosedLines : 0;
    for (std::size_t i = first; i < chat_box.lines.size(); ++i) {
        const ChatEntry& e = chat_box.lines[i];
        if (now - e.at >= kShownSecs) continue;
        // At an age of 18 s this is (20 - 18) / 3, about 0.67; up to 17 s the quotient is 1 or
        // more and is clamped to full strength.
        const double strength = std::clamp((e.at - now + kShownSecs) / kFadeSecs, 0.0, 1.0);
        out.push_back({&e, static_cast<float>(strength)});
    }
    return out;
}

// ---- systems --------------------------------------------------------------------------------

void receive(Receivers<chat::ChatLine> lines, Receivers<chat::PartyInvite> party_invites,
             Receivers<chat::PartyState> parties, Receivers<chat::FriendList> friend_lists,
             Receivers<chat::GuildInvite> guild_invites, Receivers<chat::GuildState> guilds,
             engine::ResMut<Chat> chat_res, engine::ResMut<Social> social_res, engine::Res<engine::Time> time,
             engine::Res<shared::lang::Lang> lang, SfxWriter sfx, engine::Commands commands) {
    const double now = time->elapsed_secs();
    for (chat::ChatLine& line : panel_io::take(lines)) {
        if (line.kind == chat::LineKind::WhisperFrom) {
            // When several whispers arrive together, the last one read becomes the reply target.
            chat_res->reply_to = line.from;
            panel_io::play(sfx, "ui.target");
        }
        // The bubble gets the bare text, without the name or prefix that format_line adds; a Say
        // line without a speaker is only logged.
        if (line.kind == chat::LineKind::Say && line.speaker)
            spawn_bubble(commands, net::from_wire(*line.speaker), line.text);
        // Compared before formatting, while the text is still the key, so the test holds in every
        // language. The line is logged below as well.
        if (line.kind == chat::LineKind::System) {
            // The loading curtain and the reconnection read these.
            if (line.text == "server.restart") commands.insert_resource(reconnect::RestartNotice{time->elapsed});
            if (line.text == "server.kicked") commands.insert_resource(reconnect::KickNotice{time->elapsed});
        }
        chat_res->add(format_line(line, *lang, now));
    }
    for (chat::PartyInvite& invite : panel_io::take(party_invites)) {
        // A newer invitation replaces one still waiting; the guild invitation below works the same
        // way.
        social_res->party_invite = std::move(invite.from);
        panel_io::play(sfx, "ui.window_open");
    }
    // Each message replaces the stored list whole, with no merging, so an empty list clears it and
    // the last of several wins.
    for (chat::PartyState& state : panel_io::take(parties)) social_res->party = std::move(state.members);
    for (chat::FriendList& list : panel_io::take(friend_lists)) social_res->friends = std::move(list.friends);
    for (chat::GuildInvite& invite : panel_io::take(guild_invites)) {
        social_res->guild_invite = std::pair{std::move(invite.from), std::move(invite.guild)};
        panel_io::play(sfx, "ui.window_open");
    }
    for (chat::GuildState& state : panel_io::take(guilds)) social_res->guild = std::move(state);
}

// The touch check must stay ahead of the early return: it applies only while the chat is open, and
// an open chat is what makes that return leave.
void open_keys(engine::OptRes<engine::ButtonInput<engine::KeyCode>> keys, engine::OptRes<touch::TouchPointer> touch,
               engine::OptRes<engine::InterfaceFocus> focus, engine::ResMut<Chat> chat_res,
               engine::ResMut<Social> social_res, SfxWriter sfx) {
    using engine::KeyCode;
    // A finger on the screen would take the focus away again before the field has it.
    if (chat_res.read().open && chat_res.read().focus_in != 0 && touch && touch->down) chat_res->focus_in = 3;
    // No hot key acts while a text field (the chat's or a window's) has the keyboard.
    if (!keys || chat_res.read().open || (focus && focus->keyboard())) return;
    if (keys->just_pressed(KeyCode::Enter) || keys->just_pressed(KeyCode::NumpadEnter)) {
        chat_res->open = true;
        // draw_chat lowers this to 1 on its first open frame and lets the field ask for the
        // keyboard from the next one, until the field is active and it becomes 0.
        chat_res->focus_in = 2;
        // Leaving here keeps an L or G pressed in the same frame from also toggling a window.
        return;
    }
    // A window covered by another comes to the front on its key instead of closing.
    auto flip = [&](bool& open, std::string_view window) {
        // On a raise the flag stays set and no sound plays.
        if (screen::window_key(window, open) == screen::KeyPress::Raise) return;
        open = !open;
        panel_io::play(sfx, open ? "ui.window_open" : "ui.window_close");
    };
    if (keys->just_pressed(KeyCode::KeyL)) flip(social_res->friends_open, "###friends");
    if (keys->just_pressed(KeyCode::KeyG)) flip(social_res->guild_open, "###guild");
}

// Acts only when a GmCommand sender has just been added, so the line goes out once for that sender
// and not on every run.
void gm_say(SenderQuery<chat::GmCommand> gm, engine::Query<engine::Entity, engine::Added<net::MessageSender<chat::GmCommand>>> added) {
    if (added.count() == 0) return;
    const std::optional<std::string> line = shared::dev_env_var("TOVEL_GM_SAY");
    if (!line) return;
    auto sender = gm.single();
    if (!sender) return;
    // The same message submit_line sends for a typed GM line, here with the text taken from the
    // environment.
    engine::log::info("social", "sending /gm {}", *line);
    (*sender)->send<shared::ControlChannel>(chat::GmCommand{*line});
}

}  // namespace client::social_ui
