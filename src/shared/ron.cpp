/*
 * Reads RON text by recursive descent over a single cursor, pos_, that moves forward through a
 * borrowed string view. The constructor first takes any extension attributes, after which the
 * caller asks for the kind of value it expects next, or has a value passed over unread. The
 * readers skip whitespace and comments, mark the start of the token in tok_, and advance pos_ as
 * they go. When something does not fit, the text from tok_ to pos_ is turned into line and column
 * positions and thrown as a Failure. Lists share one protocol, in which more() and a comma flag
 * decide whether another item follows.
 */
#include "shared/ron.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace shared::ron {

namespace {

// Only these four ASCII characters count as blank; skip_ws stops at any other, a Unicode space
// included.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Decodes one code point at `at`; returns it and advances `at`. Invalid bytes count as U+FFFD.
UChar32 decode(std::string_view s, std::size_t& at) {
    // The caller must ensure that at is below s.size(), because U8_NEXT reads a byte before it
    // checks anything. It consumes at least one byte even when the input is malformed, so loops
    // built on decode come to an end.
    UChar32 c;
    auto i = static_cast<int32_t>(at);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    at = static_cast<std::size_t>(i);
    // U8_NEXT reports malformed bytes as a negative value. U+FFFD belongs to neither identifier
    // class, so a broken byte ends a name instead of becoming part of it.
    return c < 0 ? 0xFFFD : c;
}

bool ident_start(UChar32 c) { return c == '_' || u_hasBinaryProperty(c, UCHAR_XID_START); }
bool ident_continue(UChar32 c) { return c == '_' || u_hasBinaryProperty(c, UCHAR_XID_CONTINUE); }
// The wider set allowed after r#, which lets names such as `foo-bar` or `1.5x` be written as
// identifiers.
bool raw_continue(UChar32 c) { return ident_continue(c) || c == '.' || c == '+' || c == '-'; }

// Limits are kept as unsigned magnitudes so that one 64-bit comparison serves signed and unsigned
// kinds alike. For i8, 127 is checked against max 0x7F and -128 against min 0x80.
struct IntInfo {
    const char* suffix;
    const char* desc;
    bool is_signed;
    std::uint64_t max;  // magnitude of the largest value
    std::uint64_t min;  // magnitude of the smallest value (0 for unsigned)
};

// The rows must stand in the order of the IntKind enumerators, since info() uses the enumerator's
// value as the index without a bounds check.
constexpr IntInfo kInts[] = {
    {"u8", "an 8-bit unsigned integer", false, 0xFF, 0},
    {"u16", "a 16-bit unsigned integer", false, 0xFFFF, 0},
    {"u32", "a 32-bit unsigned integer", false, 0xFFFFFFFF, 0},
    {"u64", "a 64-bit unsigned integer", false, ~std::uint64_t{0}, 0},
    {"i8", "an 8-bit signed integer", true, 0x7F, 0x80},
    {"i16", "a 16-bit signed integer", true, 0x7FFF, 0x8000},
    {"i32", "a 32-bit signed integer", true, 0x7FFFFFFF, 0x80000000},
    {"i64", "a 64-bit signed integer", true, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000},
};

const IntInfo& info(IntKind k) { return kInts[static_cast<int>(k)]; }

// Tells a type suffix from a word that merely follows a number: `7u8` has the suffix u8, while in
// `7abc` the letters are left for whatever reads next.
bool is_type_suffix(std::string_view s) {
    for (const auto& i : kInts)
        if (s == i.suffix) return true;
    return s == "f32" || s == "f64";
}

}  // namespace

std::string Error::text() const {
    // Gives `3:5: message` for a single point and `3:5-3:9: message` for a span.
    auto pos = [](Position p) { return std::to_string(p.line) + ":" + std::to_string(p.column); };
    std::string where = start == end ? pos(start) : pos(start) + "-" + pos(end);
    return where + ": " + message;
}

bool is_plain_ident(std::string_view name) {
    if (name.empty()) return false;
    std::size_t at = 0;
    // The first character is held to a stricter class than the rest, so `a1` is plain and `1a` is
    // not. decode moves at forward, so the loop below carries on from the second character.
    if (!ident_start(decode(name, at))) return false;
    while (at < name.size())
        if (!ident_continue(decode(name, at))) return false;
    return true;
}

std::string quote_ident(std::string_view name) {
    std::string out = "`";
    // Shows a name as it would have to be typed: `abc` stays as it is, and `foo-bar` becomes
    // `r#foo-bar`.
    if (!is_plain_ident(name)) out += "r#";
    out += name;
    out += '`';
    return out;
}

std::string count_text(std::size_t n) {
    if (n == 0) return "zero elements";
    if (n == 1) return "one element";
    return std::to_string(n) + " elements";
}

