/*
 * Checks the binding form, splits the developer switch's value and turns the claim's answer into a
 * set of effects. The functions only compute results; the caller touches the files, the session
 * and the window.
 */
#include "client/login/account_bind.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "shared/text.hpp"

namespace client::account_ui {
namespace {

// Characters in `s`; a byte that is not UTF-8 counts as one.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    // U8_NEXT moves i forward itself, even over malformed bytes, so the loop ends.
    for (std::int32_t i = 0, len = static_cast<std::int32_t>(s.size()); i < len; ++n) {
        UChar32 c = 0;
        U8_NEXT(s.data(), i, len, c);
    }
    return n;
}

bool name_characters_ok(std::string_view s) {
    for (std::int32_t i = 0, len = static_cast<std::int32_t>(s.size()); i < len;) {
        UChar32 c = 0;
        U8_NEXT(s.data(), i, len, c);
        // U8_NEXT reports malformed UTF-8 as a negative value.
        if (c < 0) return false;
        // Wider than the decimal digits: characters such as "½" have a numeric type too.
        const bool numeric = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
        if (!(c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || numeric)) return false;
    }
    return true;
}

bool begins_with_guest(std::string_view s) {
    static constexpr std::string_view kPrefix = "guest_";
    if (s.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string_view> check_bind_form(std::string_view name, std::string_view password,
                                                std::string_view confirmation) {
    const std::string_view trimmed = shared::trim(name);
    const std::size_t n = char_count(trimmed);
    // The length test also stops an empty name, which name_characters_ok would accept. The
    // password below is not trimmed, so its spaces count.
    if (n < 3 || n > 16 || !name_characters_ok(trimmed) || begins_with_guest(trimmed)) return "account.bind.bad_name";
    if (char_count(password) < 6) return "account.bind.short_password";
    if (confirmation != password) return "account.bind.mismatch";
    return std::nullopt;
}

BindFill parse_open_bind(std::string_view value) {
    // Only the first comma splits: "ann,pw,1" gives the name "ann" and the password "pw,1".
    auto comma = value.find(',');
    if (comma == std::string_view::npos) return {std::string(value), ""};
    return {std::string(value.substr(0, comma)), std::string(value.substr(comma + 1))};
}

BindEffects bind_effects(const std::optional<std::string>& bound_session, std::string_view failed_key) {
    BindEffects e;
    if (bound_session) {
        e.forget_guest_file = true;
        e.clear_guest_flag = true;
        e.new_session = *bound_session;
        e.close_and_reset = true;
        return e;
    }
    // Here the guest file and flag are dropped although the claim failed; there is no new session,
    // and the window stays open with the message.
    if (failed_key == "account.bind.not_guest") {
        e.forget_guest_file = true;
        e.clear_guest_flag = true;
    }
    e.message = std::string(failed_key);
    return e;
}

}  // namespace client::account_ui
