// What crosses the account service boundary: the JSON request bodies the client writes and the
// reply records it reads. Readers are strict (one value, no trailing text, no duplicate keys,
// plain integers within their width) yet skip unknown keys, and take a record written as an
// array of its values in field order as well as an object.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace client::login {

// ---- reply records ----------------------------------------------------------------------

struct CharacterSummary {
    std::int64_t id = 0;
    std::string name;
    std::int32_t level = 0;
    bool operator==(const CharacterSummary&) const = default;
};

struct GuestLogin {
    std::string username;
    std::string password;
    bool operator==(const GuestLogin&) const = default;
};

// The answer to a login, a registration, a guest login or a character creation.
struct SessionReply {
    std::string session;
    std::vector<CharacterSummary> characters;
    bool is_guest = false;
    std::optional<GuestLogin> guest;  // a guest account this reply has just made
    bool operator==(const SessionReply&) const = default;
};

// The answer to a play request.
struct PlayReply {
    std::optional<std::int64_t> character_id;
    std::string name;
    std::string token;  // standard Base64 of a netcode connect token
    std::optional<std::string> server;
    bool operator==(const PlayReply&) const = default;
};

// Each fails with the reader's description; the record's own faults name it ("struct PlayReply").
[[nodiscard]] base::Result<SessionReply> read_session_reply(std::string_view text);
[[nodiscard]] base::Result<PlayReply> read_play_reply(std::string_view text);

// The string under `key` of a reply's top-level object; none when the text is no JSON, the value
// is no object, or the key is absent or not a string.
std::optional<std::string> reply_string(std::string_view text, std::string_view key);

// ---- request bodies ---------------------------------------------------------------------

using BodyValue = std::variant<std::string, std::int64_t>;
using BodyObject = std::vector<std::pair<std::string, BodyValue>>;

// The body text: keys in ascending byte order, two-space indentation, LF line breaks, no line
// break at the end; "{}" for no members.
std::string write_body(BodyObject object);

// A JSON string literal with quotes: \" \\ \b \t \n \f \r, \u00xx for other controls, every
// other byte as it is.
std::string json_string(std::string_view text);

// The client's version text sent in play requests.
inline constexpr std::string_view kClientVersion = "0.1.0";

BodyObject login_body(std::string_view username, std::string_view password);
BodyObject character_body(std::string_view session, std::string_view name);
// `files`: the start-up patch outcome ("unchecked" when none).
BodyObject play_body(std::string_view session, std::int64_t character_id, std::string_view files);
BodyObject claim_body(std::string_view session, std::string_view username, std::string_view password);
BodyObject session_body(std::string_view session);

}  // namespace client::login