// ---- positions -----------------------------------------------------------------------------

Position Reader::position_of(std::size_t offset) const {
    // Clamped because callers may pass a position one past a missing character, and the scan below
    // indexes text_ directly.
    offset = std::min(offset, text_.size());
    Position p;
    std::size_t line_start = 0;
    // Lines are counted from the start of the text on each call. The cost grows with the offset,
    // which is acceptable because the readers work in byte offsets and convert them only to report
    // a failure.
    for (std::size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') {
            ++p.line;
            line_start = i + 1;
        }
    }
    std::string_view line = text_.substr(line_start, offset - line_start);
    // At the start of a line there is nothing to segment, so the default column stands.
    if (line.empty()) return p;
    // Columns count grapheme clusters, as a reader sees the characters.
    UErrorCode status = U_ZERO_ERROR;
    // The UText refers to the bytes of line without copying them, and the break iterator reads
    // through it, so both must stay open until the count is done.
    UText* ut = utext_openUTF8(nullptr, line.data(), static_cast<int64_t>(line.size()), &status);
    UBreakIterator* bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    // One check covers both opens, because ICU functions do nothing when they are handed a status
    // that already holds a failure.
    if (U_SUCCESS(status)) {
        ubrk_setUText(bi, ut, &status);
        std::uint32_t clusters = 0;
        // ubrk_first gives the boundary before the first cluster, and each later boundary closes
        // one cluster. With `ab` before the offset there are two, so the column is 3; a letter
        // followed by a combining accent adds only one.
        for (int32_t b = ubrk_first(bi); (b = ubrk_next(bi)) != UBRK_DONE;) ++clusters;
        p.column = clusters + 1;
    } else {
        // Without a break iterator the column falls back to bytes, so the error is still reported,
        // though non-ASCII text earlier in the line pushes the number up.
        p.column = static_cast<std::uint32_t>(line.size()) + 1;
    }
    ubrk_close(bi);
    utext_close(ut);
    return p;
}

// Reports the text from tok_ to pos_, so a reader that wants the whole offending token shown must
// move pos_ past it before calling. It throws and does not return; boolean(), for one, ends in
// this call with no return statement after it.
void Reader::fail(std::string message) const { fail_span(tok_, pos_, std::move(message)); }

void Reader::fail_span(std::size_t start, std::size_t end, std::string message) const {
    // Offsets become line and column here, so the thrown Error can be shown without the source
    // text.
    throw Failure(Error{std::move(message), position_of(start), position_of(end)});
}

// ---- opening and whitespace ----------------------------------------------------------------

Reader::Reader(std::string_view text, std::uint32_t budget) : text_(text), budget_(budget) {
    // The attributes must be read before any value because they set the flags in ext_. Malformed
    // ones make the constructor itself throw. Only a view of the text is kept, so the caller's
    // buffer has to outlive the reader and the names that ident() returns.
    read_extensions();
}

void Reader::read_extensions() {
    // #![enable(name, ...)] attributes, any number, at the very start (after whitespace).
    for (;;) {
        skip_ws();
        // pos_ does not go beyond the size of the text, so substr is valid even at the end, where
        // it gives a short or empty view that matches nothing.
        if (text_.substr(pos_, 2) != "#!") return;
        begin_token();
        pos_ += 2;
        expect('[', "Expected opening `[`");
        skip_ws();
        begin_token();
        if (ident() != "enable") fail("Expected identifier");
        expect('(', "Expected opening `(`");
        // Starts as true because the first item needs no comma before it.
        bool comma = true;
        while (more(')', comma)) {
            skip_ws();
            begin_token();
            std::string_view name = ident();
            // Flags are added with OR, so several attributes accumulate and naming an extension
            // twice changes nothing.
            if (name == "unwrap_newtypes") ext_ |= kUnwrapNewtypes;
            else if (name == "implicit_some") ext_ |= kImplicitSome;
            else if (name == "unwrap_variant_newtypes") ext_ |= kUnwrapVariantNewtypes;
            else if (name == "explicit_struct_names") ext_ |= kExplicitStructNames;
            else fail("No RON extension named " + quote_ident(name));
            comma = eat_comma();
        }
        expect(')', "Expected closing `)`");
        expect(']', "Expected closing `]`");
    }
}

// Blanks and comments may alternate in any number, so the loop runs until neither is found. A line
// comment stops at its newline, which the next turn takes as a blank, and a lone `/` is left where
// it is.
void Reader::skip_ws() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (is_ws(c)) {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
            skip_block_comment();
        } else {
            return;
        }
    }
}

