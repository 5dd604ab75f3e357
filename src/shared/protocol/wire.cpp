#include "shared/protocol/wire.hpp"

#include <cstring>

namespace shared::wire {

std::string_view describe(Error e) {
    switch (e) {
    case Error::None: return "no error";
    case Error::Truncated: return "the input ends before the value does";
    case Error::Varint: return "a varint does not fit its width";
    case Error::Bool: return "a bool byte other than 0 or 1";
    case Error::Utf8: return "a text that is not valid UTF-8";
    case Error::OptionTag: return "an option tag other than 0 or 1";
    case Error::Rejected: return "a value out of range (enumeration index or entity)";
    }
    return "unknown error";
}

// Well-formed UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool valid_utf8(const std::uint8_t* p, std::size_t n) {
    const std::uint8_t* end = p + n;
    while (p < end) {
        // Eight ASCII bytes at a time: most texts are names and language keys.
        if (end - p >= 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, 8);
            if ((chunk & 0x8080808080808080ull) == 0) {
                p += 8;
                continue;
            }
        }
        std::uint8_t b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        std::size_t len;
        std::uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (static_cast<std::size_t>(end - p) < len) return false;
        if (p[1] < lo || p[1] > hi) return false;
        for (std::size_t i = 2; i < len; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += len;
    }
    return true;
}

}  // namespace shared::wire
