// The account binding form's checks and the developer switch that fills it, as plain logic the
// binding window and its systems use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace client::account_ui {

// The first failing check's language key, or none: the trimmed name has 3 to 16 characters, each
// a Unicode letter or digit or "_", and does not begin with "guest_" in any case; the password
// has at least 6 characters; the confirmation equals it exactly. Characters, not bytes.
std::optional<std::string_view> check_bind_form(std::string_view name, std::string_view password,
                                                std::string_view confirmation);

// TOVEL_OPEN_BIND beyond "1": the name before the first comma, the password after it (empty
// without a comma); the confirmation is the password.
struct BindFill {
    std::string name, password;
    bool operator==(const BindFill&) const = default;
};
BindFill parse_open_bind(std::string_view value);

// What the binding window does with the worker's answer.
struct BindEffects {
    bool forget_guest_file = false;   // the account has credentials of its own now
    bool clear_guest_flag = false;
    std::optional<std::string> new_session;  // replaces the account session
    std::optional<std::string> message;      // shown under the form; the window stays open
    bool close_and_reset = false;
    bool operator==(const BindEffects&) const = default;
};
// `bound_session`: the new session on success; otherwise `failed_key`.
BindEffects bind_effects(const std::optional<std::string>& bound_session, std::string_view failed_key);

}  // namespace client::account_ui
