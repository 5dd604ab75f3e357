/*
 * Computes SHA-256 through OpenSSL for memory, single files and batches of files. The in-memory
 * helpers and digest_with all feed a Sha256 and take its hex text from finish_hex. A batch is
 * shared out by an atomic counter over a sorted index list; each worker has its own hasher and
 * buffer and writes to result slots no other worker touches, so no lock is needed.
 */
#include "patchkit/digest.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <numeric>
#include <system_error>
#include <thread>

namespace patchkit::digest {

namespace {

// Fetched once: an implicit fetch on every digest costs more than hashing a small file.
const EVP_MD* sha256_md() {
    // A function-local static is initialised once even when several workers arrive together. The
    // algorithm object is then shared by the hashers and kept until the process ends.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

constexpr std::size_t kChunk = 1 << 20;

std::string path_error(const std::filesystem::path& file, std::string_view cause) {
    return file.string() + ": " + std::string(cause);
}

std::string errno_text(int code) { return std::error_code(code, std::generic_category()).message(); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The read buffer belongs to the caller, so a worker that digests many files allocates it once.
base::Result<FileDigest> digest_with(const std::filesystem::path& file, Sha256& hasher,
                                     std::vector<std::uint8_t>& buffer) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    if (ec) return base::error(path_error(file, ec.message()));
    // Opening a pipe or a device would block or never end.
    if (!std::filesystem::is_regular_file(status)) return base::error(path_error(file, "not a regular file"));

    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rb"));
    if (!f) return base::error(path_error(file, errno_text(errno)));
    std::setvbuf(f.get(), nullptr, _IONBF, 0);  // chunks go straight from read() into our buffer

    buffer.resize(kChunk);
    std::uint64_t size = 0;
    for (;;) {
        std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
        if (n > 0) {
            hasher.update(std::span<const std::uint8_t>(buffer.data(), n));
            size += n;
        }
        // fread returns less than asked only at the end or on an error, and ferror tells the two
        // apart. A file of exactly 2 MiB takes a third read that gives 0; an empty file ends on
        // the first, with size 0 and the digest of no bytes.
        if (n < buffer.size()) {
            if (std::ferror(f.get())) return base::error(path_error(file, errno_text(errno)));
            break;
        }
    }
    return FileDigest{size, hasher.finish_hex()};
}

}  // namespace

// Defined here so that the header needs no OpenSSL types.
struct Sha256::State {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(ctx); }
    void init() { EVP_DigestInit_ex(ctx, sha256_md(), nullptr); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) { state_->init(); }
// Defaulted here rather than in the header, because unique_ptr can delete State only where the
// type is complete.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Sha256::finish_hex() {
    std::array<std::uint8_t, 32> out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(state_->ctx, out.data(), &len);
    // A finalised context takes no more data until it is initialised again.
    state_->init();
    return to_hex(out);
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish_hex();
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 h;
    h.update(bytes);
    return h.finish_hex();
}

bool is_sha256_hex(std::string_view text) {
    // Upper-case digits are refused, which leaves each digest a single spelling and lets digests
    // be compared as plain text.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The byte 0xAF gives 'a' (0xAF >> 4 = 10), then 'f' (0xAF & 0xF = 15).
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return out;
}

base::Result<FileDigest> file_digest(const std::filesystem::path& file) {
    Sha256 hasher;
    std::vector<std::uint8_t> buffer;
    return digest_with(file, hasher, buffer);
}

std::vector<base::Result<FileDigest>> file_digests(std::span<const std::filesystem::path> files,
                                                   std::span<const std::uint64_t> size_hints) {
    const std::size_t n = files.size();
    // All slots exist before any worker starts, so the vector never reallocates while threads
    // write into it.
    std::vector<base::Result<FileDigest>> results(n, base::Result<FileDigest>(base::error("not digested")));
    if (n == 0) return results;

    // Largest first, so one big file met late does not leave a single core working alone.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices, not files, so results keep the caller's order: hints 5, 0, 9 give the order
    // 2, 0, 1. A file without a hint counts as 0 and goes last.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        std::uint64_t sa = a < size_hints.size() ? size_hints[a] : 0;
        std::uint64_t sb = b < size_hints.size() ? size_hints[b] : 0;
        return sa > sb;
    });

    std::atomic<std::size_t> next{0};
    auto work = [&] {
        Sha256 hasher;
        std::vector<std::uint8_t> buffer;
        // Each fetch_add hands out a different k, so no file is taken twice. Relaxed order is
        // enough: order is complete before the threads start, and results is read only after they
        // are joined.
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
            const std::size_t i = order[k];
            results[i] = digest_with(files[i], hasher, buffer);
        }
    };

    // hardware_concurrency may return 0 when the count is unknown, so it is raised to 1. Three
    // files on eight cores use three threads.
    std::size_t threads = std::min<std::size_t>(n, std::max(1u, std::thread::hardware_concurrency()));
    if (threads == 1) {
        work();
        return results;
    }
    std::vector<std::jthread> pool;
    pool.reserve(threads - 1);
    // Counting starts at 1 because the calling thread is a worker too.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    // The workers use this function's locals by reference, so they must have ended before it
    // returns.
    pool.clear();  // joins
    return results;
}

}  // namespace patchkit::digest
