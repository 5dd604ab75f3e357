/*
 * Describes Credentials as a record of two named fields and parses guest text through the shared
 * reader.
 */
#include "client/login/login.hpp"

namespace client::login {

const shared::data::Record<Credentials>& ron_record(const Credentials*) {
    using shared::data::req;
    // Built on the first call and kept, so the returned reference stays valid.
    static const shared::data::Record<Credentials> r{
        "Credentials", {req<&Credentials::username>("username"), req<&Credentials::password>("password")}};
    return r;
}

shared::ron::Parsed<Credentials> parse_guest_file(std::string_view text) {
    return shared::data::parse<Credentials>(text);
}

}  // namespace client::login
