// Any bytes as text to shape, wrap and cut: server answers and error texts reach the window.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "window/text.hpp"

namespace {

window::text::Fonts& fonts() {
    static const std::string data = [] {
        std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    static window::text::Fonts f;
    static const bool ready = [] {
        if (!f.add_font("kanit", std::as_bytes(std::span(data.data(), data.size())))) __builtin_trap();
        if (!f.set_family("p", {"kanit"})) __builtin_trap();
        return true;
    }();
    (void)ready;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto& f = fonts();
    const auto& wrapped = f.layout("p", 17, text, 180);
    if (wrapped.lines < 1 || wrapped.height <= 0) __builtin_trap();
    (void)f.layout("p", 17, text);
    const auto& line = f.layout_line("p", 12, text, 120);
    if (line.lines != 1 || (line.truncated && line.width > 120.01f)) __builtin_trap();
    // Let the layout cache forget, as frames would.
    for (int i = 0; i < 121; ++i) f.new_frame(1);
    return 0;
}
