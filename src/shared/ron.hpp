// The RON text reader: tokens, reading position, nesting budget and reading errors.
// Typed readers (records, lists, maps, enumerations) are built on it in data.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/expected.hpp"

namespace shared::ron {

// Line and column, both counted from 1; columns count grapheme clusters.
struct Position {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    bool operator==(const Position&) const = default;
};

struct Error {
    std::string message;
    Position start;  // where the piece of text read last before the error begins
    Position end;    // the reading position when the error arose

    // "line:col: message", or "line:col-line:col: message" when start and end differ.
    std::string text() const;
};

// Thrown inside a reading and caught by the file entry; it never leaves this library.
struct Failure : std::exception {
    Error error;
    explicit Failure(Error e) : error(std::move(e)) {}
    const char* what() const noexcept override { return error.message.c_str(); }
};

// Optional format extensions a file may switch on with #![enable(...)].
enum Extension : std::uint8_t {
    kUnwrapNewtypes = 1,
    kImplicitSome = 2,
    kUnwrapVariantNewtypes = 4,
    kExplicitStructNames = 8,
};

inline constexpr std::uint32_t kDefaultBudget = 128;

// Integer kinds a number may be read as.
enum class IntKind : std::uint8_t { U8, U16, U32, U64, I8, I16, I32, I64 };

class Reader {
public:
    // Opens a reader: passes over leading whitespace, comments and extension attributes.
    explicit Reader(std::string_view text, std::uint32_t budget = kDefaultBudget);

    // Passes over whitespace and comments.
    void skip_ws();
    // After whitespace: whether the text has ended.
    bool at_end();
    // After whitespace: the next byte, or 0 at the end.
    char peek();
    // After whitespace: takes c if it follows.
    bool eat(char c);
    // After whitespace: takes c, else fails with message.
    void expect(char c, std::string_view message);
    // Takes a comma if one follows.
    bool eat_comma() { return eat(','); }

    // The comma rule: before each element of a list, map, tuple or record. Returns whether an
    // element follows (false at `close`, which is left for the caller to take).
    bool more(char close, bool& comma_before);

    // An identifier by the identifier rule; a raw identifier yields its name without `r#`.
    std::string_view ident();
    // Whether an identifier starts here (plain or raw); nothing is taken.
    bool at_ident();

    std::string string();
    bool boolean();
    // An integer of the given kind, returned widened; range and suffix checks included.
    std::int64_t signed_int(IntKind kind);
    std::uint64_t unsigned_int(IntKind kind);
    float f32();
    double f64();

    // Passes over one complete value of any form.
    void skip_value();

    // One unit of the nesting budget, given back when the guard goes.
    class Nest {
    public:
        explicit Nest(Reader& r);
        ~Nest() { ++r_.budget_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

    private:
        Reader& r_;
    };

    unsigned extensions() const { return ext_; }
    bool has(Extension e) const { return (ext_ & e) != 0; }

    // Set by `Some(` under the unwrapped-variant-newtypes extension: the next record or tuple
    // shares the parentheses already opened. Reading it clears the flag.
    void set_unwrapped(bool on) { unwrapped_ = on; }
    bool take_unwrapped() { return std::exchange(unwrapped_, false); }

    // Cheap save and restore for lookahead.
    struct Mark {
        std::size_t pos, tok;
    };
    Mark mark() const { return {pos_, tok_}; }
    void reset(Mark m) { pos_ = m.pos; tok_ = m.tok; }

    // Fails at the current token: from its start to the reading position.
    [[noreturn]] void fail(std::string message) const;
    [[noreturn]] void fail_span(std::size_t start, std::size_t end, std::string message) const;
    // Marks the start of the token about to be read (after whitespace).
    void begin_token() { tok_ = pos_; }
    std::size_t pos() const { return pos_; }
    std::size_t token_start() const { return tok_; }
    std::string_view text() const { return text_; }

    Position position_of(std::size_t offset) const;

private:
    void skip_block_comment();
    void read_extensions();
    std::string_view plain_ident_at(std::size_t at) const;
    struct Number;
    Number scan_number(bool allow_float);
    std::uint64_t integer(IntKind kind, bool& negative);
    std::uint64_t parse_digits(std::string_view digits, unsigned base, std::size_t at, bool& overflow);
    template <class F>
    F floating();
    void skip_string_like();
    void skip_number_like();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t tok_ = 0;
    std::uint32_t budget_;
    unsigned ext_ = 0;
    bool unwrapped_ = false;
};

// Wraps an identifier for a message: `name`, or `r#name` when it is not a plain identifier.
std::string quote_ident(std::string_view name);
// Whether the name is a plain identifier (letter or _ first, then letters, digits, _).
bool is_plain_ident(std::string_view name);

// "zero elements", "one element", "3 elements".
std::string count_text(std::size_t n);

// Value or reading error: what every file entry returns.
template <class T>
using Parsed = base::Expected<T, Error>;

}  // namespace shared::ron
