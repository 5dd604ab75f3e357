// One-line editing on cluster boundaries.
#include "engine/imgui/text_edit.hpp"

#include <algorithm>

#include "window/text.hpp"

namespace engine::imgui {

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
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
    std::u32string out;
    std::size_t i = 0;
    auto cont = [&](std::size_t k) { return k < s.size() && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    auto at = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k]) & 0x3F); };
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += b;
            ++i;
        } else if (b >= 0xC2 && b < 0xE0 && cont(i + 1)) {
            out += (static_cast<char32_t>(b & 0x1F) << 6) | at(i + 1);
            i += 2;
        } else if (b >= 0xE0 && b < 0xF0 && cont(i + 1) && cont(i + 2)) {
            const char32_t cp = (static_cast<char32_t>(b & 0x0F) << 12) | (at(i + 1) << 6) | at(i + 2);
            if (cp >= 0x800 && (cp < 0xD800 || cp >= 0xE000)) out += cp;
            i += 3;
        } else if (b >= 0xF0 && b < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            const char32_t cp = (static_cast<char32_t>(b & 0x07) << 18) | (at(i + 1) << 12) | (at(i + 2) << 6) | at(i + 3);
            if (cp >= 0x10000 && cp <= 0x10FFFF) out += cp;
            i += 4;
        } else {
            ++i;
        }
    }
    return out;
}

TextEdit::TextEdit(std::string& text, std::uint32_t caret) : text_(text), caret_(caret) {
    refresh();
    place(caret);
}

void TextEdit::refresh() { stops_ = window::text::caret_stops(text_); }

void TextEdit::place(std::uint32_t offset) {
    auto it = std::upper_bound(stops_.begin(), stops_.end(), offset);
    caret_ = it == stops_.begin() ? 0 : *(it - 1);
}

bool TextEdit::insert(std::u32string_view cps, std::size_t max_bytes) {
    std::string add;
    for (char32_t c : cps) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) continue;
        std::string one;
        append_utf8(one, c);
        if (text_.size() + add.size() + one.size() > max_bytes) break;
        add += one;
    }
    if (add.empty()) return false;
    text_.insert(caret_, add);
    const auto after = static_cast<std::uint32_t>(caret_ + add.size());
    refresh();
    // A mark typed after a consonant joins its cluster: the caret goes to the end of it.
    auto it = std::lower_bound(stops_.begin(), stops_.end(), after);
    caret_ = it == stops_.end() ? static_cast<std::uint32_t>(text_.size()) : *it;
    return true;
}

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
