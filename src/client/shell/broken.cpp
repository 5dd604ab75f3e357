/*
 * Finds out whether the required game data loads and, if not, prepares what the broken-install
 * window shows. check_data runs the loaders in list order, and the first error text goes through
 * failed_file, which extracts a file name, and then where, which puts the folder in front. The
 * language, page and message helpers supply the window's texts without reading data files. No
 * state is kept between calls.
 */
#include "client/shell/broken.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "client/shell/audio.hpp"
#include "shared/balance_rules.hpp"
#include "shared/items.hpp"
#include "shared/protocol/game_data.hpp"

namespace embedded {
std::string_view client_lang_en();
std::string_view client_lang_th();
}  // namespace embedded

namespace client::broken {

std::vector<Requirement> game_requirements() {
    return {
        {"lang/th.ron",
         [](const shared::DataSource& s) -> base::Status {
             // The loaded value is discarded; only the error is passed on, and the same holds for
             // the two loaders below.
             if (auto lang = shared::lang::Lang::load("th", s); !lang) return std::move(lang).take_error();
             return {};
         }},
        {"data.pak",
         [](const shared::DataSource& s) -> base::Status {
             if (auto data = shared::protocol::load_game_data(s); !data) return std::move(data).take_error();
             return {};
         }},
        {"data/sounds.ron",
         [](const shared::DataSource& s) -> base::Status {
             if (auto sounds = audio::load_catalog(s); !sounds) return std::move(sounds).take_error();
             return {};
         }},
    };
}

namespace {

// Some loaders name a file without its folder; the player is shown where it lies.
std::string where(std::string file, const shared::DataSource& source) {
    if (file.find('/') != std::string::npos || file == "data.pak") return file;
    // The first folder in which the source can read the name wins, so "balance.ron" becomes
    // "data/balance.ron" if it is readable there. A name found nowhere is returned bare.
    for (const char* folder : {"data/", "maps/", "lang/"})
        if (source.read(folder + file)) return folder + file;
    std::error_code ec;
    if (std::filesystem::exists(shared::server_data_path(source, file), ec)) return "server/" + file;
    return file;
}

}  // namespace

std::optional<DataFailure> check_data(std::span<const Requirement> requirements, const shared::DataSource& source) {
    for (const auto& r : requirements) {
        auto st = r.load(source);
        if (!st) return DataFailure{where(failed_file(st.error(), source.folder(), r.file), source), st.error()};
    }
    return std::nullopt;
}

std::string failed_file(std::string_view error, std::string_view assets, std::string_view fallback) {
    // A pack that cannot be opened is reported under each path it should serve.
    if (error.find("data pack") != std::string_view::npos) return "data.pak";
    // Errors chain "outer.ron: inner.ron: line: cause"; the innermost file named is the one
    // that failed, else the first one mentioned.
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // Both are views into the error text and are copied into strings only on return.
    std::optional<std::string_view> innermost, mentioned;
    std::size_t i = 0;
    while (i < error.size()) {
        while (i < error.size() && is_space(error[i])) ++i;
        std::size_t end = i;
        while (end < error.size() && !is_space(error[end])) ++end;
        std::string_view token = error.substr(i, end - i);
        i = end;
        // This must be noted before the trimming below, which removes the colon.
        const bool labels = token.ends_with(":");
        while (!token.empty() && std::string_view("(\"'`").find(token.front()) != std::string_view::npos)
            token.remove_prefix(1);
        while (!token.empty() && std::string_view(":;,.)\"'`").find(token.back()) != std::string_view::npos)
            token.remove_suffix(1);
        if (!token.ends_with(".ron") && !token.ends_with(".pak")) continue;
        // Requiring a slash right after the prefix keeps a sibling folder apart: with assets
        // "/g/assets", "/g/assets/data/a.ron" becomes "data/a.ron", but "/g/assets2/a.ron" stays
        // whole.
        if (!assets.empty() && token.starts_with(assets) && token.size() > assets.size() &&
            token[assets.size()] == '/')
            token.remove_prefix(assets.size() + 1);
        // Each labelled name replaces the one before, while mentioned keeps the first.
        // "maps/a.ron: b.ron: 3: bad" therefore gives "b.ron", and "cannot read a.ron or b.ron"
        // gives "a.ron".
        if (labels) innermost = token;
        if (!mentioned) mentioned = token;
    }
    if (innermost) return std::string(*innermost);
    if (mentioned) return std::string(*mentioned);
    return std::string(fallback);
}

std::string choose_language(const std::optional<std::string>& env_lang, const std::optional<std::string>& saved) {
    // The text is not checked here; built_in_lang turns any code other than "en" into Thai.
    if (env_lang) return *env_lang;
    if (saved) return *saved;
    return "th";
}

shared::lang::Lang built_in_lang(std::string_view code) {
    auto lang = code == "en" ? shared::lang::Lang::from_texts("en", embedded::client_lang_en(), embedded::client_lang_en())
                             : shared::lang::Lang::from_texts("th", embedded::client_lang_th(), embedded::client_lang_en());
    if (!lang) {
        std::fprintf(stderr, "the built-in language files parse: %s\n", lang.error().c_str());
        // abort does not promise to flush open streams, so the message is pushed out first.
        std::fflush(stderr);
        std::abort();
    }
    return std::move(*lang);
}

std::string download_page(const patcher::PatchStatus& status) {
    return status.blocked ? status.blocked->page : patcher::built_in_download_page();
}

std::string message(const Broken& broken) {
    // The player sees only the file name; the loader's error text stays in DataFailure.
    return broken.lang.format("patch.data_unreadable", {{"file", broken.file}});
}

}  // namespace client::broken
