/*
 * Seals short texts under a per-user key file and opens them again. protect gets its key from
 * read_or_make_key, which creates the file on first use; unprotect and is_key_file go through
 * read_key and never create one. Both directions share one layout: the prefix, then Base64 of
 * nonce, authentication tag and ciphertext. Each key copy handed to the public functions is wiped
 * once it has been used.
 */
#include "os/secret.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/files.hpp"

namespace os::secret {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool init_sodium() {
    // The static runs sodium_init once, even with several threads calling. A result of 1 means the
    // library was already started, hence the test for >= 0.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

base::Error named(const std::filesystem::path& p, const std::string& cause) {
    return base::error(p.string() + ": " + cause);
}

base::Result<Key> read_key(const std::filesystem::path& path) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_CLOEXEC
    // keeps the descriptor out of programs started later.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return named(path, std::strerror(errno));
    Key key{};
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the key is full,
    // the file ends or an error other than EINTR comes.
    while (got < key.size()) {
        ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Tries for one byte past the key, so that only a file of exactly the key's length passes:
    // with a 32-byte key, 31 bytes leave got short and 33 make more equal 1.
    char extra = 0;
    ssize_t more = ::read(fd, &extra, 1);
    ::close(fd);
    if (got != key.size() || more != 0) return named(path, "not a key file");
    return key;
}

// The key file is made once: a second writer racing the first must not replace its key, so the
// file is created exclusively under a temporary name and linked into place. The key used is the
// one the file holds once linked, so a racing writer's key can never be sealed under unseen.
base::Result<Key> read_or_make_key(const std::filesystem::path& path) {
    // Any read failure leads on to making a key, but a damaged file already at this path is not
    // overwritten: link fails with EEXIST and read_key then reports the damage.
    if (auto key = read_key(path)) return key;
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return named(path.parent_path(), ec.message());
    Key key{};
    randombytes_buf(key.data(), key.size());
    auto tmp = path;
    tmp += ".tmp";
    // A failed write (a full disk) leaves no side file behind.
    auto failed = [&tmp](const std::filesystem::path& p, const std::string& cause) {
        std::error_code gone;
        std::filesystem::remove(tmp, gone);
        return named(p, cause);
    };
    auto file = files::OutFile::create(tmp, 0600);
    if (!file) return named(tmp, file.error());
    auto st = file->write(std::as_bytes(std::span(key)));
    // Each step runs only if the one before succeeded, so st keeps the first error.
    if (st) st = file->sync();
    if (st) st = file->close();
    sodium_memzero(key.data(), key.size());
    if (!st) return failed(tmp, st.error());
    // Unlike rename, link refuses to replace an existing name, which is what keeps the first
    // writer's key.
    if (::link(tmp.c_str(), path.c_str()) != 0) {
        // Saved at once, because the remove below may change errno.
        int e = errno;
        std::filesystem::remove(tmp, ec);
        if (e == EEXIST) return read_key(path);  // another writer won: use its key
        return named(path, std::strerror(e));
    }
    std::filesystem::remove(tmp, ec);
    files::sync_dir(path.parent_path());
    return read_key(path);
}

}  // namespace

bool is_protected(std::string_view stored) { return stored.starts_with(kPrefix); }

bool is_key_file(const std::filesystem::path& key_file) {
    auto key = read_key(key_file);
    if (!key) return false;
    sodium_memzero(key->data(), key->size());
    return true;
}

base::Result<std::string> protect(std::string_view plain, const std::filesystem::path& key_file) {
    if (!init_sodium()) return base::error("libsodium cannot start");
    auto key = read_or_make_key(key_file);
    if (!key) return std::move(key).take_error();
    // Nonce, tag and ciphertext lie in one buffer: a 5-byte text takes 24 + 16 + 5 = 45 bytes.
    std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = sealed.data();
    // A fresh nonce for each call: two texts sealed under the same key and nonce would reveal how
    // they relate.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce, key->data());
    sodium_memzero(key->data(), key->size());
    // The encoded length counts a terminating NUL: 45 sealed bytes need 60 characters plus one.
    // The resize below cuts it off.
    std::string text(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return std::string(kPrefix) + text;
}

base::Result<std::string> unprotect(std::string_view stored, const std::filesystem::path& key_file) {
    if (!init_sodium()) return base::error("libsodium cannot start");
    if (!is_protected(stored)) return base::error("not a protected value");
    stored.remove_prefix(kPrefix.size());
    // Base64 decodes to fewer bytes than it has characters, so the text's length is room enough;
    // len receives the real count.
    std::vector<unsigned char> sealed(stored.size());
    std::size_t len = 0;
    // With no ignore list and no end pointer, a stray character anywhere, a line break included,
    // makes the decoding fail.
    if (sodium_base642bin(sealed.data(), sealed.size(), stored.data(), stored.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return base::error("the protected value is not Base64");
    }
    // Keeps the unsigned subtraction for plain's size from wrapping. Exactly 40 bytes is allowed
    // and opens to an empty text.
    if (len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return base::error("the protected value is too short");
    auto key = read_key(key_file);
    if (!key) return std::move(key).take_error();
    std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // The tag is checked as part of opening, so an altered value or a different key gives a
    // nonzero rc.
    int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                        sealed.data() + crypto_secretbox_NONCEBYTES,
                                        len - crypto_secretbox_NONCEBYTES, sealed.data(), key->data());
    // Wiped before rc is looked at, so the failing path clears the key too.
    sodium_memzero(key->data(), key->size());
    if (rc != 0) return base::error("the protected value does not open with this user's key");
    return plain;
}

}  // namespace os::secret
