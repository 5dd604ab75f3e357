// The login's stored guest account: the Credentials record of guest.ron beside the settings
// file.
#pragma once

#include <string>
#include <string_view>

#include "shared/data.hpp"

namespace client::login {

// User name and password, both required: a file lacking either is no guest account.
struct Credentials {
    std::string username;
    std::string password;
    bool operator==(const Credentials&) const = default;
};
const shared::data::Record<Credentials>& ron_record(const Credentials*);

// guest.ron's text as a record, or the first reading error.
shared::ron::Parsed<Credentials> parse_guest_file(std::string_view text);

}  // namespace client::login
