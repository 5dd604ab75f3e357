/*
 * Converts the fog's look between text and settings, and answers small questions for the fog's
 * systems: the strength override, the player's position, the camera and the final opacity. One
 * table of names and member pointers drives both the parser's record and the text writer, so the
 * two list the same fields in the same order. Loading reads the source, parses it, and falls back
 * to defaults with a warning if either step fails; saving builds the text and hands it to an
 * atomic write. The only state kept is constant tables, two of them built on first use.
 */
#include "client/world_view/fog.hpp"

#include <charconv>
#include <utility>

#include "os/files.hpp"
#include "shared/data_pack.hpp"
#include "shared/env.hpp"
#include "shared/ron_write.hpp"

namespace client::fog {

namespace {

using shared::data::Reader;

// In the order of FogQuality's enumerators; a new quality needs its name at the same position.
constexpr std::array<std::string_view, 3> kQualityNames{"Off", "Low", "High"};

// The row count must equal kFogFieldCount. Too many rows fail to compile, but a forgotten one is
// filled with an empty name and a null pointer, which the code below would take for the colour.
constexpr std::array<FogField, kFogFieldCount> kFields{{
    {"amount", &FogSettings::amount},
    {"color", nullptr},
    {"exposure", &FogSettings::exposure},
    {"height_min", &FogSettings::height_min},
    {"height_max", &FogSettings::height_max},
    {"wind_coupling", &FogSettings::wind_coupling},
    {"local_warp", &FogSettings::local_warp},
    {"injection", &FogSettings::injection},
    {"max_density", &FogSettings::max_density},
    {"density_power", &FogSettings::density_power},
    {"dissipation", &FogSettings::dissipation},
    {"obstacle_damping", &FogSettings::obstacle_damping},
    {"water_fog", &FogSettings::water_fog},
    {"noise_scale", &FogSettings::noise_scale},
    {"warp_q", &FogSettings::warp_q},
    {"warp_r", &FogSettings::warp_r},
    {"detail", &FogSettings::detail},
    {"patch_scale", &FogSettings::patch_scale},
    {"cell", &FogSettings::cell},
    {"volume", &FogSettings::volume},
    {"scattering", &FogSettings::scattering},
    {"absorption", &FogSettings::absorption},
    {"bleed_radius", &FogSettings::bleed_radius},
    {"stir_radius", &FogSettings::stir_radius},
    {"stir_decay", &FogSettings::stir_decay},
    {"night", &FogSettings::night},
    {"dawn", &FogSettings::dawn},
    {"day", &FogSettings::day},
    {"dusk", &FogSettings::dusk},
}};

void read_color(Reader& r, FogColor& c) { shared::data::detail::read_plain_tuple(r, c.r, c.g, c.b); }

// The row index is a template argument, so each row gets its own plain function that needs no
// captured state to know its member.
template <std::size_t I>
void read_field(Reader& r, FogSettings& s) {
    if constexpr (kFields[I].number == nullptr)
        read_color(r, s.color);
    else
        shared::data::read_into(r, s.*kFields[I].number);
}

template <std::size_t... I>
shared::data::Record<FogSettings> make_record(std::index_sequence<I...>) {
    return {"FogSettings", {shared::data::Field<FogSettings>{kFields[I].name, &read_field<I>, false}...}};
}

}  // namespace

// The pointer only selects the overload by type and is never read, so null will do.
const shared::data::EnumInfo& ron_enum(const FogQuality*) {
    static const shared::data::EnumInfo info{"FogQuality", kQualityNames};
    return info;
}

const std::array<FogField, kFogFieldCount>& fog_fields() { return kFields; }

const shared::data::Record<FogSettings>& ron_record(const FogSettings*) {
    // Expands the table's indices 0 to 28 into one record field each, on the first call only.
    static const auto record = make_record(std::make_index_sequence<kFogFieldCount>{});
    return record;
}

shared::ron::Parsed<FogSettings> parse_fog_file(std::string_view text) {
    return shared::data::parse<FogSettings>(text);
}

std::string fog_file_text(const FogSettings& settings, std::string_view newline) {
    using shared::ron::f32_text;
    std::string out = "// The fog's look (src/client/fog). Tuned in game with F9.\n(";
    out += newline;
    for (const FogField& f : kFields) {
        out += "    ";
        out += f.name;
        out += ": ";
        // Null marks the colour row, so this test must come before the member pointer is used.
        if (f.number) {
            out += f32_text(settings.*f.number);
        } else {
            const FogColor& c = settings.color;
            out += "(" + f32_text(c.r) + ", " + f32_text(c.g) + ", " + f32_text(c.b) + ")";
        }
        out += ',';
        out += newline;
    }
    out += ")\n";
    return out;
}

std::string fog_file_path() { return shared::assets_dir() + "/data/fog.ron"; }

// Uses the default LF line ends, whatever the platform.
base::Status save_settings(const FogSettings& settings, const std::string& path) {
    return os::files::write_atomic(path, fog_file_text(settings));
}

LoadedSettings load_settings(const shared::DataSource& source) {
    // Both failures share this path: the empty braces are the default settings, and the text tells
    // which file and why.
    auto fail = [&](const std::string& why) {
        return LoadedSettings{{}, "cannot load " + source.folder() + "/data/fog.ron, using default fog: " + why};
    };
    auto text = shared::read_data_string(source, "data/fog.ron");
    if (!text) return fail(text.error().message);
    auto parsed = parse_fog_file(*text);
    if (!parsed) return fail(parsed.error().text());
    return {*parsed, std::nullopt};
}

std::optional<FogOverride> parse_fog_override(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string& v = *value;
    if (v == "off") return FogOverride{0, false};
    if (v == "light") return FogOverride{0.5f, false};
    if (v == "heavy") return FogOverride{1, true};
    float number = 0;
    const char* end = v.data() + v.size();
    auto [at, ec] = std::from_chars(v.data(), end, number);
    // The number must use up the whole string: "0.5x" stops at the x and gives no override, as do
    // an empty string and one with a leading space.
    if (v.empty() || ec != std::errc{} || at != end) return std::nullopt;
    return FogOverride{number, false};
}

std::optional<FogOverride> fog_override() { return parse_fog_override(shared::dev_env_var("TOVEL_FOG")); }

// Returns a copy, so the caller holds no pointer into the query; world_camera below does hand out
// the query's own pointer.
std::optional<shared::Position> local_player(const LocalPlayers& players) {
    const shared::Position* p = players.single();
    return p ? std::optional(*p) : std::nullopt;
}

const engine::Transform* world_camera(const WorldCameras& cameras) { return cameras.single(); }

float fog_opacity(const FogSettings& settings, FogQuality quality, const std::optional<FogOverride>& o,
                  bool grid_has_cells) {
    // Tested before the override, so even "heavy" shows nothing at Off. Otherwise an amount of 0.7
    // with "light" gives 0.7 x 0.5 = 0.35.
    if (quality == FogQuality::Off || !grid_has_cells) return 0;
    return o ? settings.amount * o->strength : settings.amount;
}

}  // namespace client::fog
