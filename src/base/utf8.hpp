// The one UTF-8 check: well-formed as RFC 3629 has it (no overlong forms, no surrogates, nothing
// past U+10FFFF), and the step a lossy decoder takes over bad bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace base {

// Length of the well-formed sequence starting at s[i] (i < s.size()), or, negated, the length of
// its maximal invalid prefix: what one U+FFFD replaces.
inline int utf8_sequence(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    for (int k = 1; k <= need; ++k) {
        const std::size_t at = i + static_cast<std::size_t>(k);
        if (at >= s.size()) return -k;
        const unsigned char c = byte(at);
        if (c < lo || c > hi) return -k;
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

// Whether the bytes are well-formed UTF-8.
inline bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Eight ASCII bytes at a time: most texts are names, keys and paths.
        if (s.size() - i >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s.data() + i, 8);
            if ((chunk & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const int n = utf8_sequence(s, i);
        if (n < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

inline bool valid_utf8(const std::uint8_t* p, std::size_t n) {
    return valid_utf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace base