void Reader::skip_block_comment() {
    std::size_t start = pos_;
    pos_ += 2;
    int depth = 1;
    while (pos_ + 1 < text_.size()) {
        if (text_[pos_] == '/' && text_[pos_ + 1] == '*') {
            ++depth;
            pos_ += 2;
        } else if (text_[pos_] == '*' && text_[pos_ + 1] == '/') {
            pos_ += 2;
            if (--depth == 0) return;
        } else {
            ++pos_;
        }
    }
    pos_ = text_.size();
    fail_span(start, pos_, "Unclosed block comment");
}

bool Reader::at_end() {
    skip_ws();
    return pos_ >= text_.size();
}

// Gives a NUL character at the end of the text, so a literal NUL in the input looks the same here;
// at_end() tells the two apart. Only whitespace is consumed.
char Reader::peek() {
    skip_ws();
    return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool Reader::eat(char c) {
    skip_ws();
    if (pos_ < text_.size() && text_[pos_] == c) {
        // The consumed character becomes the current token, so a fail() that follows directly
        // points at it. When the character does not match, tok_ is left alone.
        tok_ = pos_++;
        return true;
    }
    return false;
}

void Reader::expect(char c, std::string_view message) {
    if (eat(c)) return;
    // By now eat() has skipped the whitespace, so the error stands at the character found in place
    // of c, not at the blanks before it.
    begin_token();
    fail(std::string(message));
}

// The caller starts with the flag true, reads one item for each true result, then sets the flag to
// whether a comma followed. `[1, 2,]` is accepted because the closing character is tested before
// the comma, while `[1 2]` fails at the 2. The closing character is not consumed here.
bool Reader::more(char close, bool& comma_before) {
    skip_ws();
    begin_token();
    if (pos_ >= text_.size()) return false;  // the caller's closing character reports it
    if (text_[pos_] == close) return false;
    if (!comma_before) fail("Expected comma");
    return true;
}

Reader::Nest::Nest(Reader& r) : r_(r) {
    // Tested before the decrement, so the counter cannot wrap below zero. A budget of 1 is enough
    // for skip_value() to pass over `5` but not `[]`, which takes one unit for the value and
    // another for its contents.
    if (r.budget_ == 0) r.fail("Exceeded recursion limit");
    --r.budget_;
}

// ---- identifiers ---------------------------------------------------------------------------

std::string_view Reader::plain_ident_at(std::size_t at) const {
    // ASCII names take the fast path; anything else asks Unicode's identifier classes.
    auto ascii_start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    auto ascii_continue = [&](char c) { return ascii_start(c) || is_ascii_digit(c); };
    // Looks only: pos_ stays put, whitespace is not skipped, and an empty view means that no name
    // starts at this offset.
    std::size_t end = at;
    if (end >= text_.size()) return {};
    char first = text_[end];
    if (static_cast<unsigned char>(first) < 0x80) {
        if (!ascii_start(first)) return {};
        ++end;
    } else {
        if (!ident_start(decode(text_, end))) return {};
    }
    while (end < text_.size()) {
        char c = text_[end];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (!ascii_continue(c)) break;
            ++end;
            continue;
        }
        // Decoding goes through a copy because it advances past the character even when that
        // character turns out not to belong to the name.
        std::size_t q = end;
        if (!ident_continue(decode(text_, q))) break;
        end = q;
    }
    return text_.substr(at, end - at);
}

bool Reader::at_ident() {
    skip_ws();
    // An answer of true is not a promise that ident() will succeed: `r#"` also begins a raw
    // string, which ident() refuses. Code that accepts both must test for strings first, as
    // skip_value() does.
    if (text_.substr(pos_, 2) == "r#") return true;
    return !plain_ident_at(pos_).empty();
}

