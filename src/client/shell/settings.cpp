/*
 * Reads the player's settings from a RON file, writes them back, and decides when a changed live
 * state is due for writing. Loading passes the bytes through a UTF-8 check, the parser and the
 * range rules; a failure falls back to an empty record. Saving runs under a folder lock and first
 * moves aside a file that does not read as settings. The autosave machine does no file work
 * itself: step() hands out a due state, the caller writes it and must pass the outcome to settle()
 * before the next step().
 */
#include "client/shell/settings.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "engine/log.hpp"
#include "os/files.hpp"
#include "shared/env.hpp"
#include "shared/ron_write.hpp"
#include "shared/text.hpp"

namespace client::settings {

namespace {

constexpr std::string_view kLog = "client::settings";
constexpr std::string_view kComment = "// tovel-mmorpg settings, written by the game (Settings window, O).\n";

std::string shown(const std::filesystem::path& p) { return p.string(); }

// NaN compares false with both limits, so std::clamp alone would let it through. Infinities are
// dropped too rather than pinned to a limit; a finite 1.7 becomes 1.
void clamp_volume(std::optional<float>& v) {
    if (!v) return;
    if (!std::isfinite(*v))
        v.reset();
    else
        *v = std::clamp(*v, 0.0f, 1.0f);
}

// Value writers of the record's field types, implicit-some: a present value bare, else None.
std::string value_text(float v) { return shared::ron::f32_text(v); }
std::string value_text(bool v) { return v ? "true" : "false"; }
std::string value_text(std::uint32_t v) { return std::to_string(v); }
std::string value_text(const std::string& v) { return shared::ron::quoted(v); }
std::string value_text(fog::FogQuality v) { return std::string(shared::data::variant_name(v)); }
// The plain overloads must stay above this template: for float, bool and integers, the call inside
// finds only those declared before it.
template <class T>
std::string value_text(const std::optional<T>& v) {
    return v ? value_text(*v) : "None";
}
std::string value_text(const QuickSlotMap& map, std::string_view newline) {
    if (map.empty()) return "{}";
    std::string out = "{";
    out += newline;
    for (const auto& [name, row] : map) {
        out += "        " + shared::ron::quoted(name) + ": (";
        for (std::size_t i = 0; i < row.size(); ++i) out += (i ? ", " : "") + value_text(row[i]);
        out += "),";
        out += newline;
    }
    return out + "    }";
}

}  // namespace

// The pointer argument is never read; its type alone picks the overload. The names must match
// those settings_text() writes by hand, so a new field needs an entry in both places, and in
// snapshot_of().
const shared::data::Record<SavedSettings>& ron_record(const SavedSettings*) {
    using shared::data::opt;
    static const shared::data::Record<SavedSettings> r{
        "SavedSettings",
        {opt<&SavedSettings::master>("master"), opt<&SavedSettings::music>("music"),
         opt<&SavedSettings::ambience>("ambience"), opt<&SavedSettings::sfx>("sfx"),
         opt<&SavedSettings::ui>("ui"), opt<&SavedSettings::muted>("muted"), opt<&SavedSettings::zoom>("zoom"),
         opt<&SavedSettings::fullscreen>("fullscreen"), opt<&SavedSettings::language>("language"),
         opt<&SavedSettings::fog>("fog"), opt<&SavedSettings::hide_hp>("hide_hp"),
         opt<&SavedSettings::hide_minimap>("hide_minimap"), opt<&SavedSettings::quick_slots>("quick_slots")}};
    return r;
}

SavedSettings within_ranges(SavedSettings s) {
    for (auto* v : {&s.master, &s.music, &s.ambience, &s.sfx, &s.ui}) clamp_volume(*v);
    // A zoom of 0 becomes 1 and 12 becomes 8, while an absent one stays absent.
    if (s.zoom) s.zoom = std::clamp<std::uint32_t>(*s.zoom, 1, 8);
    if (s.language && *s.language != "th" && *s.language != "en") s.language.reset();
    return s;
}

shared::ron::Parsed<SavedSettings> parse_settings(std::string_view text) {
    return shared::data::parse<SavedSettings>(text);
}

base::Result<SavedSettings> read_settings_file(const std::filesystem::path& path) {
    auto bytes = os::files::read_all(path);
    if (!bytes) return base::error(shown(path) + ": " + bytes.error());
    if (!shared::valid_utf8(*bytes)) return base::error(shown(path) + ": stream did not contain valid UTF-8");
    auto parsed = parse_settings(*bytes);
    if (!parsed) return base::error(shown(path) + ": " + parsed.error().text());
    return within_ranges(std::move(parsed).value());
}

// The comment line and the closing parenthesis end in a plain LF whatever `newline` is. The
// implicit_some line is needed because the value writers put present values bare: a zoom of 3 is
// written as 3, not Some(3).
std::string settings_text(const SavedSettings& s, std::string_view newline) {
    std::string out(kComment);
    out += "#![enable(implicit_some)]";
    out += newline;
    out += "(";
    out += newline;
    auto line = [&](std::string_view name, const std::string& value) {
        out += "    ";
        out += name;
        out += ": ";
        out += value;
        out += ",";
        out += newline;
    };
    line("master", value_text(s.master));
    line("music", value_text(s.music));
    line("ambience", value_text(s.ambience));
    line("sfx", value_text(s.sfx));
    line("ui", value_text(s.ui));
    line("muted", value_text(s.muted));
    line("zoom", value_text(s.zoom));
    line("fullscreen", value_text(s.fullscreen));
    line("language", value_text(s.language));
    line("fog", value_text(s.fog));
    line("hide_hp", value_text(s.hide_hp));
    line("hide_minimap", value_text(s.hide_minimap));
    line("quick_slots", s.quick_slots ? value_text(*s.quick_slots, newline) : "None");
    out += ")\n";
    return out;
}

base::Status save_settings(const std::filesystem::path& path, const SavedSettings& s) {
    const auto dir = path.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return base::error(shown(dir) + ": " + ec.message());
    }
    return os::files::write_atomic(path, settings_text(s));
}

