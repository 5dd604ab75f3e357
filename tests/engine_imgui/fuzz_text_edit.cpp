// Arbitrary UTF-8 as a text field's text and keystrokes: invalid bytes, lone marks, long runs.
// The caret must always stand on a cluster boundary and the text never outgrow its limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/imgui/text_edit.hpp"
#include "window/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split = data[0] % size;
    std::string text(reinterpret_cast<const char*>(data + 1), split);
    const std::string_view keys(reinterpret_cast<const char*>(data + 1 + split), size - 1 - split);
    const std::size_t limit = std::max<std::size_t>(text.size(), 64);
    engine::imgui::TextEdit edit(text, static_cast<std::uint32_t>(data[1 % size]) * 7);
    auto check = [&] {
        const auto stops = window::text::caret_stops(text);
        const bool on_stop = std::binary_search(stops.begin(), stops.end(), edit.caret());
        if (!on_stop || engine::imgui::count_chars(text) > limit) __builtin_trap();
    };
    check();
    // Each key byte is a command; bytes from 0x20 on are typed as code points.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto k = static_cast<unsigned char>(keys[i]);
        switch (k % 8) {
            case 0: (void)edit.backspace(); break;
            case 1: (void)edit.erase_forward(); break;
            case 2: edit.left(); break;
            case 3: edit.right(); break;
            case 4: edit.home(); break;
            case 5: edit.end(); break;
            default: {
                const std::u32string typed = engine::imgui::decode_utf8(keys.substr(i, 4));
                (void)edit.insert(typed.substr(0, 1), limit);
                break;
            }
        }
        check();
    }
    return 0;
}
