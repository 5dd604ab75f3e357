#include "client/login/login_guest.hpp"

#include "client/common/settings_paths.hpp"
#include "engine/log.hpp"
#include "os/files.hpp"
#include "os/secret.hpp"
#include "shared/ron_write.hpp"

namespace client::login {
namespace {

constexpr std::string_view kLog = "client::login";

// Another game's hold lasts at most its one account exchange; past this the write goes on
// without it rather than lose the account.
constexpr std::chrono::seconds kHoldWait{5};

// The folder's hold, held or not: a folder that cannot be locked is written all the same.
GuestHold hold_folder(const std::filesystem::path& dir) {
    auto lock = os::files::FolderLock::take(dir, kHoldWait);
    if (!lock) {
        engine::log::warn(kLog, "the guest login is written without the folder's lock: {}", lock.error());
        return {};
    }
    if (!*lock) {
        engine::log::warn(kLog, "another game kept {} locked; writing the guest login all the same", dir.string());
        return {};
    }
    return std::move(**lock);
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// The account the file holds, its password opened; none when it holds none.
std::optional<Credentials> account_in(const std::filesystem::path& file) {
    auto text = os::files::read_all(file);
    if (!text) return std::nullopt;
    auto record = parse_guest_file(*text);
    if (!record) return std::nullopt;
    Credentials creds = std::move(*record);
    if (os::secret::is_protected(creds.password)) {
        auto plain = os::secret::unprotect(creds.password, guest_key_path(file));
        if (!plain) return std::nullopt;
        creds.password = std::move(*plain);
    }
    return creds;
}

}  // namespace

std::optional<GuestHold> hold_guest_file() {
    auto path = settings::guest_path();
    if (!path) return GuestHold{};
    auto lock = os::files::FolderLock::try_take(folder_of(*path));
    if (!lock) {
        engine::log::warn(kLog, "the guest login goes on without the folder's lock: {}", lock.error());
        return GuestHold{};
    }
    return std::move(*lock);
}

std::filesystem::path guest_key_path(const std::filesystem::path& guest_file) {
    auto p = guest_file;
    p.replace_filename("secret.key");
    return p;
}

std::string guest_file_text(const Credentials& stored) {
    return "(\r\n    username: " + shared::ron::quoted(stored.username) + ",\r\n    password: " +
           shared::ron::quoted(stored.password) + ",\r\n)";
}

StoredGuest read_guest_account_at(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return NoGuestFile{};
    auto unreadable = [](std::string reason) {
        engine::log::warn(kLog, "guest.ron: {}", reason);
        return UnreadableGuest{std::move(reason)};
    };
    auto text = os::files::read_all(file);
    if (!text) return unreadable(text.error());
    auto record = parse_guest_file(*text);
    if (!record) return unreadable(record.error().text());
    Credentials creds = std::move(*record);
    if (os::secret::is_protected(creds.password)) {
        auto plain = os::secret::unprotect(creds.password, guest_key_path(file));
        if (!plain) return unreadable(plain.error());
        creds.password = std::move(*plain);
    } else {
        // A file from an older client holds the password in the clear: seal it now. The
        // password is used all the same when that fails (the failure is logged).
        (void)keep_guest_account_at(file, creds);
    }
    return creds;
}

StoredGuest read_guest_account() {
    auto path = settings::guest_path();
    if (!path) return NoGuestFile{};
    return read_guest_account_at(*path);
}

std::optional<Credentials> load_guest_account_at(const std::filesystem::path& file) {
    auto stored = read_guest_account_at(file);
    if (auto* creds = std::get_if<Credentials>(&stored)) return std::move(*creds);
    return std::nullopt;
}

std::optional<Credentials> load_guest_account() {
    auto path = settings::guest_path();
    if (!path) return std::nullopt;
    return load_guest_account_at(*path);
}

base::Status keep_guest_account_at(const std::filesystem::path& file, const Credentials& plain) {
    auto fail = [](std::string reason) {
        engine::log::warn(kLog, "cannot keep the guest login: {}", reason);
        return base::error(std::move(reason));
    };
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fail(file.parent_path().string() + ": " + ec.message());
    const GuestHold hold = hold_folder(folder_of(file));
    // Another account in the file (a game that wrote without the lock) is kept, never written over.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        auto there = account_in(file);
        if (!there || there->username != plain.username) {
            auto kept = settings::keep_aside(file);
            if (!kept) return fail(kept.error());
            if (*kept) engine::log::warn(kLog, "the guest login there before is kept in {}", (*kept)->string());
        }
    }
    auto sealed = os::secret::protect(plain.password, guest_key_path(file));
    if (!sealed) return fail(sealed.error());
    // The password is sealed, yet only its owner should read the file at all.
    if (auto st = os::files::write_atomic(file, guest_file_text({plain.username, *sealed}), 0600); !st) {
        return fail(st.error());
    }
    if (account_in(file) != plain) return fail(file.string() + ": does not read back as the account written");
    engine::log::info(kLog, "guest login kept in {}", file.string());
    return {};
}

base::Status keep_guest_account(const Credentials& plain) {
    auto path = settings::guest_path();
    if (!path) {
        engine::log::warn(kLog, "cannot keep the guest login: {}", "no place for settings");
        return base::error("no place for settings");
    }
    return keep_guest_account_at(*path, plain);
}

base::Result<std::optional<std::filesystem::path>> set_guest_account_aside() {
    auto path = settings::guest_path();
    if (!path) return std::optional<std::filesystem::path>();
    const GuestHold hold = hold_folder(folder_of(*path));
    auto kept = settings::keep_aside(*path);
    if (!kept) {
        engine::log::warn(kLog, "cannot set the saved guest login aside: {}", kept.error());
        return kept;
    }
    if (*kept) engine::log::warn(kLog, "the saved guest login is kept in {}", (*kept)->string());
    // A key file that is no key refuses to seal the next guest's password: it goes aside too, and
    // the next guest gets a new key.
    const auto key = guest_key_path(*path);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(key, ec)) && !os::secret::is_key_file(key)) {
        if (auto key_kept = settings::keep_aside(key); !key_kept) {
            engine::log::warn(kLog, "cannot set the damaged key aside: {}", key_kept.error());
        } else if (*key_kept) {
            engine::log::warn(kLog, "the damaged key is kept in {}", (*key_kept)->string());
        }
    }
    return kept;
}

void forget_guest_account() {
    auto path = settings::guest_path();
    if (!path) return;
    std::error_code ec;
    std::filesystem::remove(*path, ec);
}

}  // namespace client::login
