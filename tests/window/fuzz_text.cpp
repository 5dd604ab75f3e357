// Any bytes as text to shape, wrap and cut: server answers and error texts reach the window.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "window/text.hpp"

namespace {

// Reads the font and builds the registry on the first call, then hands the same one to every
// input, so layouts cached for one input are still there for the next. The bytes are static too,
// so they last as long as the fonts made from them.
window::text::Fonts& fonts() {
    static const std::string data = [] {
        std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    static window::text::Fonts f;
    static const bool ready = [] {
        // A font that can't be set up stops the run at once; otherwise each input would be tested
        // without it.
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
    // Holds for empty input too, which must still lay out as one line with a height.
    if (wrapped.lines < 1 || wrapped.height <= 0) __builtin_trap();
    (void)f.layout("p", 17, text);
    const auto& line = f.layout_line("p", 12, text, 120);
    // The 0.01 over the limit of 120 leaves room for float rounding.
    if (line.lines != 1 || (line.truncated && line.width > 120.01f)) __builtin_trap();
    // Two spans split anywhere, centred, with a line height; the caret stays on its stops.
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    // The cut lies in 0..size: 4 bytes starting with 7 give 7 % 5 = 2, two spans of 2 bytes. A
    // span may be empty, and the cut may fall inside a UTF-8 sequence.
    const std::string_view spans[] = {text.substr(0, cut), text.substr(cut)};
    const auto& centred = f.layout("p", window::text::Style{15, 21, 90, window::text::Align::Centre}, spans);
    if (centred.rows.size() != static_cast<std::size_t>(centred.lines)) __builtin_trap();
    for (const auto& g : centred.glyphs)
        if (g.span > 1 || g.cluster > size) __builtin_trap();
    const auto stops = window::text::caret_stops(text);
    if (stops.front() != 0 || stops.back() != size || !std::is_sorted(stops.begin(), stops.end())) __builtin_trap();
    for (auto s : stops) {
        const auto c = window::text::caret_at(centred, s);
        if (c.row < 0 || c.row >= centred.lines) __builtin_trap();
        // 21 is the line height set in the style, so row 2 is probed at y = 43, one pixel below
        // its top. The answer must be one of the stops, though not necessarily the one started
        // from.
        const auto back = window::text::hit_caret(centred, stops, ImVec2(c.x, static_cast<float>(c.row) * 21 + 1));
        if (!std::binary_search(stops.begin(), stops.end(), back)) __builtin_trap();
    }
    // Let the layout cache forget, as frames would.
    for (int i = 0; i < 121; ++i) f.new_frame(1);
    return 0;
}
