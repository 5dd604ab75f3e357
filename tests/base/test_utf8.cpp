// The one UTF-8 check and the step a lossy decoder takes over bad bytes.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.hpp"

namespace {

TEST(Utf8, WellFormedOnly) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"ผู้เล่น น้ำ", true},
        {"\xF0\x9F\x98\x80", true},           // U+1F600
        {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF, the last code point
        {"\xC0\x80", false},                  // overlong NUL
        {"\xE0\x80\x80", false},              // overlong
        {"\xED\xA0\x80", false},              // a surrogate
        {"\xF4\x90\x80\x80", false},          // past U+10FFFF
        {"\xF5\x80\x80\x80", false},          // no such lead byte
        {"\x80", false},                      // a lone continuation byte
        {"\xE0\xB8", false},                  // cut short
        {"abcdefgh\xE0\xB8", false},          // cut short after a run of ASCII
        {"abcdefghijklmnop\xFF", false},      // a bad byte after two ASCII blocks
        {"abcdefghijklmno\xE0\xB8\x81", true},  // a sequence across an eight-byte block's edge
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(base::valid_utf8(text), valid) << text;
}

TEST(Utf8, SequenceLengthsAndTheMaximalBadPrefix) {
    const std::pair<std::string, int> cases[] = {
        {"a", 1}, {"\xC3\xA9", 2}, {"\xE0\xB8\x81", 3}, {"\xF0\x9F\x98\x80", 4},
        {"\x80", -1}, {"\xC3", -1}, {"\xE0\x80", -1}, {"\xE0\xB8", -2}, {"\xF0\x9F\x98", -3}, {"\xF0\x9F\x41", -2},
    };
    for (const auto& [text, length] : cases) EXPECT_EQ(base::utf8_sequence(text, 0), length) << text;
}

}  // namespace