std::string_view Reader::ident() {
    skip_ws();
    begin_token();
    if (pos_ >= text_.size()) fail("Unexpected end of RON");
    // Takes the name from tok_, so it may be called only while the token still starts at the name.
    // Moving pos_ to the end makes the reported span cover all of it.
    auto invalid = [&](std::size_t end) {
        std::string_view name = text_.substr(tok_, end - tok_);
        pos_ = end;
        fail("Found invalid std identifier `" + std::string(name) + "`, try the raw identifier `r#" +
             std::string(name) + "` instead");
    };
    auto run_end = [&](std::size_t from) {  // the end of a run of raw-identifier characters
        std::size_t end = from;
        while (end < text_.size()) {
            std::size_t q = end;
            if (!raw_continue(decode(text_, q))) break;
            end = q;
        }
        return end;
    };
    if (text_.substr(pos_, 2) == "r#") {
        // `r#"` opens a raw string, so it is refused before the hash is taken as the mark of a raw
        // identifier.
        if (pos_ + 2 < text_.size() && text_[pos_ + 2] == '"') fail("Expected identifier");
        std::size_t end = run_end(pos_ + 2);
        if (end == pos_ + 2) fail("Expected identifier");
        // The `r#` mark is left out of the result, so `r#abc` and `abc` compare equal for the
        // caller.
        std::string_view name = text_.substr(pos_ + 2, end - pos_ - 2);
        pos_ = end;
        return name;
    }
    // A string of any form is refused where a name must stand: b"..", b'..', r"..", br"..", br#".."#.
    char c = text_[pos_];
    auto at = [&](std::size_t k, char want) { return pos_ + k < text_.size() && text_[pos_ + k] == want; };
    // Only the character after the prefix decides, so ordinary names such as `b`, `r` or `bread`
    // pass this test.
    if ((c == 'b' && (at(1, '"') || at(1, '\''))) || (c == 'r' && at(1, '"')) ||
        (c == 'b' && at(1, 'r') && (at(2, '"') || at(2, '#')))) {
        fail("Expected identifier");
    }
    std::string_view name = plain_ident_at(pos_);
    if (name.empty()) {
        // A name that begins with a digit, '.', '+' or '-' would need the raw form.
        if (is_ascii_digit(c) || c == '.' || c == '+' || c == '-') {
            std::size_t end = run_end(pos_);
            // The raw form is suggested only when the run holds something besides digits, dots and
            // signs. `3d-model` gets the hint `r#3d-model`, while `12.5` is simply a number in the
            // wrong place and gets the general message.
            if (end > pos_ + 1 || !is_ascii_digit(c)) {
                bool wordy = false;
                for (std::size_t i = pos_; i < end; ++i)
                    if (!is_ascii_digit(text_[i]) && text_[i] != '.' && text_[i] != '+' && text_[i] != '-') wordy = true;
                if (wordy) invalid(end);
            }
        }
        fail("Expected identifier");
    }
    std::size_t end = pos_ + name.size();
    // `foo-bar` is refused as a whole instead of being read as `foo` with a stray `-bar` left
    // over. In `a..b` the name is `a` and the cursor stops at the dots.
    if (end < text_.size() && (text_[end] == '.' || text_[end] == '+' || text_[end] == '-')) {
        // `..` after a name is a range, which belongs to whatever reads next.
        if (!(text_[end] == '.' && end + 1 < text_.size() && text_[end + 1] == '.')) invalid(run_end(end));
    }
    pos_ = end;
    return name;
}

// ---- strings -------------------------------------------------------------------------------

