// UTF-8 decoding for the text path and text editing: code points with their byte offsets.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace window::text {

// Code points of UTF-8 text with their byte offsets; a malformed sequence reads as U+FFFD, so
// every byte belongs to exactly one code point.
struct Decoded {
    std::vector<char32_t> cps;
    std::vector<std::uint32_t> offsets;  // byte offset of each code point, plus the end
    // Whether code point k stands for malformed bytes (a U+FFFD written out takes three).
    bool malformed(std::size_t k) const { return cps[k] == 0xFFFD && offsets[k + 1] - offsets[k] != 3; }
};
Decoded decode(std::string_view text);

}  // namespace window::text