SavedSettings load_saved_settings() {
    if (shared::dev_env_var_os("TOVEL_BOT")) return {};
    auto path = settings_path();
    if (!path) {
        engine::log::warn(kLog, "no settings path (HOME unset); using defaults");
        return {};
    }
    auto read = read_settings_file(*path);
    if (!read) {
        // A first start has no file yet; anything else in the way is worth a warning.
        std::error_code ec;
        // The link itself is examined, not its target, so a dangling link gets the warning below
        // instead of passing for a first start.
        if (std::filesystem::symlink_status(*path, ec).type() == std::filesystem::file_type::not_found) {
            engine::log::info(kLog, "no settings file yet, using defaults: {}", shown(*path));
            return {};
        }
        engine::log::warn(kLog, "cannot load settings, using defaults: {}", read.error());
        return {};
    }
    return std::move(read).value();
}

const SavedSettings& saved_settings() {
    static const SavedSettings saved = load_saved_settings();  // a second caller waits for the first
    return saved;
}

base::Status keep_unreadable(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    if (read_settings_file(path)) return {};
    // Moved, not copied: a write that then fails leaves no second copy of it for the next try.
    auto kept = keep_aside(path);
    if (!kept) return base::error("cannot keep the unreadable " + kept.error());
    if (*kept) engine::log::warn(kLog, "the unreadable settings file was kept as {}", shown(**kept));
    return {};
}

WriteOutcome write_settings(const std::optional<std::filesystem::path>& path, const SavedSettings& s,
                            std::chrono::milliseconds wait) {
    if (!path) {
        engine::log::warn(kLog, "cannot save settings: no settings path (HOME unset)");
        return WriteOutcome::NoPath;
    }
    const auto dir = path->has_parent_path() ? path->parent_path() : std::filesystem::path(".");
    // The lock stays in a local until the function returns, so keeping the old file and writing
    // the new one both fall under it.
    auto lock = os::files::FolderLock::take(dir, wait);
    // A folder that cannot be locked cannot be written either: the write below says why.
    if (lock && !*lock) {
        if (wait.count() == 0) return WriteOutcome::Busy;
        engine::log::warn(kLog, "another game kept {} locked; saving all the same", shown(dir));
    }
    auto st = keep_unreadable(*path);
    // Saving is skipped when the old file could not be kept, so its contents are not overwritten.
    if (st) st = save_settings(*path, s);
    if (!st) {
        engine::log::warn(kLog, "cannot save settings: {}", st.error());
        return WriteOutcome::Failed;
    }
    engine::log::info(kLog, "saved settings to {}", shown(*path));
    return WriteOutcome::Saved;
}

// Example with zoom: the file holds 2 and the override gives 4, so the first snapshot fixes
// start_zoom at 4. Snapshots at 4 are then recorded as 2; a change to 3 is recorded as 3, and
// going back to 4 gives 2 again.
void Overrides::to_player_values(SavedSettings& snapshot) {
    if (mute) {
        if (!start_muted) start_muted = snapshot.muted;
        if (snapshot.muted == start_muted) snapshot.muted = saved_muted;
    }
    if (zoom) {
        if (!start_zoom) start_zoom = snapshot.zoom;
        if (snapshot.zoom == start_zoom) snapshot.zoom = saved_zoom;
    }
}

// A change seen at 10.0 s and altered again at 10.4 s is due at 11.4 s, since each new value
// restarts the quiet second. If that write fails, the same state is due again at 16.4 s. Without a
// snapshot a waiting state still ages, and exiting skips both delays.
std::optional<SavedSettings> Autosave::step(std::optional<SavedSettings> snapshot, bool exiting, float now) {
    if (snapshot) {
        overrides.to_player_values(*snapshot);
        if (!last) {
            last = std::move(snapshot);  // the state the game started in is never written
            return std::nullopt;
        }
        if (*snapshot == *last) {
            pending.reset();  // undone before it was written
            failed = false;
        } else if (!pending || !(*pending == *snapshot)) {
            pending = std::move(snapshot);
            pending_since = now;
            failed = false;
        }
    }
    if (!pending) return std::nullopt;
    if (!exiting && (failed ? now - tried_at < kRetrySecs : now - pending_since < 1.0f)) return std::nullopt;
    tried_at = now;
    return pending;
}

// Only Saved and NoPath move the pending state into `last`. After Failed both stay, so step() can
// retry, or drop the change if the player undoes it.
void Autosave::settle(WriteOutcome outcome) {
    if (outcome == WriteOutcome::Busy) return;  // asked again next frame
    health = outcome == WriteOutcome::Saved ? SaveHealth::Saving : SaveHealth::Unsaved;
    if (outcome == WriteOutcome::Failed) {
        failed = true;
        return;
    }
    // Without a path no later attempt can do better, so that state counts as settled.
    last = std::move(pending);
    // A moved-from optional still counts as holding a value, so without this step() would go on
    // handing out an emptied record.
    pending.reset();
    failed = false;
}

}  // namespace client::settings
