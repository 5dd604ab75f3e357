// The guest account file guest.ron beside the settings file: read, written (password sealed for
// this user under the key file beside it, through a temporary file, fsync and rename, mode
// 0600), moved aside when it cannot be read or the service no longer knows the account, deleted
// once it is bound; and the hold on the folder that lets one game at a time read it and write the
// next one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "base/result.hpp"
#include "client/login/login.hpp"
#include "os/files.hpp"

namespace client::login {

// The per-user key file that seals the stored password: "secret.key" beside guest.ron.
std::filesystem::path guest_key_path(const std::filesystem::path& guest_file);

// The exact text of the file for an already protected record: "(", the two fields each on its
// own line with four spaces and a trailing comma, ")", CR LF between lines, nothing after ")".
std::string guest_file_text(const Credentials& stored);

// What guest.ron holds: no file, an account, or a file that is there but gives no account (it
// cannot be read, is no record, or its sealed password does not open with this user's key).
struct NoGuestFile {
    bool operator==(const NoGuestFile&) const = default;
};
struct UnreadableGuest {
    std::string reason;
    bool operator==(const UnreadableGuest&) const = default;
};
using StoredGuest = std::variant<NoGuestFile, Credentials, UnreadableGuest>;

// Reads `file`; an unreadable one logs the warning "guest.ron: {}". A password stored in the
// clear is accepted and the file is rewritten with it sealed.
StoredGuest read_guest_account_at(const std::filesystem::path& file);
// The same for settings::guest_path() (no file without a settings path).
StoredGuest read_guest_account();
// The account alone: none for no file or an unreadable one.
std::optional<Credentials> load_guest_account_at(const std::filesystem::path& file);
std::optional<Credentials> load_guest_account();

// The hold on the guest file: taken before the stored guest is read and let go once the answer to
// the request made from it is handled, so that two games on one folder never both make a guest
// over one file; the second waits, then reads the first's. One that holds nothing stands for a
// folder that cannot be locked at all (the game goes on without the lock, with a warning).
using GuestHold = os::files::FolderLock;
// The hold on the settings folder, or none while another game has it (ask again next frame).
// Without a settings path it holds nothing.
[[nodiscard]] std::optional<GuestHold> hold_guest_file();

// Writes the record with its password sealed; creates the folder first. Runs under the folder's
// hold (waiting up to 5 s for another game's), sets aside a file that holds another account
// rather than write over it, and reads the written file back. Fails with the reason ("no place
// for settings" without a path). Logs "guest login kept in {}" only once the file read back
// holds this account, else "cannot keep the guest login: {}".
base::Status keep_guest_account(const Credentials& plain);
base::Status keep_guest_account_at(const std::filesystem::path& file, const Credentials& plain);

// Moves the file aside to "guest.ron.bak" (or ".bak2", ".bak3" ... when taken), so that an account
// that cannot be read or that the service refused is not lost for good; a key file beside it that
// is no key goes aside the same way, so that the next guest can be sealed under a new one. Gives
// where the guest file went (none when there was none), or why it could not be moved.
[[nodiscard]] base::Result<std::optional<std::filesystem::path>> set_guest_account_aside();
// Deletes the file (after a binding, the account has credentials of its own); errors ignored.
void forget_guest_account();

}  // namespace client::login
