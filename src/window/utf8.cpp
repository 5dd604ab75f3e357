// UTF-8 decoding.
#include "window/utf8.hpp"

namespace window::text {

// Picks a sequence length from the lead byte and checks the continuation bytes before reading
// them. Input that fits no branch keeps the defaults, U+FFFD and length 1, so the loop always
// advances and resumes at the next byte.
Decoded decode(std::string_view s) {
    Decoded d;
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
            // Leads C0 and C1 are excluded because they could only spell values below 0x80. Bytes
            // C3 A9 give (3 << 6) | 0x29 = 0xE9.
            cp = (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
            cp = (static_cast<char32_t>(b & 0x0F) << 12) | (static_cast<char32_t>(static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3F);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;
        } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = (static_cast<char32_t>(b & 0x07) << 18) |
                 (static_cast<char32_t>(static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                 (static_cast<char32_t>(static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3F);
            len = 4;
            // F4 90 80 80 computes to 0x110000, past the last code point, so it becomes one
            // U+FFFD.
            if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
        }
        d.cps.push_back(cp);
        d.offsets.push_back(static_cast<std::uint32_t>(i));
        i += len;
    }
    // For empty text this is the only offset, 0.
    d.offsets.push_back(static_cast<std::uint32_t>(s.size()));
    return d;
}

}  // namespace window::text
