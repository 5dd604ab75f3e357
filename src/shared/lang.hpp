// Language tables (lang/<code>.ron): text key to text; then the lookup the interface uses.
#pragma once

#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "base/result.hpp"
#include "shared/data.hpp"
#include "shared/data_pack.hpp"

namespace shared::lang {

using LangTable = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

ron::Parsed<LangTable> parse_lang_file(std::string_view text);

// ---- lookup --------------------------------------------------------------------------------

// A named argument of Lang::format, with its value written as text: texts as they are, whole
// numbers in decimal, floats in plain decimal notation (no exponent) that reads back the same.
struct Arg {
    std::string_view name;
    std::string value;

    Arg(std::string_view n, std::string_view v) : name(n), value(v) {}
    Arg(std::string_view n, const char* v) : name(n), value(v) {}
    Arg(std::string_view n, const std::string& v) : name(n), value(v) {}
    Arg(std::string_view n, bool v) : name(n), value(v ? "true" : "false") {}
    template <class T>
        requires std::is_arithmetic_v<T> && (!std::same_as<T, bool>) && (!std::same_as<T, char>)
    Arg(std::string_view n, T v) : name(n), value(number_text(v)) {}

private:
    static std::string number_text(long long v);
    static std::string number_text(unsigned long long v);
    template <class T>
    static std::string number_text(T v) {
        if constexpr (std::is_floating_point_v<T>) {
            return float_text(v);
        } else if constexpr (std::is_signed_v<T>) {
            return number_text(static_cast<long long>(v));
        } else {
            return number_text(static_cast<unsigned long long>(v));
        }
    }
    static std::string float_text(float v);
    static std::string float_text(double v);
};

// The chosen language's texts with English behind them.
struct Lang {
    std::string code;
    LangTable current;
    LangTable fallback;  // English

    // lang/{code}.ron, then lang/en.ron. A code that is not a plain file name is refused.
    static base::Result<Lang> load(std::string_view code, const DataSource& source = data_source());
    // load() of TOVEL_LANG, or of "th" when it is unset or not UTF-8.
    static base::Result<Lang> from_env(const DataSource& source = data_source());
    // From texts already in hand (the built-in copies); errors name the code, or "en".
    static base::Result<Lang> from_texts(std::string_view code, std::string_view text, std::string_view english);

    // The chosen language's text, else the English one, else the key itself (the view is then
    // of `key`, so it lives as long as the caller's text).
    std::string_view get(std::string_view key) const;
    // get(key) with every {name} of an argument replaced by its value. Placeholders no argument
    // names stay as they are; a value is never searched for placeholders itself.
    std::string format(std::string_view key, std::initializer_list<Arg> args) const;
    std::string format(std::string_view key, std::span<const Arg> args) const;
};

// The key of the text for `count` things, for a language table with English behind it:
// "`key`.one" for exactly one where the table whose text would show has that form, else `key`.
// A language without plurals leaves the form out or gives it the same text; a chosen language's
// text is never swapped for the English singular.
[[nodiscard]] std::string counted_key(const LangTable& current, const LangTable& fallback, std::string_view key,
                                      long long count);

// One language file by code, errors beginning with its path.
base::Result<LangTable> load_table(std::string_view code, const DataSource& source = data_source());

}  // namespace shared::lang