std::string Reader::string() {
    skip_ws();
    begin_token();
    if (pos_ >= text_.size()) fail("Unexpected end of RON");
    if (text_[pos_] == 'r' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '#')) {
        std::size_t p = pos_ + 1;
        // The hashes are counted because only a quote followed by the same number closes the
        // string: `r#"a"b"#` yields `a"b`. Backslashes have no meaning in this form, so the body
        // is copied unchanged.
        std::size_t hashes = 0;
        while (p < text_.size() && text_[p] == '#') ++hashes, ++p;
        if (p >= text_.size() || text_[p] != '"') fail("Expected string");
        ++p;
        std::string close = "\"" + std::string(hashes, '#');
        std::size_t end = text_.find(close, p);
        if (end == std::string_view::npos) {
            // The cursor goes to the end so that the error covers the whole unclosed string from
            // its opening.
            pos_ = text_.size();
            fail("Expected end of string");
        }
        pos_ = end + close.size();
        return std::string(text_.substr(p, end - p));
    }
    if (text_[pos_] != '"') fail("Expected string");
    ++pos_;
    std::string out;
    // run marks the first byte not yet copied to out. Plain text is appended in one piece when an
    // escape or the closing quote is reached, and run is reset after each escape.
    std::size_t run = pos_;
    for (;;) {
        if (pos_ >= text_.size()) fail("Expected end of string");
        char c = text_[pos_];
        if (c == '"') {
            out.append(text_.substr(run, pos_ - run));
            ++pos_;
            return out;
        }
        if (c != '\\') {
            ++pos_;
            continue;
        }
        out.append(text_.substr(run, pos_ - run));
        // Remembers the backslash, so an escape error covers just the escape and not the string
        // from its opening quote.
        std::size_t esc = pos_++;
        if (pos_ >= text_.size()) fail("Expected end of string");
        char e = text_[pos_++];
        switch (e) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case '\'': out += '\''; break;
            case '0': out += '\0'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (pos_ >= text_.size() || text_[pos_] != '{') fail_span(esc, pos_, "Invalid escape sequence");
                std::size_t close = text_.find('}', pos_);
                // With no closing brace the count is 0, which makes the test below fail and avoids
                // computing a length from npos.
                std::size_t digits = close == std::string_view::npos ? 0 : close - pos_ - 1;
                std::uint32_t cp = 0;
                auto first = text_.data() + pos_ + 1;
                auto [ptr, ec] = std::from_chars(first, first + digits, cp, 16);
                // Takes one to six hex digits, all of them consumed, and a code point that UTF-8
                // can encode. The surrogate and upper limits must be tested before the encoding
                // step, because U8_APPEND_UNSAFE checks nothing and buf holds just the four bytes
                // that U+10FFFF needs.
                if (digits < 1 || digits > 6 || ec != std::errc{} || ptr != first + digits || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp <= 0xDFFF)) {
                    pos_ = close == std::string_view::npos ? text_.size() : close + 1;
                    fail_span(esc, pos_, "Invalid escape sequence");
                }
                pos_ = close + 1;
                char buf[4];
                int32_t n = 0;
                U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), n, static_cast<UChar32>(cp));
                out.append(buf, static_cast<std::size_t>(n));
                break;
            }
            case 'x': {
                std::uint32_t byte = 0;
                auto first = text_.data() + pos_;
                auto [ptr, ec] = std::from_chars(first, first + std::min<std::size_t>(2, text_.size() - pos_), byte, 16);
                // Exactly two hex digits are required. `\x4g` stops the parse after one digit, and
                // so does a text that ends early, so both fail here.
                if (ec != std::errc{} || ptr != first + 2) fail_span(esc, pos_, "Invalid escape sequence");
                pos_ += 2;
                // The value goes in as a raw byte, not as a code point, so `\xC3\xA9` together
                // make one character.
                out += static_cast<char>(byte);
                break;
            }
            default:
                fail_span(esc, pos_, "Invalid escape sequence");
        }
        run = pos_;
        // Bytes from \x escapes must form UTF-8 together with what stands around them; checked
        // once the string is complete.
        if (e == 'x' && (pos_ >= text_.size() || text_[pos_] != '\\' || pos_ + 1 >= text_.size() ||
                         text_[pos_ + 1] != 'x')) {
            // Reached only when no further `\x` follows directly, so `\xC3\xA9` is judged after
            // its second byte, whereas `\xC3` alone fails. The check covers all of out so far, and
            // earlier text has to be complete by this point.
            std::size_t check = 0;
            bool valid = true;
            while (check < out.size()) {
                int32_t i = static_cast<int32_t>(check);
                UChar32 ch;
                U8_NEXT(reinterpret_cast<const uint8_t*>(out.data()), i, static_cast<int32_t>(out.size()), ch);
                if (ch < 0) valid = false;
                check = static_cast<std::size_t>(i);
            }
            if (!valid) fail_span(esc, pos_, "Invalid string escape: bytes do not form UTF-8");
        }
    }
}

bool Reader::boolean() {
    skip_ws();
    begin_token();
    // The whole word is compared, so `trueish` is not read as true with letters left over.
    std::string_view word = plain_ident_at(pos_);
    if (word == "true" || word == "false") {
        pos_ += word.size();
        return word == "true";
    }
    if (pos_ >= text_.size()) fail("Unexpected end of RON");
    fail("Expected boolean");
}

// ---- numbers -------------------------------------------------------------------------------

struct Reader::Number {
    bool negative = false;
    unsigned base = 10;
    std::string_view digits;  // underscores included
    // Offset of the first digit, after any sign and base prefix. parse_digits() needs it to point
    // an error at one digit.
    std::size_t digits_at = 0;
    bool is_float = false;    // has a fraction or exponent
    std::string_view suffix;  // a type suffix, if one follows
    std::size_t end = 0;      // position after the number and its suffix
    std::size_t suffix_at = 0;
};

// Finds where a number ends and what its parts are, without converting it or moving pos_; the
// caller does both. Errors start at tok_, which must already mark the number. Without allow_float
// the scan of `1.5` stops after the 1.
Reader::Number Reader::scan_number(bool allow_float) {
    Number n;
    std::size_t p = pos_;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) n.negative = text_[p++] == '-';
    if (p + 1 < text_.size() && text_[p] == '0' && (text_[p + 1] == 'x' || text_[p + 1] == 'o' || text_[p + 1] == 'b')) {
        n.base = text_[p + 1] == 'x' ? 16 : text_[p + 1] == 'o' ? 8 : 2;
        p += 2;
    }
    if (p < text_.size() && text_[p] == '_') fail_span(tok_, p + 1, "Unexpected leading underscore in a number");
    n.digits_at = p;
    auto digit_like = [&](char c) {
        // In base 16 the letters a to f are digits, so `0x1f32` is a single number with no suffix,
        // while `0xFFu8` ends at the u and has one.
        if (n.base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == '_';
        if (n.base == 10) return is_ascii_digit(c) || c == '_';
        return is_ascii_digit(c) || c == '_';  // stray digits are reported as invalid for the base
    };
    while (p < text_.size() && digit_like(text_[p])) ++p;
    if (n.base == 10 && allow_float) {
        // A dot followed by another dot is a range, so `1..5` gives the number 1 and leaves `..5`
        // unread.
        if (p < text_.size() && text_[p] == '.' && !(p + 1 < text_.size() && text_[p + 1] == '.')) {
            n.is_float = true;
            ++p;
            if (p < text_.size() && text_[p] == '_') fail_span(tok_, p + 1, "Unexpected underscore in float");
            while (p < text_.size() && (is_ascii_digit(text_[p]) || text_[p] == '_')) ++p;
        }
        if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
            std::size_t q = p + 1;
            if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
            // An `e` counts as an exponent only if a digit follows it, after an optional sign. In
            // `1e` the letter stays outside the number.
            if (q < text_.size() && is_ascii_digit(text_[q])) {
                n.is_float = true;
                p = q;
                while (p < text_.size() && (is_ascii_digit(text_[p]) || text_[p] == '_')) ++p;
            }
        }
    }
    n.digits = text_.substr(n.digits_at, p - n.digits_at);
    n.end = p;
    std::string_view rest = plain_ident_at(p);
    if (!rest.empty() && is_type_suffix(rest)) {
        n.suffix = rest;
        n.suffix_at = p;
        n.end = p + rest.size();
    }
    return n;
}

