#include "shared/balance_rules.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "shared/stats_rules.hpp"

namespace shared::balance {

namespace {

using combat::MobKind;
using combat::Weapon;

[[noreturn]] void missing_key() {
    std::fputs("no entry found for key\n", stderr);
    std::abort();
}

template <class E>
std::string variant_name(E e) {
    return std::string(ron_enum(static_cast<const E*>(nullptr)).variants[static_cast<std::size_t>(e)]);
}

bool valid_utf8(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

// Trims Unicode white space from both ends; a byte that is not UTF-8 counts as text.
std::string_view trim(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t begin = -1, end = 0;
    for (std::int32_t i = 0; i < n;) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c >= 0 && u_isUWhiteSpace(c)) continue;
        if (begin < 0) begin = start;
        end = i;
    }
    if (begin < 0) return {};
    return s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

// A data file's text from one source; failures read "path: message" as read_data_text's do.
base::Result<std::string> read_text(const DataSource& source, std::string_view path) {
    auto bytes = source.read(path);
    if (!bytes.ok()) return base::error(std::string(path) + ": " + bytes.error().message);
    if (!valid_utf8(*bytes)) return base::error(std::string(path) + ": stream did not contain valid UTF-8");
    return std::move(*bytes);
}

// A plain file's whole text; none when it is missing, unreadable or not UTF-8.
std::optional<std::string> read_plain_text(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string out;
    char buf[1 << 14];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || !valid_utf8(out)) return std::nullopt;
    return out;
}

// TOVEL_DIFFICULTY, when set to text, overrides the file's difficulty.
base::Status apply_difficulty_variable(Balance& balance) {
    const char* value = std::getenv("TOVEL_DIFFICULTY");
    if (!value || !valid_utf8(value)) return {};
    auto d = difficulty_from_name(value);
    if (!d) return base::error("TOVEL_DIFFICULTY: unknown difficulty '" + std::string(value) + "'");
    balance.apply_difficulty(*d);
    return {};
}

base::Result<Balance> finish_load(base::Result<std::string> balance_text, const std::string& monsters_path) {
    if (!balance_text.ok()) return std::move(balance_text).take_error();
    auto balance = Balance::from_text(*balance_text);
    if (!balance.ok()) return balance;
    if (auto text = read_plain_text(monsters_path)) {
        auto monsters = Balance::load_monsters(*text);
        if (!monsters.ok()) return std::move(monsters).take_error();
        balance->monsters = std::move(*monsters);
    }
    if (auto status = apply_difficulty_variable(*balance); !status.ok()) return std::move(status).take_error();
    return balance;
}

}  // namespace

std::optional<Difficulty> difficulty_from_name(std::string_view name) {
    std::string lower(trim(name));
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::array<std::pair<std::string_view, Difficulty>, 5> names = {{
        {"easy", Difficulty::Easy},
        {"normal", Difficulty::Normal},
        {"hard", Difficulty::Hard},
        {"brutal", Difficulty::Brutal},
        {"custom", Difficulty::Custom},
    }};
    for (const auto& [n, d] : names)
        if (lower == n) return d;
    return std::nullopt;
}

// ---- loading -------------------------------------------------------------------------------

base::Result<Balance> Balance::load() {
    return finish_load(read_data_text("data/balance.ron"), server_data_path("monsters.ron"));
}

base::Result<Balance> Balance::load(const DataSource& source) {
    namespace fs = std::filesystem;
    const std::string monsters = (fs::path(source.folder()) / "server" / "monsters.ron").string();
    return finish_load(read_text(source, "data/balance.ron"), monsters);
}

base::Result<Balance> Balance::from_text(std::string_view text) {
    auto parsed = parse_balance_file(text);
    if (!parsed.ok()) return base::error("balance.ron: " + parsed.error().text());
    for (Weapon w : {Weapon::Bow, Weapon::Sword, Weapon::Axe, Weapon::Rod})
        if (!parsed->weapons.contains(w)) return base::error("balance.ron: no numbers for the " + variant_name(w));
    for (Difficulty d : {Difficulty::Easy, Difficulty::Normal, Difficulty::Hard, Difficulty::Brutal})
        if (!parsed->presets.contains(d)) return base::error("balance.ron: no preset for " + variant_name(d));
    Balance balance;
    static_cast<BalanceFile&>(balance) = std::move(*parsed);
    balance.apply_difficulty(balance.difficulty);
    return balance;
}

base::Result<Monsters> Balance::load_monsters(std::string_view text) {
    auto parsed = parse_monsters_file(text);
    if (!parsed.ok()) return base::error("monsters.ron: " + parsed.error().text());
    for (std::size_t i = 0; i < ron_enum(static_cast<const MobKind*>(nullptr)).variants.size(); ++i) {
        const auto kind = static_cast<MobKind>(i);
        if (!parsed->mobs.contains(kind)) return base::error("monsters.ron: no numbers for the " + variant_name(kind));
    }
    return std::move(*parsed);
}

// ---- difficulty ----------------------------------------------------------------------------

void Balance::apply_difficulty(Difficulty d) {
    active_difficulty = d;
    if (d == Difficulty::Custom) {
        multipliers = custom;
        return;
    }
    auto it = presets.find(d);
    multipliers = it != presets.end() ? it->second : Multipliers{};
}

void Balance::set_difficulty(Difficulty d, const Multipliers& m) {
    if (d == Difficulty::Custom) custom = m;
    apply_difficulty(d);
}

// ---- weapons -------------------------------------------------------------------------------

const WeaponStats& Balance::weapon(Weapon w) const {
    auto it = weapons.find(w);
    if (it == weapons.end()) missing_key();
    return it->second;
}

float Balance::weapon_damage(Weapon w, float flat, std::uint32_t level, std::uint8_t enhancement, float percent,
                             float stat_bonus) const {
    const auto l = static_cast<float>((level > 0 ? level : 1) - 1);
    const auto e = static_cast<float>(enhancement);
    const float base = (l * player.damage_per_level + stat_bonus) + 1.0f;
    const float factor = combat.stacking == Stacking::Add
                             ? percent / 100.0f + (e * tools.damage_per_level + base)
                             : (percent / 100.0f + 1.0f) * (base * (e * tools.damage_per_level + 1.0f));
    return (factor * (flat + weapon(w).damage)) * multipliers.player_damage;
}

float Balance::weapon_reach(Weapon w, std::uint8_t enhancement) const {
    const float reach = weapon(w).reach;
    if (w != Weapon::Bow) return reach;
    return reach * (static_cast<float>(enhancement) * tools.bow_reach_per_level + 1.0f);
}

float Balance::weapon_cooldown(const stats::CombatBonuses& bonuses, Weapon w) const {
    const float cooldown = weapon(w).cooldown;
    if (w != Weapon::Bow) return cooldown;
    return cooldown * (1.0f - bonuses.bow_haste);
}

}  // namespace shared::balance
