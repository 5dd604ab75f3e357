// One-line editing on cluster boundaries.
#include "engine/imgui/text_edit.hpp"

#include <algorithm>

#include "window/text.hpp"
#include "window/utf8.hpp"

namespace engine::imgui {

// Converts between UTF-8 and code points and edits one string in place through a byte-offset
// caret. TextEdit keeps the list of caret stops beside the text: each edit changes the string,
// rebuilds the stops, then searches them to settle the caret, in that order. Moves only search the
// list, since the text has not changed.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // U+0E01 takes this branch and becomes the bytes E0 B8 81.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u32string decode_utf8(std::string_view s) {
    const auto d = window::text::decode(s);
    std::u32string out;
    for (std::size_t k = 0; k < d.cps.size(); ++k)
        if (!d.malformed(k)) out += d.cps[k];
    return out;
}

// The stops must exist before place() can search them.
TextEdit::TextEdit(std::string& text, std::uint32_t caret) : text_(text), caret_(caret) {
    refresh();
    place(caret);
}

void TextEdit::refresh() { stops_ = window::text::caret_stops(text_); }

void TextEdit::place(std::uint32_t offset) {
    // Finds the first stop beyond the offset and steps back one: with stops 0, 3 and 9, offset 5
    // gives 3.
    auto it = std::upper_bound(stops_.begin(), stops_.end(), offset);
    caret_ = it == stops_.begin() ? 0 : *(it - 1);
}

std::size_t count_chars(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TextEdit::Insertion TextEdit::insert(std::u32string_view cps, std::size_t max_chars) {
    Insertion result;
    std::string add;
    std::size_t chars = count_chars(text_);
    for (char32_t c : cps) {
        // Drops control characters, surrogates and values beyond Unicode before the limit is
        // checked, so a pasted line break in a full field does not count as refused.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) continue;
        // What was accepted so far still goes in: with 8 of 10 characters used, pasting 5 inserts
        // 2 and sets refused.
        if (chars >= max_chars) {
            result.refused = true;
            break;
        }
        append_utf8(add, c);
        ++chars;
    }
    if (add.empty()) return result;
    text_.insert(caret_, add);
    // Rounds up, unlike place(): if the insertion ends at byte 3 and the stops are now 0 and 6,
    // the caret goes to 6.
    const auto after = static_cast<std::uint32_t>(caret_ + add.size());
    refresh();
    // A mark typed after a consonant joins its cluster: the caret goes to the end of it.
    auto it = std::lower_bound(stops_.begin(), stops_.end(), after);
    caret_ = it == stops_.end() ? static_cast<std::uint32_t>(text_.size()) : *it;
    result.inserted = true;
    return result;
}

// Steps back over continuation bytes to the start of one code point. With a 3-byte consonant and a
// 3-byte mark before the caret, only the mark goes and the caret lands at 3.
bool TextEdit::backspace() {
    if (caret_ == 0) return false;
    // The last code point before the caret.
    std::uint32_t from = caret_ - 1;
    while (from > 0 && (static_cast<unsigned char>(text_[from]) & 0xC0) == 0x80) --from;
    text_.erase(from, caret_ - from);
    refresh();
    place(from);
    // What is left of the cluster stays before the caret.
    auto it = std::lower_bound(stops_.begin(), stops_.end(), from);
    if (it != stops_.end()) caret_ = *it;
    return true;
}

// Removes everything up to the next stop, a whole cluster. The caret is placed again because the
// text that closes up may form different clusters around it.
bool TextEdit::erase_forward() {
    auto it = std::upper_bound(stops_.begin(), stops_.end(), caret_);
    if (it == stops_.end()) return false;
    text_.erase(caret_, *it - caret_);
    refresh();
    place(caret_);
    return true;
}

void TextEdit::left() {
    auto it = std::lower_bound(stops_.begin(), stops_.end(), caret_);
    if (it != stops_.begin()) caret_ = *(it - 1);
}

void TextEdit::right() {
    auto it = std::upper_bound(stops_.begin(), stops_.end(), caret_);
    if (it != stops_.end()) caret_ = *it;
}

}  // namespace engine::imgui