// The magnitude of the digits, with underscores skipped. On overflow the returned value has
// wrapped and means nothing, so the flag must be looked at first.
std::uint64_t Reader::parse_digits(std::string_view digits, unsigned base, std::size_t at, bool& overflow) {
    std::uint64_t v = 0;
    overflow = false;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        char c = digits[i];
        if (c == '_') continue;
        unsigned d = is_ascii_digit(c) ? static_cast<unsigned>(c - '0')
                                       : static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        if (d >= base) {
            pos_ = at + i + 1;
            fail_span(at + i, at + i + 1, "Invalid digit `" + std::string(1, c) + "` for base " + std::to_string(base) + " integers");
        }
        // Tests v * base + d against the 64-bit limit without computing it. After
        // 1844674407370955161 in base 10, a 5 just reaches the largest value, while a 6 lowers the
        // right side to 1844674407370955160 and sets the flag. The loop goes on, so an invalid
        // digit further along is still reported.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / base) overflow = true;
        v = v * base + d;
    }
    return v;
}

// Sign and magnitude of an integer of `kind`, checked against its range; shared by both widths.
std::uint64_t Reader::integer(IntKind kind, bool& negative) {
    skip_ws();
    begin_token();
    const IntInfo& want = info(kind);
    auto wrong_type = [&] {
        fail("Expected " + std::string(want.desc) + " but found " + std::string(text_.substr(tok_, pos_ - tok_)) + " instead");
    };
    negative = false;
    if (pos_ + 1 < text_.size() && text_[pos_] == 'b' && text_[pos_ + 1] == '\'') {
        // A byte literal gives a u8, and only a u8.
        std::size_t close = text_.find('\'', pos_ + 2);
        std::string_view body = close == std::string_view::npos ? std::string_view{} : text_.substr(pos_ + 2, close - pos_ - 2);
        pos_ = close == std::string_view::npos ? text_.size() : close + 1;
        // The cursor is already past the literal, so the message can quote it in full.
        if (kind != IntKind::U8) wrong_type();
        if (body.size() == 1 && static_cast<unsigned char>(body[0]) < 0x80) return static_cast<unsigned char>(body[0]);
        if (body.size() == 2 && body[0] == '\\') {
            switch (body[1]) {
                case 'n': return '\n';
                case 'r': return '\r';
                case 't': return '\t';
                case '0': return 0;
                case '\\': return '\\';
                case '\'': return '\'';
                case '"': return '"';
                default: break;
            }
        }
        if (body.size() == 4 && body[0] == '\\' && body[1] == 'x') {
            unsigned v = 0;
            auto [ptr, ec] = std::from_chars(body.data() + 2, body.data() + 4, v, 16);
            if (ec == std::errc{} && ptr == body.data() + 4) return v;
        }
        fail("Expected byte literal");
    }
    if (pos_ >= text_.size()) fail("Unexpected end of RON");
    char c = text_[pos_];
    // A sign followed by an underscore counts as a start so that scan_number() can give the more
    // exact message about leading underscores.
    bool starts = is_ascii_digit(c) || ((c == '+' || c == '-') && pos_ + 1 < text_.size() &&
                                        (is_ascii_digit(text_[pos_ + 1]) || text_[pos_ + 1] == '_'));
    if (c == '_' && pos_ + 1 < text_.size() && is_ascii_digit(text_[pos_ + 1]))
        fail_span(pos_, pos_ + 1, "Unexpected leading underscore in a number");
    if (!starts) fail("Expected integer");
    Number n = scan_number(false);
    if (n.digits.empty()) {
        pos_ = n.end;
        fail("Expected integer");
    }
    // A suffix does not choose the type; it may only confirm the one asked for. With U8 wanted,
    // `5` and `5u8` are accepted and `5i32` is refused.
    if (!n.suffix.empty() && n.suffix != want.suffix) {
        pos_ = n.end;
        wrong_type();
    }
    bool overflow = false;
    std::uint64_t mag = parse_digits(n.digits, n.base, n.digits_at, overflow);
    pos_ = n.end;
    // -0 is zero in every kind; any other negative needs a signed kind.
    negative = n.negative && mag != 0;
    // For U8, `-1` has magnitude 1 against a min of 0 and fails. For I8, `-128` has magnitude 128
    // and just fits 0x80, while `128` exceeds 0x7F.
    if (overflow || mag > (negative ? want.min : want.max)) fail("Integer is out of bounds");
    return mag;
}

