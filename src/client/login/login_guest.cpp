#include "client/login/login_guest.hpp"

#include "client/common/settings_paths.hpp"
#include "engine/log.hpp"
#include "os/files.hpp"
#include "os/secret.hpp"
#include "shared/ron_write.hpp"

namespace client::login {
namespace {

constexpr std::string_view kLog = "client::login";

}  // namespace

std::filesystem::path guest_key_path(const std::filesystem::path& guest_file) {
    auto p = guest_file;
    p.replace_filename("secret.key");
    return p;
}

std::string guest_file_text(const Credentials& stored) {
    return "(\r\n    username: " + shared::ron::quoted(stored.username) + ",\r\n    password: " +
           shared::ron::quoted(stored.password) + ",\r\n)";
}

std::optional<Credentials> load_guest_account_at(const std::filesystem::path& file) {
    auto text = os::files::read_all(file);
    if (!text) return std::nullopt;
    auto record = parse_guest_file(*text);
    if (!record) {
        engine::log::warn(kLog, "guest.ron: {}", record.error().text());
        return std::nullopt;
    }
    Credentials creds = std::move(*record);
    if (os::secret::is_protected(creds.password)) {
        auto plain = os::secret::unprotect(creds.password, guest_key_path(file));
        if (!plain) {
            engine::log::warn(kLog, "guest.ron: {}", plain.error());
            return std::nullopt;
        }
        creds.password = std::move(*plain);
    } else {
        // A file from an older client holds the password in the clear: seal it now. The
        // password is used all the same when that fails (the failure is logged).
        (void)keep_guest_account_at(file, creds);
    }
    return creds;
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
    auto sealed = os::secret::protect(plain.password, guest_key_path(file));
    if (!sealed) return fail(sealed.error());
    // The password is sealed, yet only its owner should read the file at all.
    if (auto st = os::files::write_atomic(file, guest_file_text({plain.username, *sealed}), 0600); !st) {
        return fail(st.error());
    }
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

std::optional<std::filesystem::path> set_guest_account_aside() {
    auto path = settings::guest_path();
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(*path, ec)) return std::nullopt;
    for (int n = 1; n < 1000; ++n) {
        auto aside = *path;
        aside += n == 1 ? std::string(".bak") : ".bak" + std::to_string(n);
        if (std::filesystem::exists(aside, ec)) continue;
        std::filesystem::rename(*path, aside, ec);
        if (ec) {
            engine::log::warn(kLog, "cannot set {} aside: {}", path->string(), ec.message());
            return std::nullopt;
        }
        engine::log::warn(kLog, "the account service refused the saved guest login; it is kept in {}", aside.string());
        return aside;
    }
    return std::nullopt;
}

void forget_guest_account() {
    auto path = settings::guest_path();
    if (!path) return;
    std::error_code ec;
    std::filesystem::remove(*path, ec);
}

}  // namespace client::login
