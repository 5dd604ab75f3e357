#include "launcher/lang.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "os/paths.hpp"
#include "shared/data.hpp"

namespace embedded {
std::string_view lang_en();
std::string_view lang_th();
}  // namespace embedded

namespace launcher::lang {

inline const shared::data::Record<Saved>& ron_record(const Saved*) {
    static const shared::data::Record<Saved> r{"Saved", {shared::data::opt<&Saved::language>("language")}};
    return r;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        char32_t min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, min = 0x10000;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        char32_t cp = b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
        i += len;
    }
    return true;
}

std::optional<std::string> saved_language(const std::filesystem::path& settings_file) {
    std::ifstream in(settings_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return language_of(std::move(text).str());
}

std::optional<std::string> language_of(std::string_view settings_text) {
    if (!valid_utf8(settings_text)) return std::nullopt;
    auto saved = shared::data::parse<Saved>(settings_text);
    if (!saved) return std::nullopt;
    return saved->language;
}

std::string choose_code() {
    if (const char* v = std::getenv("TOVEL_LANG"); v && valid_utf8(v)) return v;
    if (auto file = os::paths::settings_file()) {
        if (auto code = saved_language(*file)) return *code;
    }
    return "th";
}

LauncherLang LauncherLang::load() { return from_texts(choose_code(), embedded::lang_en(), embedded::lang_th()); }

LauncherLang LauncherLang::from_texts(std::string_view code, std::string_view english, std::string_view thai) {
    auto parse = [](std::string_view text, shared::lang::LangTable& out) {
        auto table = shared::lang::parse_lang_file(text);
        if (!table) {
            std::fprintf(stderr, "the built-in language files parse: %s\n", table.error().text().c_str());
            std::abort();
        }
        out.swap(table.value());
    };
    LauncherLang l;
    parse(english, l.fallback_);
    if (code == "en")
        l.current_ = l.fallback_;
    else
        parse(thai, l.current_);
    return l;
}

std::string_view LauncherLang::get(std::string_view key) const {
    if (auto it = current_.find(key); it != current_.end()) return it->second;
    if (auto it = fallback_.find(key); it != fallback_.end()) return it->second;
    return key;
}

std::string LauncherLang::format(std::string_view key, std::initializer_list<Arg> args) const {
    std::string text(get(key));
    for (const auto& a : args) {
        const std::string placeholder = "{" + std::string(a.name) + "}";
        std::string out;
        std::size_t at = 0;
        for (std::size_t hit; (hit = text.find(placeholder, at)) != std::string::npos; at = hit + placeholder.size())
            out.append(text, at, hit - at).append(a.value);
        out.append(text, at);
        text = std::move(out);
    }
    return text;
}

}  // namespace launcher::lang
