// Feeds arbitrary bytes to the readers of the client's own files (settings, fog, guest
// account). Any input must end in a record or a reading error; a settings record that reads
// must write back to a text that reads to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/world_view/fog.hpp"
#include "client/login/login.hpp"
#include "client/shell/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)client::login::parse_guest_file(text);
    if (auto fog = client::fog::parse_fog_file(text)) {
        auto back = client::fog::parse_fog_file(client::fog::fog_file_text(*fog));
        if (!back) std::abort();
    }
    if (auto s = client::settings::parse_settings(text)) {
        auto back = client::settings::parse_settings(client::settings::settings_text(*s));
        if (!back) std::abort();
        // NaN volumes compare unequal; the ranged record has none.
        auto ranged = client::settings::within_ranges(*s);
        auto again = client::settings::parse_settings(client::settings::settings_text(ranged, "\r\n"));
        if (!again || !(client::settings::within_ranges(*again) == ranged)) std::abort();
    }
    return 0;
}
