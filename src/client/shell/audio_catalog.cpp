// The sound table's reader and the variant banks built from the folders on disk.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "client/shell/audio_systems.hpp"
#include "shared/text.hpp"

namespace client::audio {

namespace {

constexpr std::string_view kBusNames[] = {"Music", "Ambience", "Sfx", "Ui"};

// A bus volume as the mixer may hold it.
float bus_level(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

}  // namespace

// The pointer argument is never read; its type alone selects this overload. The record overloads
// below work the same way, and each returns a reference to a function-local static, built on first
// use.
const shared::data::EnumInfo& ron_enum(const Bus*) {
    static const shared::data::EnumInfo info{"Bus", kBusNames};
    return info;
}

const auto& ron_record(const Buses*) {
    using shared::data::req;
    static const shared::data::Record<Buses> r{
        "Buses", {req<&Buses::master>("master"), req<&Buses::music>("music"), req<&Buses::ambience>("ambience"),
                  req<&Buses::sfx>("sfx"), req<&Buses::ui>("ui")}};
    return r;
}

const auto& ron_record(const SoundDef*) {
    using shared::data::opt;
    using shared::data::req;
    static const shared::data::Record<SoundDef> r{
        "SoundDef", {req<&SoundDef::bus>("bus"), opt<&SoundDef::volume>("volume"), opt<&SoundDef::pitch>("pitch"),
                     opt<&SoundDef::cooldown>("cooldown"), opt<&SoundDef::max_voices>("max_voices"),
                     opt<&SoundDef::range>("range")}};
    return r;
}

const auto& ron_record(const Catalog*) {
    using shared::data::req;
    static const shared::data::Record<Catalog> r{"Catalog",
                                                 {req<&Catalog::buses>("buses"), req<&Catalog::sounds>("sounds")}};
    return r;
}

const SoundDef* Catalog::find(std::string_view key) const {
    // The returned pointer refers to the entry inside the map, so it must not outlive the catalog.
    // An unknown key gives null.
    auto it = sounds.find(key);
    return it == sounds.end() ? nullptr : &it->second;
}

shared::ron::Parsed<Catalog> parse_catalog(std::string_view text) {
    auto catalog = shared::data::parse<Catalog>(text);
    if (catalog) {
        // Only the five bus levels are limited here; each sound's own volume is left as parsed. A
        // level of 1.7 becomes 1.0, -0.2 becomes 0.0, and NaN or infinity becomes 1.0, because
        // clamp alone would let NaN through.
        for (float* v : {&catalog->buses.master, &catalog->buses.music, &catalog->buses.ambience, &catalog->buses.sfx,
                         &catalog->buses.ui})
            *v = bus_level(*v);
    }
    return catalog;
}

base::Result<Catalog> load_catalog(const shared::DataSource& source) {
    constexpr std::string_view kPath = "data/sounds.ron";
    auto text = shared::read_data_text(source, kPath);
    if (!text) return base::error("cannot load sounds: " + text.error());
    auto catalog = parse_catalog(*text);
    // The path followed by a colon lets failed_file in the broken-install check pick out this file
    // from the error text.
    if (!catalog) return base::error("cannot load sounds: " + std::string(kPath) + ": " + catalog.error().text());
    return std::move(*catalog);
}

std::string variant_folder(std::string_view key) {
    std::string folder = "audio/";
    folder += key;
    // Index 6 is the first character after "audio/". The key "combat.hit_player" gives
    // "audio/combat/hit_player".
    std::replace(folder.begin() + 6, folder.end(), '.', '/');
    return folder;
}

std::vector<std::string> list_variants(std::string_view root, std::string_view key) {
    namespace fs = std::filesystem;
    std::string folder = variant_folder(key);
    std::vector<std::string> paths;
    std::error_code ec;
    // The root is used only to open the folder; the returned paths start at "audio/". A folder
    // that is absent or cannot be opened gives an empty list, not an error.
    fs::directory_iterator it(fs::path(root) / folder, ec);
    if (ec) return paths;
    // The increment reports failure through ec instead of throwing, and the paths gathered until
    // then are still returned.
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        // The ending is matched by case, so "a.OGG" is skipped.
        if (!shared::valid_utf8(name) || !name.ends_with(".ogg")) continue;
        paths.push_back(folder + "/" + name);
    }
    // Directory order is unspecified; sorting gives a variant the same index wherever the folder
    // holds the same files.
    std::sort(paths.begin(), paths.end());
    return paths;
}

const std::vector<engine::audio::ClipHandle>* SoundBanks::find(std::string_view key) const {
    auto it = banks.find(key);
    return it == banks.end() ? nullptr : &it->second;
}

void load_banks(engine::Res<Catalog> catalog, engine::ResMut<engine::audio::AudioAssets> assets,
                engine::Commands commands) {
    SoundBanks banks;
    banks.banks.reserve(catalog->sounds.size());
    for (const auto& [key, def] : catalog->sounds) {
        std::vector<engine::audio::ClipHandle> clips;
        for (const std::string& path : list_variants(assets->root(), key)) clips.push_back(assets->load(path));
        // A key without clips still gets an empty bank, so a null from SoundBanks::find means the
        // key was not in the catalog, while an empty vector means it had no variants.
        banks.banks.emplace(key, std::move(clips));
    }
    commands.insert_resource(std::move(banks));
}

}  // namespace client::audio
