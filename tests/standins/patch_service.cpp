/*
 * Answers GET requests for a version, a signed manifest and blobs from a folder, bending the
 * answers as the current faults ask. start makes the server, registers the three routes and only
 * then begins to serve on its own thread; stop raises a flag, stops the server and joins. Each
 * handler first copies the faults under the mutex, so one request sees one consistent set. Replies
 * that stall or are paced run as content providers after their handler has returned, and therefore
 * own what they send and watch the stop flag while they wait.
 */
#include "patch_service.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "http_server.hpp"

namespace standins {
namespace fs = std::filesystem;

namespace {

// The most a blob reply reads and sends in one provider call, and so also the unit in which
// blob_rate is paced.
constexpr std::size_t kChunk = 64 * 1024;

// Reads the file as raw bytes. None means that it could not be opened; an empty file gives an
// empty string.
std::optional<std::string> slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return std::move(s).str();
}

// Exactly 64 lowercase hex digits. Upper case is refused, and so is a name with a dot or a
// separator, which keeps the lookup to plain names inside the blobs folder.
bool is_digest(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

struct PatchService::Impl {
    ServiceOptions options;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    // Raised by stop and never lowered again, so a service is good for one start. Stalls and paced
    // blobs look at it between short sleeps.
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    Faults faults;
    std::atomic<std::uint64_t> blob_bytes{0};
    std::atomic<std::uint64_t> blob_requests{0};

    // Returns a copy, so the lock is not held while a reply waits, and a set_faults call in
    // mid-reply does not change that reply.
    Faults current() const {
        std::lock_guard lock(mutex);
        return faults;
    }

    // Sends nothing for `seconds`, or until the service stops; then the connection is dropped.
    void stall_for(int seconds) const {
        // Slept in 20 ms steps rather than in one piece, so that stop has to wait only about one
        // step for a stalled reply.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!stopping && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Sends `body`; with a stall, only its first half and then nothing.
    void send(httplib::Response& res, std::string body, const char* type, bool stall, int seconds) {
        if (!stall) {
            res.set_content(std::move(body), type);
            return;
        }
        // The provider runs after the handler has returned, so it shares ownership of the body
        // instead of pointing at a local.
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(shared->size(), type, [this, shared, seconds](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The full size was announced, but only half is written. For 101 bytes, half is 50:
            // the first call sends bytes 0 to 49, the next arrives at offset 50, waits and returns
            // false, which makes cpp-httplib give up the connection with the body incomplete.
            const std::size_t half = shared->size() / 2;
            if (offset < half) return sink.write(shared->data() + offset, half - offset);
            stall_for(seconds);
            return false;
        });
    }

    void version(const httplib::Request&, httplib::Response& res) {
        const Faults f = current();
        // A forced status comes before the other faults: neither the body faults nor a stall
        // applies to a refused request.
        if (f.version_status) {
            res.status = f.version_status;
            res.set_content("refused", "text/plain");
            return;
        }
        std::string body;
        if (f.version_bad_json) {
            // Well-formed JSON whose protocol is a string, so that it passes a JSON parser and
            // fails only where a number is expected.
            body = R"({"protocol": "thirty-seven"})";
        } else {
            nlohmann::json j;
            j["protocol"] = f.version_protocol.value_or(options.protocol);
            j["download_url"] = options.download_url;
            body = j.dump();
        }
        send(res, std::move(body), "application/json", f.stall == Stall::Version, f.stall_seconds);
    }

    void manifest(const httplib::Request&, httplib::Response& res) {
        const Faults f = current();
        if (f.manifest_status) {
            res.status = f.manifest_status;
            res.set_content("refused", "text/plain");
            return;
        }
        // Read anew for each request, so a folder signed again while the service runs is served in
        // its new state.
        auto body = slurp(options.folder / "manifest.signed.json");
        if (!body) {
            res.status = 404;
            return;
        }
        // The HTML body wins when both manifest faults are set. Either changed body still goes
        // through send, so it can be combined with a stall.
        if (f.manifest_bad_json) {
            *body = "<html>not a manifest</html>";
        } else if (f.tampered_signature) {
            auto j = nlohmann::json::parse(*body);
            std::string sig = j.at("signature").get<std::string>();
            // A '0' becomes '1' and anything else becomes '0', so the character always changes
            // while the length stays the same and the text still looks like a signature.
            sig[10] = sig[10] == '0' ? '1' : '0';
            j["signature"] = sig;
            *body = j.dump();
        }
        send(res, std::move(*body), "application/json", f.stall == Stall::Manifest, f.stall_seconds);
    }

    void blob(const httplib::Request& req, httplib::Response& res) {
        const Faults f = current();
        // Counted before any check, so refused and unknown blobs are included in blob_requests.
        ++blob_requests;
        const std::string digest = req.matches[1];
        if (f.blob_status) {
            res.status = f.blob_status;
            res.set_content("refused", "text/plain");
            return;
        }
        const fs::path path = options.folder / "blobs" / digest;
        std::error_code ec;
        // The error_code form reports a missing file through ec instead of throwing out of the
        // handler; the 404 below then covers it.
        const auto size = fs::file_size(path, ec);
        if (!is_digest(digest) || ec) {
            res.status = 404;
            return;
        }
        // Shared with the provider, which keeps the file open until the reply is over.
        auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
        res.set_content_provider(
            size, "application/octet-stream",
            [this, file, f, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Nothing from the halfway offset on is sent. For 200000 bytes, half is 100000:
                // calls send 65536 and then 34464 bytes, and the third call stalls.
                if (f.stall == Stall::Blob && offset >= size / 2) {
                    stall_for(f.stall_seconds);
                    return false;
                }
                std::string buf(std::min(length, kChunk), '\0');
                // Cuts the chunk that would cross the middle. The subtraction cannot wrap, because
                // the check above has already returned for offsets at or beyond half.
                if (f.stall == Stall::Blob) buf.resize(std::min<std::size_t>(buf.size(), size / 2 - offset));
                // Seeks on each call because cpp-httplib decides the offset, which need not begin
                // at 0 when the client asks for a range.
                file->seekg(static_cast<std::streamoff>(offset));
                file->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                buf.resize(static_cast<std::size_t>(file->gcount()));
                // A file that has become shorter than the announced size yields no bytes here;
                // returning false ends the reply instead of asking for the same offset forever.
                if (buf.empty()) return false;
                // Only the chunk holding the blob's final byte is touched. XOR with a nonzero
                // value always changes that byte, and the size stays right, so just the content's
                // digest gives it away.
                if (f.wrong_blob_bytes && offset + buf.size() == size) buf.back() = static_cast<char>(buf.back() ^ 0x5A);
                if (f.blob_rate) {
                    // The wait comes before the write. A 65536-byte chunk at 100000 bytes per
                    // second gives 655 ms, slept as 66 steps of 10 ms; a rate high enough to round
                    // down to 0 ms does not wait.
                    const auto ms = buf.size() * 1000 / f.blob_rate;
                    for (std::uint64_t waited = 0; waited < ms && !stopping; waited += 10)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (stopping) return false;
                }
                blob_bytes += buf.size();
                return sink.write(buf.data(), buf.size());
            });
    }
};

// Only stores the options. The server is made in start, which can report a certificate that does
// not load.
PatchService::PatchService(ServiceOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

// Joins the thread before Impl is destroyed, since the handlers refer to it. After an explicit
// stop this does nothing more, as the thread is no longer joinable.
PatchService::~PatchService() { stop(); }

base::Status PatchService::start() {
    auto& im = *impl_;
    im.server = http_server::make(im.options.tls);
    if (!im.server) return base::error("the stand-in server cannot start (certificate?)");
    // Lets one connection carry up to 1000 requests, so a client fetching many blobs seldom has to
    // connect again.
    im.server->set_keep_alive_max_count(1000);
    // The handlers hold a reference to Impl, which stays at one address behind impl_. Routes are
    // registered before serving begins, so no request finds them missing.
    im.server->Get("/a/version", [&im](const httplib::Request& q, httplib::Response& r) { im.version(q, r); });
    im.server->Get("/patch/manifest.signed.json",
                   [&im](const httplib::Request& q, httplib::Response& r) { im.manifest(q, r); });
    im.server->Get(R"(/patch/blobs/([^/]+))", [&im](const httplib::Request& q, httplib::Response& r) { im.blob(q, r); });
    auto port = http_server::serve_on_loopback(*im.server, im.thread, "the stand-in server");
    if (!port) return base::error(port.error());
    im.port = *port;
    return {};
}

void PatchService::stop() {
    auto& im = *impl_;
    // Has to come before the join: a reply in the middle of a stall or a paced wait ends early
    // only when it sees this flag.
    im.stopping = true;
    if (im.server) im.server->stop();
    if (im.thread.joinable()) im.thread.join();
}

// Reaches requests handled from now on; replies already under way keep the copy they took.
void PatchService::set_faults(const Faults& faults) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults = faults;
}

int PatchService::port() const { return impl_->port; }

std::string PatchService::root() const {
    // Meaningful only after start has succeeded, because the port is 0 before that.
    return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}
std::string PatchService::account_base() const { return root() + "/a"; }
std::string PatchService::patch_base() const { return root() + "/patch"; }
std::uint64_t PatchService::blob_bytes() const { return impl_->blob_bytes; }
std::uint64_t PatchService::blob_requests() const { return impl_->blob_requests; }

}  // namespace standins