std::int64_t Reader::signed_int(IntKind kind) {
    bool negative = false;
    std::uint64_t mag = integer(kind, negative);
    // Negated while still unsigned, because the smallest i64 has a magnitude that no positive i64
    // can hold. For -128, 0 - 128 wraps to the bit pattern that the cast reads as -128.
    return negative ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
}

std::uint64_t Reader::unsigned_int(IntKind kind) {
    bool negative = false;
    // The sign can be dropped: integer() refuses a nonzero negative for unsigned kinds, and -0 is
    // reported as not negative.
    return integer(kind, negative);
}

template <class F>
F Reader::floating() {
    constexpr bool single = sizeof(F) == 4;
    const char* want = single ? "a 32-bit floating point number" : "a 64-bit floating point number";
    auto wrong_suffix = [&](std::string_view suffix) { return !suffix.empty() && suffix != (single ? "f32" : "f64"); };
    skip_ws();
    begin_token();
    if (pos_ >= text_.size()) fail("Unexpected end of RON");
    std::size_t p = pos_;
    bool negative = false;
    if (text_[p] == '+' || text_[p] == '-') negative = text_[p++] == '-';
    std::string_view word = plain_ident_at(p);
    // The word already includes any suffix, as in `inff32`, so the name is matched as a prefix and
    // the remainder must be empty or a float suffix. `infinity` fails that test and ends as an
    // ordinary error.
    for (std::string_view name : {std::string_view{"inf"}, std::string_view{"NaN"}}) {
        if (!word.starts_with(name)) continue;
        std::string_view suffix = word.substr(name.size());
        if (!suffix.empty() && suffix != "f32" && suffix != "f64") continue;
        pos_ = p + word.size();
        if (wrong_suffix(suffix))
            fail("Expected " + std::string(want) + " but found " + std::string(text_.substr(tok_, pos_ - tok_)) + " instead");
        F v = name == "inf" ? std::numeric_limits<F>::infinity() : std::numeric_limits<F>::quiet_NaN();
        return negative ? -v : v;
    }
    if (p < text_.size() && text_[p] == '_') fail_span(tok_, p + 1, "Unexpected leading underscore in a number");
    // A digit must come right after the sign, so `.5` is refused although `5.` is accepted.
    if (p >= text_.size() || !is_ascii_digit(text_[p])) fail("Expected float");
    // Starts again from pos_, so it reads the sign a second time. The digits it returns leave the
    // sign out.
    Number n = scan_number(true);
    pos_ = n.end;
    if (n.base != 10) fail("Expected float");
    if (wrong_suffix(n.suffix))
        fail("Expected " + std::string(want) + " but found " + std::string(text_.substr(tok_, pos_ - tok_)) + " instead");
    std::string clean;
    clean.reserve(n.digits.size() + 1);
    // Only a minus is put back, because std::from_chars does not accept a leading plus.
    if (negative) clean += '-';
    for (char c : n.digits)
        if (c != '_') clean += c;
    // Turns `5.` into `5.0`. back() is valid because a leading digit was required and other bases
    // were refused, so clean holds at least that digit.
    if (clean.back() == '.') clean += '0';
    // Straight from the digits to F: one correct rounding.
    F v = 0;
    auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Too large becomes infinity, too small zero, as a float parse rounds them.
        bool tiny = clean.find("e-") != std::string::npos || clean.find("E-") != std::string::npos;
        v = tiny ? F(0) : std::numeric_limits<F>::infinity();
        if (negative) v = -v;
    } else if (ec != std::errc{} || ptr != clean.data() + clean.size()) {
        fail("Expected float");
    }
    return v;
}

float Reader::f32() { return floating<float>(); }
double Reader::f64() { return floating<double>(); }

// ---- passing over values -------------------------------------------------------------------

