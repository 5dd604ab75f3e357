/*
 * Parses chat lines into a ChatInput and checks character names, reading UTF-8 one code point at a
 * time with ICU. A line without a slash is speech; otherwise the command word is split off and
 * lowercased, and the rest goes to a helper or straight into the result. Unknown commands and bad
 * arguments both end as Invalid. Helpers pass views into the caller's line, and text is copied
 * only when a result is built, so results outlive the line. Name checks use the same decoder and
 * compare folded forms.
 */
#include "shared/chat.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <tuple>

namespace shared::chat {
namespace {

// One code point at byte `i`; a malformed sequence reads as U+FFFD.
UChar32 next(std::string_view s, std::size_t& i) {
    UChar32 c;
    auto n = static_cast<std::int32_t>(s.size());
    auto pos = static_cast<std::int32_t>(i);
    // Moves pos on by at least one byte even in a malformed sequence, so the loops that call next
    // come to an end. On entry i must be below s.size().
    U8_NEXT(s.data(), pos, n, c);
    i = static_cast<std::size_t>(pos);
    return c < 0 ? 0xFFFD : c;
}

bool is_space(UChar32 c) { return u_isUWhiteSpace(c); }

std::string_view trim(std::string_view s) {
    // begin at s.size() means no visible character has been seen yet. For " ab " the loop ends
    // with begin 1 and end 3; for white space alone end stays 0 and the result is empty.
    std::size_t begin = s.size(), end = 0;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;
        if (!is_space(next(s, i))) {
            if (begin == s.size()) begin = at;
            end = i;
        }
    }
    return begin < end ? s.substr(begin, end - begin) : std::string_view{};
}

// Splits at the first white-space character: what comes before it, and what comes after that
// one character, trimmed. Without white space the whole text is the head.
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;
        // next has already moved i past the white space, so a space of several bytes is dropped
        // whole.
        if (is_space(next(s, i))) return {s.substr(0, at), trim(s.substr(i))};
    }
    return {s, {}};
}

std::string lower(std::string_view s) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// A required text: the trimmed arguments, none when empty.
std::optional<std::string> required(std::string_view args) {
    if (args.empty()) return std::nullopt;
    return std::string(args);
}

ChatInput send(Channel channel, std::string_view args) {
    // The arguments arrive trimmed, so empty means there was nothing to say.
    if (args.empty()) return {ChatInput::Invalid{}};
    return {ChatSend{std::move(channel), std::string(args)}};
}

ChatInput whisper(std::string_view args) {
    std::string_view name, text;
    // Quotes allow a name with spaces: "Red Fox" hi goes to Red Fox, while without quotes the name
    // ends at the first white space.
    if (!args.empty() && args.front() == '"') {
        std::size_t close = args.find('"', 1);
        if (close == std::string_view::npos) return {ChatInput::Invalid{}};
        name = args.substr(1, close - 1);
        text = args.substr(close + 1);
    } else {
        std::tie(name, text) = split_word(args);
    }
    name = trim(name);
    text = trim(text);
    if (name.empty() || text.empty()) return {ChatInput::Invalid{}};
    return {ChatSend{Channel{Channel::Whisper{std::string(name)}}, std::string(text)}};
}

ChatInput friend_command(std::string_view args) {
    if (args.empty()) return {ChatInput::FriendsWindow{}};
    auto [word, rest] = split_word(args);
    // The whole rest is the name, spaces included. It is checked before the word, which is
    // compared as typed, so ADD is Invalid.
    auto name = clean_argument(rest);
    if (!name) return {ChatInput::Invalid{}};
    if (word == "add") return {FriendCommand{FriendCommand::Add{std::move(*name)}}};
    if (word == "remove" || word == "del") return {FriendCommand{FriendCommand::Remove{std::move(*name)}}};
    return {ChatInput::Invalid{}};
}

ChatInput guild_command(std::string_view args) {
    using G = GuildCommand;
    if (args.empty()) return {ChatInput::GuildWindow{}};
    auto [word, rest] = split_word(args);
    // These three take no name, so they must be matched before the name check below, which would
    // refuse them.
    if (word == "accept") return {G{G::Accept{}}};
    if (word == "decline") return {G{G::Decline{}}};
    if (word == "leave") return {G{G::Leave{}}};
    auto name = clean_argument(rest);
    if (!name) return {ChatInput::Invalid{}};
    if (word == "create") return {G{G::Create{std::move(*name)}}};
    if (word == "invite") return {G{G::Invite{std::move(*name)}}};
    if (word == "kick") return {G{G::Kick{std::move(*name)}}};
    if (word == "promote") return {G{G::Promote{std::move(*name)}}};
    if (word == "demote") return {G{G::Demote{std::move(*name)}}};
    return {ChatInput::Invalid{}};
}

}  // namespace

