/*
 * Trims, lowers, parses and checks short pieces of text without keeping any state. The Unicode
 * functions walk the bytes with ICU's U8_NEXT, which moves the offset on and gives a negative code
 * point for malformed bytes. The other functions look at single bytes.
 */
#include "shared/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdint>

namespace shared {

std::string_view trim(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t begin = -1, end = 0;
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        if (begin < 0) begin = start;
        // Moves only past code points that count as text, so inner white space stays and trailing
        // white space is left out.
        end = i;
    }
    if (begin < 0) return {};
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string unicode_lower(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    std::string out;
    out.reserve(s.size());
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) {
            out.append(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        std::uint8_t buf[U8_MAX_LENGTH];
        std::int32_t len = 0;
        // Lowering can change the byte length, as U+023A (two bytes) becomes U+2C65 (three), so
        // the code point is encoded anew.
        U8_APPEND_UNSAFE(buf, len, u_tolower(c));
        out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    }
    return out;
}

std::optional<std::uint32_t> parse_u32(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first non-digit, so "12a" is caught by the end test and 4294967296
    // by the error code.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool plain_file_name(std::string_view name) {
    // The length is given because the set itself holds a NUL, which would otherwise end the
    // literal early.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

}  // namespace shared
