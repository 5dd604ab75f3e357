/*
 * Finds out whether a picture under the assets folder is there and how large it is drawn, from
 * metadata and its first 24 bytes, decoding no pixels. art_size reads those bytes and leaves
 * judging them to art_size_of.
 */
#include "client/world_view/map_view_art.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "shared/data_pack.hpp"

namespace client::map_view {

namespace {
std::filesystem::path under_assets(std::string_view path) {
    return std::filesystem::path(shared::assets_dir()) / std::filesystem::path(std::string(path));
}

// The caller must have checked that at + 3 is inside b. Going through unsigned char keeps a byte
// such as 0x80 from being sign-extended over the higher bytes.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}
}  // namespace

bool asset_exists(std::string_view path) {
    std::error_code ec;
    auto st = std::filesystem::status(under_assets(path), ec);
    return !ec && std::filesystem::exists(st);
}

engine::Vec2 art_size_of(std::string_view head, engine::Vec2 fallback) {
    // The length test comes first because substr throws when 12 is past the end, and the height is
    // read up to byte 23.
    if (head.size() < 24 || head.substr(12, 4) != "IHDR") return fallback;
    return {static_cast<float>(be32(head, 16)) / 2.0f, static_cast<float>(be32(head, 20)) / 2.0f};
}

engine::Vec2 art_size(std::string_view path, engine::Vec2 fallback) {
    std::ifstream in(under_assets(path), std::ios::binary);
    std::array<char, 24> head{};
    if (!in.read(head.data(), head.size())) return fallback;
    return art_size_of({head.data(), head.size()}, fallback);
}

}  // namespace client::map_view
