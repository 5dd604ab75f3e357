// Texts from outside the client: a download page named by the account service, loaders' error
// texts, and the screenshot delay from the environment.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "client/shell/app_status.hpp"
#include "client/shell/broken.hpp"
#include "client/shell/patcher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)client::patcher::trusted_page(text);
    const std::string file = client::broken::failed_file(text, "/assets", "fallback");
    if (file.empty() && !text.empty()) __builtin_trap();  // the window always names something
    const auto delay = client::app::shot_delay(text);
    if (!(delay.secs >= 0.0f) || delay.secs > std::numeric_limits<float>::max()) __builtin_trap();
    return 0;
}
