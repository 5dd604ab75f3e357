// Editing one line of text with a caret that only stands on grapheme-cluster boundaries:
// arrows and Delete move over or remove whole clusters (a Thai consonant with its vowel and
// tone mark), Backspace removes the last code point typed, so a wrong mark can be retyped.
// Plain code, shared by the text field widget and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::imgui {

class TextEdit {
public:
    // Edits `text` in place; `caret` is a byte offset, moved to a cluster boundary at once.
    TextEdit(std::string& text, std::uint32_t caret);
    std::uint32_t caret() const { return caret_; }
    const std::vector<std::uint32_t>& stops() const { return stops_; }

    // What an insertion did: true when something went in; `refused` when code points were
    // left out because the text would have grown past its limit (so the field can show it).
    struct Insertion {
        bool inserted = false;
        bool refused = false;
        explicit operator bool() const { return inserted; }
    };
    // Inserts code points at the caret, leaving out control characters and anything that
    // would make the text longer than `max_chars` characters (code points, so a Thai letter
    // and its marks count as typed, one key each, the same as English letters).
    Insertion insert(std::u32string_view code_points, std::size_t max_chars);
    bool backspace();
    bool erase_forward();
    void left();
    void right();
    void home() { caret_ = 0; }
    void end() { caret_ = static_cast<std::uint32_t>(text_.size()); }
    // Puts the caret on the stop at or before `offset`.
    void place(std::uint32_t offset);

private:
    void refresh();
    std::string& text_;
    std::uint32_t caret_;
    std::vector<std::uint32_t> stops_;
};

// How many characters (code points) UTF-8 text holds.
[[nodiscard]] std::size_t count_chars(std::string_view text);

// The code points of UTF-8 text; malformed bytes are left out.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t cp);

}  // namespace engine::imgui
