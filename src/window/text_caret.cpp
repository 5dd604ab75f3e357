// Caret places in laid-out text: grapheme-cluster stops, the caret's x and hit-testing.
#include <unicode/brkiter.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "window/text.hpp"
#include "window/utf8.hpp"

namespace window::text {

std::vector<std::uint32_t> caret_stops(std::string_view text) {
    const Decoded d = decode(text);
    std::vector<std::uint32_t> out{0};
    if (d.cps.empty()) return out;
    std::u16string u16;
    std::vector<std::uint32_t> to_byte;
    for (std::size_t i = 0; i < d.cps.size(); ++i) {
        const char32_t c = d.cps[i];
        if (c >= 0x10000) {
            u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            to_byte.push_back(d.offsets[i]);
        } else {
            u16.push_back(static_cast<char16_t>(c));
        }
        to_byte.push_back(d.offsets[i]);
    }
    to_byte.push_back(d.offsets.back());
    UErrorCode err = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> chars(icu::BreakIterator::createCharacterInstance(icu::Locale("th"), err));
    if (!chars) {
        for (std::size_t i = 1; i < d.offsets.size(); ++i) out.push_back(d.offsets[i]);
        return out;
    }
    icu::UnicodeString us(false, u16.data(), static_cast<int32_t>(u16.size()));
    chars->setText(us);
    for (int32_t p = chars->next(); p != icu::BreakIterator::DONE; p = chars->next()) {
        const std::uint32_t b = to_byte[static_cast<std::size_t>(p)];
        if (b > out.back()) out.push_back(b);
    }
    // ICU keeps a reference to the text it reads, which is gone after this call.
    static const icu::UnicodeString kNothing;
    chars->setText(kNothing);
    // Malformed bytes decode as U+FFFD each; every one of them is a stop of its own.
    for (std::size_t i = 0; i + 1 < d.offsets.size(); ++i)
        if (d.malformed(i)) {
            out.push_back(d.offsets[i]);
            out.push_back(d.offsets[i + 1]);
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

Caret caret_at(const Layout& layout, std::uint32_t offset) {
    Caret c;
    if (layout.rows.empty()) return c;
    // The last row that begins at or before the offset; an offset at a row's end that is also
    // the next row's start belongs to the next row.
    std::size_t r = 0;
    while (r + 1 < layout.rows.size() && layout.rows[r + 1].begin <= offset) ++r;
    const auto& row = layout.rows[r];
    c.row = static_cast<int>(r);
    c.x = row.x;
    float end = row.x;
    for (auto g = row.first_glyph; g < row.end_glyph; ++g) {
        const auto& gl = layout.glyphs[g];
        if (gl.cluster >= offset) {
            c.x = gl.pen;
            return c;
        }
        end = std::max(end, gl.pen + gl.advance);
    }
    c.x = end;
    return c;
}

std::uint32_t hit_caret(const Layout& layout, std::span<const std::uint32_t> stops, ImVec2 point) {
    if (stops.empty()) return 0;
    if (layout.rows.empty() || layout.line_height <= 0) return stops.front();
    const int last = static_cast<int>(layout.rows.size()) - 1;
    const int r = std::clamp(static_cast<int>(std::floor(point.y / layout.line_height)), 0, last);
    const auto& row = layout.rows[static_cast<std::size_t>(r)];
    const std::uint32_t row_end = r == last ? row.end : std::max(row.begin, layout.rows[static_cast<std::size_t>(r) + 1].begin);
    std::uint32_t best = row.begin;
    float best_d = -1;
    for (auto stop : stops) {
        if (stop < row.begin || stop > row_end) continue;
        if (r != last && stop == row_end && row_end != row.end) continue;  // that stop begins the next row
        const float d = std::fabs(caret_at(layout, stop).x - point.x);
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = stop;
        }
    }
    return best;
}

}  // namespace window::text
