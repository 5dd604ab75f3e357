#include "os/web.hpp"

#include <array>
#include <string>

#include "os/process.hpp"

namespace os::web {

bool is_web_address(std::string_view url) {
    auto lower_starts = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    std::size_t rest;
    if (lower_starts("https://"))
        rest = 8;
    else if (lower_starts("http://"))
        rest = 7;
    else
        return false;
    if (rest >= url.size() || url[rest] == '/') return false;
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
    }
    return true;
}

base::Status open_page(std::string_view url) {
    if (!is_web_address(url)) return base::error("not a web address: " + std::string(url));
    // The address goes to the opener as one argument; a leading '-' cannot occur after the
    // scheme check, so it is never read as an option.
    std::array<std::string, 1> args{std::string(url)};
    return process::start_on_path("xdg-open", args);
}

}  // namespace os::web
