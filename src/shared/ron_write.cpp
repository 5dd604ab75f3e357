/*
 * Builds RON text for single floats and strings, with no state shared between calls.
 */
#include "shared/ron_write.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace shared::ron {

std::string f32_text(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, ec == std::errc{} ? end : buf);
    // The shortest form of a whole number has no point: 220 comes out as "220" and becomes
    // "220.0".
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                // The cast matters where char is signed: bytes from 0x80 up would be negative,
                // pass the test and be escaped one by one, breaking up UTF-8 text.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char esc[12];
                    std::snprintf(esc, sizeof esc, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += esc;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace shared::ron
