/*
 * Chooses the launcher's language and looks up its texts. load passes the code from choose_code
 * and the two embedded texts to from_texts, which fills a table for the chosen language and an
 * English fallback. get searches them in that order, and format starts from what get finds.
 */
#include "launcher/lang.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/utf8.hpp"
#include "os/env.hpp"
#include "os/paths.hpp"
#include "shared/data.hpp"

namespace embedded {
std::string_view lang_en();
std::string_view lang_th();
}  // namespace embedded

namespace launcher::lang {

// The pointer only selects the overload for Saved; its value is not used.
inline const shared::data::Record<Saved>& ron_record(const Saved*) {
    static const shared::data::Record<Saved> r{"Saved", {shared::data::opt<&Saved::language>("language")}};
    return r;
}

std::optional<std::string> saved_language(const std::filesystem::path& settings_file) {
    std::ifstream in(settings_file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets just the output stream's fail bit and continues as empty text, which the
    // parser then judges.
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return language_of(std::move(text).str());
}

std::optional<std::string> language_of(std::string_view settings_text) {
    if (!base::valid_utf8(settings_text)) return std::nullopt;
    auto saved = shared::data::parse<Saved>(settings_text);
    if (!saved) return std::nullopt;
    return saved->language;
}

std::string choose_code() {
    if (auto v = os::env::text("TOVEL_LANG")) return *v;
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
    // English is parsed for either language because it backs up missing keys; for "en" the
    // finished table is copied.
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
    // This view points at the caller's key, so it must not outlive that text; the views above
    // point into the tables.
    return key;
}

std::string LauncherLang::counted(std::string_view key, long long count) const {
    return shared::lang::counted_key(current_, fallback_, key, count);
}

std::string LauncherLang::format(std::string_view key, std::initializer_list<Arg> args) const {
    std::string text(get(key));
    for (const auto& a : args) {
        const std::string placeholder = "{" + std::string(a.name) + "}";
        std::string out;
        std::size_t at = 0;
        // The search goes on behind each placeholder in the old text, so a value containing its
        // own placeholder is not expanded again. Later arguments do see earlier values. "{done} of
        // {total}" with done "1.5" first becomes "1.5 of {total}".
        for (std::size_t hit; (hit = text.find(placeholder, at)) != std::string::npos; at = hit + placeholder.size())
            out.append(text, at, hit - at).append(a.value);
        out.append(text, at);
        text = std::move(out);
    }
    return text;
}

}  // namespace launcher::lang