std::optional<std::string> clean_argument(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    // Removes white space that stood inside the quotes, so " fox " with its quotes becomes fox.
    text = trim(text);
    return required(text);
}

ChatInput parse_input(std::string_view line) {
    line = trim(line);
    if (line.empty()) return {ChatInput::Nothing{}};
    if (line.front() != '/') return {ChatSend{Channel{Channel::Say{}}, std::string(line)}};

    // In "/ say hi" the word before the first space is empty, so the line ends as Invalid.
    auto [raw_word, args] = split_word(line.substr(1));
    // Only the command word is lowercased; names and messages keep their case.
    const std::string word = lower(raw_word);
    auto is = [&](auto... names) { return ((word == names) || ...); };

    if (is("?", "help")) return {ChatInput::Help{}};
    if (is("s", "say")) return send(Channel{Channel::Say{}}, args);
    if (is("g", "world")) return send(Channel{Channel::World{}}, args);
    if (is("p", "party")) return send(Channel{Channel::Party{}}, args);
    if (is("gc", "guildchat")) return send(Channel{Channel::Guild{}}, args);
    if (is("w", "tell", "whisper")) return whisper(args);
    if (is("r", "reply")) {
        if (args.empty()) return {ChatInput::Invalid{}};
        return {ChatInput::Reply{std::string(args)}};
    }
    if (is("invite", "kick")) {
        auto name = clean_argument(args);
        if (!name) return {ChatInput::Invalid{}};
        if (word == "invite") return {PartyCommand{PartyCommand::Invite{std::move(*name)}}};
        // The outer test let just two words through, so this one is kick.
        return {PartyCommand{PartyCommand::Kick{std::move(*name)}}};
    }
    if (is("accept")) return {PartyCommand{PartyCommand::Accept{}}};
    if (is("decline")) return {PartyCommand{PartyCommand::Decline{}}};
    if (is("leave")) return {PartyCommand{PartyCommand::Leave{}}};
    if (is("f", "friend")) return friend_command(args);
    if (is("friends")) return {ChatInput::FriendsWindow{}};
    // Guild management only: guild chat is gc, and the short g speaks to the world channel.
    if (is("guild")) return guild_command(args);
    if (is("pvp")) {
        if (args == "on") return {ChatInput::Pvp{true}};
        if (args == "off") return {ChatInput::Pvp{false}};
        return {ChatInput::Invalid{}};
    }
    // Passed on even when empty, unlike the commands that need text.
    if (is("gm")) return {ChatInput::Gm{std::string(args)}};
    return {ChatInput::Invalid{}};
}

}  // namespace shared::chat

namespace shared {

std::string_view name_error_key(NameError e) {
    switch (e) {
    case NameError::Length: return "name.error.length";
    case NameError::Characters: return "name.error.characters";
    case NameError::Reserved: return "name.error.gm";
    case NameError::Banned: return "name.error.rude";
    }
    return "name.error.characters";
}

std::string fold_name(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        UChar32 c = chat::next(text, i);
        // Full-width forms lie 0xFEE0 above ASCII: U+FF27 becomes 0x47, G. This comes before the
        // next test so that a full-width underscore is dropped too.
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
        if (c == ' ' || c == '_') continue;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        } else {
            // Character by character, so no context rule (final sigma) applies.
            icu::UnicodeString(c).toLower(icu::Locale::getRoot()).toUTF8String(out);
        }
    }
    return out;
}

std::variant<std::string, NameError> validate_name(std::string_view name, std::span<const std::string> banned) {
    name = chat::trim(name);
    std::size_t chars = 0;
    // Counts code points, not bytes, so a three-byte Thai letter counts once.
    for (std::size_t i = 0; i < name.size(); ++chars) chat::next(name, i);
    if (chars < 3 || chars > 16) return NameError::Length;

    for (std::size_t i = 0; i < name.size();) {
        UChar32 c = chat::next(name, i);
        bool numeric = (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
        // Thai tone marks are not alphabetic in Unicode, so the whole block is let in by range.
        // Malformed bytes read as U+FFFD and fail this check.
        bool thai = c >= 0x0E00 && c <= 0x0E7F;
        if (!(u_isUAlphabetic(c) || numeric || c == ' ' || c == '_' || thai)) return NameError::Characters;
    }
    if (name.find("  ") != std::string_view::npos) return NameError::Characters;

    const std::string folded = fold_name(name);
    // Folding joins words, so Big Man becomes bigman and is refused as well.
    if (folded.find("gm") != std::string::npos) return NameError::Reserved;
    for (const std::string& word : banned) {
        std::string w = fold_name(word);
        // An empty string is found in every name, so a banned word that folds to nothing, such as
        // "_", must be skipped.
        if (!w.empty() && folded.find(w) != std::string::npos) return NameError::Banned;
    }
    return std::string(name);
}

}  // namespace shared