void Reader::skip_string_like() {
    // "...", r#"..."#, b"...", br"...", 'c', b'c'
    std::size_t p = pos_;
    if (text_[p] == 'b') ++p;
    if (text_[p] == '\'') {
        // A backslash takes the next character with it, so the quote in `'\''` does not end the
        // literal. That step can carry q beyond the end, which is why the test below uses >=.
        std::size_t q = p + 1;
        while (q < text_.size() && text_[q] != '\'') q += text_[q] == '\\' ? 2 : 1;
        if (q >= text_.size()) {
            pos_ = text_.size();
            fail("Expected end of string");
        }
        pos_ = q + 1;
        return;
    }
    // Moves past a `b` prefix so that string() sees the quote it expects.
    pos_ = p;
    (void)string();
}

void Reader::skip_number_like() {
    // Any number form, inf and NaN, or a range of two numbers written with .. or ..=
    auto one = [&] {
        std::size_t p = pos_;
        if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
        std::string_view word = plain_ident_at(p);
        if (word.starts_with("inf") || word.starts_with("NaN")) {
            pos_ = p + word.size();
            return;
        }
        if (p >= text_.size() || !is_ascii_digit(text_[p])) fail("Expected float");
        // Only the extent of the number matters here. Its digits are not converted, so a value too
        // large for every type is still passed over.
        pos_ = scan_number(true).end;
    };
    one();
    // The dots must touch both numbers, since no whitespace is skipped here. A range such as `1..`
    // fails because the second number is required.
    if (text_.substr(pos_, 2) == "..") {
        pos_ += 2;
        if (pos_ < text_.size() && text_[pos_] == '=') ++pos_;
        one();
    }
}

// Passes over one complete value of any form and checks its syntax on the way, leaving pos_ just
// behind it. Strings are recognised before names because `r"` and `b"` begin with letters that
// could also start a name.
void Reader::skip_value() {
    Nest nest(*this);
    skip_ws();
    begin_token();
    if (pos_ >= text_.size()) fail("Unexpected end of RON");
    char c = text_[pos_];
    auto skip_seq = [&](char open, char close, bool entries) {
        // The message is empty because each caller has already seen the opening character.
        expect(open, "");
        // A second unit of the budget, on top of the one for the value itself, so each level of
        // brackets costs two.
        Nest inner(*this);
        bool comma = true;
        while (more(close, comma)) {
            skip_value();
            // The first value may turn out to be a key. In parentheses the colon is optional, so
            // `(1, 2)` and `(x: 1)` go through the same loop, but in braces an entry without one
            // is an error.
            if (entries) {
                skip_ws();
                if (eat(':')) {
                    skip_value();
                } else if (close == '}') {
                    begin_token();
                    fail("Expected colon");
                }
            }
            comma = eat_comma();
        }
        expect(close, close == ')' ? "Expected closing `)`" : close == ']' ? "Expected closing `]`" : "Expected closing `}`");
    };
    if (c == '(') return skip_seq('(', ')', true);  // a tuple, or a record's fields without a name
    if (c == '[') return skip_seq('[', ']', false);
    if (c == '{') return skip_seq('{', '}', true);
    // `r#` alone is ambiguous. Followed by a quote or another hash it starts a raw string;
    // followed by anything else, as in `r#type`, it falls through to the identifier branch.
    if (c == '"' || c == '\'' || (c == 'b' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\'')) ||
        (c == 'r' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '#') &&
         !(text_[pos_ + 1] == '#' && pos_ + 2 < text_.size() && text_[pos_ + 2] != '"' && text_[pos_ + 2] != '#')))
        return skip_string_like();
    if (c == 'b' && pos_ + 2 < text_.size() && text_[pos_ + 1] == 'r' && (text_[pos_ + 2] == '"' || text_[pos_ + 2] == '#')) {
        // Steps past the `b` so that the text starts at `r`, the form that string() recognises as
        // raw.
        ++pos_;
        return skip_string_like();
    }
    if (is_ascii_digit(c) || c == '+' || c == '-') return skip_number_like();
    if (at_ident()) {
        std::string_view word = ident();
        // These words are complete values, so a parenthesis after them is not taken as their field
        // list.
        if (word == "inf" || word == "NaN" || word == "inff32" || word == "NaNf32") return;
        // A bare name, or a name with a tuple or field list.
        if (peek() == '(') skip_seq('(', ')', true);
        return;
    }
    std::size_t at = pos_;
    // Decodes a whole code point so that the message shows a multi-byte character intact and the
    // span covers all its bytes. A malformed byte is shown as U+FFFD.
    UChar32 ch = decode(text_, at);
    std::string shown;
    char buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), n, ch);
    shown.assign(buf, static_cast<std::size_t>(n));
    pos_ = at;
    fail("Unexpected char `" + shown + "`");
}

}  // namespace shared::ron
