/*
 * Loads language tables and turns a text key plus arguments into display text. Loading checks the
 * code, reads and parses the chosen table, then does the same for English, and either failure
 * fails the whole load. Lookups go through get, which tries the chosen table first; format expands
 * placeholders in what get returns. counted_key picks a key beforehand, so its result is meant to
 * be passed on to get or format.
 */
#include "shared/lang.hpp"

#include <charconv>

#include "shared/env.hpp"
#include "shared/text.hpp"

namespace shared::lang {

ron::Parsed<LangTable> parse_lang_file(std::string_view text) { return data::parse<LangTable>(text); }

// ---- lookup --------------------------------------------------------------------------------

namespace {

template <class F>
std::string shortest(F v) {
    // Fixed notation: no exponent, as "0.5" or "1500"; the digits are the shortest that read back.
    char buf[400];
    // A double near 1.8e308 has 309 digits before the point, so 400 bytes leave room. to_chars
    // writes no terminator, hence the string built from two pointers.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return std::to_string(v);
    return std::string(buf, end);
}

// The code names one file inside lang/: nothing that could lead the path elsewhere.
}  // namespace

std::string Arg::number_text(long long v) { return std::to_string(v); }
std::string Arg::number_text(unsigned long long v) { return std::to_string(v); }
std::string Arg::float_text(float v) { return shortest(v); }
std::string Arg::float_text(double v) { return shortest(v); }

base::Result<LangTable> load_table(std::string_view code, const DataSource& source) {
    // Must come before the path is built, because the code becomes part of it.
    if (!plain_file_name(code))
        return base::error("language code '" + std::string(code) + "' must be a plain name, without '/', '\\' or '..'");
    const std::string path = "lang/" + std::string(code) + ".ron";
    auto text = read_data_text(source, path);
    if (!text) return std::move(text).take_error();
    auto table = parse_lang_file(*text);
    if (!table) return base::error(path + ": " + table.error().text());
    return std::move(table).value();
}

base::Result<Lang> Lang::load(std::string_view code, const DataSource& source) {
    auto current = load_table(code, source);
    if (!current) return std::move(current).take_error();
    auto english = load_table("en", source);
    if (!english) return std::move(english).take_error();
    return Lang{std::string(code), std::move(*current), std::move(*english)};
}

base::Result<Lang> Lang::from_env(const DataSource& source) {
    return load(env_text("TOVEL_LANG").value_or("th"), source);
}

base::Result<Lang> Lang::from_texts(std::string_view code, std::string_view text, std::string_view english) {
    auto current = parse_lang_file(text);
    if (!current) return base::error(std::string(code) + ": " + current.error().text());
    auto fallback = parse_lang_file(english);
    if (!fallback) return base::error("en: " + fallback.error().text());
    return Lang{std::string(code), std::move(current).value(), std::move(fallback).value()};
}

std::string_view Lang::get(std::string_view key) const {
    // A key present with an empty text counts as found and does not fall through to English. The
    // view points into the table, so it must not outlive it.
    if (auto it = current.find(key); it != current.end()) return it->second;
    if (auto it = fallback.find(key); it != fallback.end()) return it->second;
    return key;
}

std::string counted_key(const LangTable& current, const LangTable& fallback, std::string_view key, long long count) {
    if (count != 1) return std::string(key);
    std::string one = std::string(key) + ".one";
    if (current.contains(one)) return one;
    // Tested before the English singular: if the chosen table has "item" but not "item.one", a
    // count of 1 gives "item" even when English has both.
    if (current.contains(key)) return std::string(key);
    return fallback.contains(one) ? one : std::string(key);
}

std::string Lang::format(std::string_view key, std::initializer_list<Arg> args) const {
    return format(key, std::span<const Arg>(args.begin(), args.size()));
}

std::string Lang::format(std::string_view key, std::span<const Arg> args) const {
    // One pass over the text: a value, once written, is never looked at again, so a value
    // holding "{other}" stays as it is.
    const std::string_view text = get(key);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            const std::string_view rest = text.substr(i + 1);
            const Arg* hit = nullptr;
            for (const auto& a : args) {
                // The size test keeps the index of the closing brace in range. Requiring that
                // brace stops an argument "name" from matching "{names}".
                if (rest.size() > a.name.size() && rest.starts_with(a.name) && rest[a.name.size()] == '}') {
                    hit = &a;
                    break;
                }
            }
            if (hit) {
                out += hit->value;
                i += hit->name.size() + 2;
                continue;
            }
        }
        // An unmatched brace is copied alone and the scan resumes right after it, so "{{n}" with n
        // = 5 becomes "{5".
        out += text[i++];
    }
    return out;
}

}  // namespace shared::lang
