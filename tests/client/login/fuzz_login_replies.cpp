// Account service reply bytes through every reply reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/login/login_records.hpp"

// The input is a view with no terminating zero, so readers must stop at its size; results are
// dropped because only surviving the bytes matters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)client::login::read_session_reply(text);
    (void)client::login::read_play_reply(text);
    (void)client::login::reply_string(text, "session");
    return 0;
}
