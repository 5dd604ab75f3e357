// Ogg Vorbis decoding through libvorbisfile over a memory buffer, and the clip loader's worker.
#include "engine/audio/clip.hpp"

#include <sys/resource.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/log.hpp"

namespace engine::audio {

namespace {

constexpr int kWorkerNiceness = 10;  // added to the thread's own

constexpr std::string_view kTarget = "engine::audio";
// A clip longer than this (about 45 minutes of stereo at 48 kHz) is refused rather than
// allowed to exhaust memory.
constexpr std::size_t kMaxSamples = std::size_t{1} << 28;

// Borrows the bytes, which must outlive the decoder. pos stays within 0..size, which the
// subtraction in mem_read relies on.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
};

// Follows fread: returns whole items read, and 0 at the end of the data.
std::size_t mem_read(void* out, std::size_t size, std::size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    if (size == 0) return 0;
    std::size_t want = size * count;
    std::size_t n = std::min(want, f->bytes.size() - f->pos);
    if (n == 0) return 0;
    std::memcpy(out, f->bytes.data() + f->pos, n);
    f->pos += n;
    return n / size;
}

// Follows fseek: a refused seek returns -1 and leaves pos unchanged. Seeking exactly to the end is
// allowed, since the library does so to find the stream's length.
int mem_seek(void* source, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(f->pos);
    else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(f->bytes.size());
    else if (whence != SEEK_SET) return -1;
    ogg_int64_t to = base + offset;
    if (to < 0 || to > static_cast<ogg_int64_t>(f->bytes.size())) return -1;
    f->pos = static_cast<std::size_t>(to);
    return 0;
}

long mem_tell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->pos); }

std::string open_error(int code) {
    switch (code) {
        case OV_ENOTVORBIS: return "not Ogg Vorbis data";
        case OV_EVERSION: return "unsupported Vorbis version";
        case OV_EBADHEADER: return "damaged Vorbis header";
        case OV_EREAD: return "read error";
        default: return "not an Ogg Vorbis stream (" + std::to_string(code) + ")";
    }
}

}  // namespace

base::Result<Clip> decode_ogg(std::span<const std::uint8_t> bytes) {
    MemoryFile file{bytes};
    OggVorbis_File vf;
    // No close callback, as the bytes belong to the caller.
    ov_callbacks callbacks{mem_read, mem_seek, nullptr, mem_tell};
    int rc = ov_open_callbacks(&file, &vf, nullptr, 0, callbacks);
    if (rc < 0) return base::error(open_error(rc));
    // Declared only after a successful open, so every later return, errors included, releases the
    // decoder's memory.
    struct Closer {
        OggVorbis_File* vf;
        ~Closer() { ov_clear(vf); }
    } closer{&vf};

    vorbis_info* info = ov_info(&vf, -1);
    if (!info || info->channels < 1 || info->rate < 1) return base::error("no audio stream");
    Clip clip;
    clip.sample_rate = static_cast<std::uint32_t>(info->rate);
    // Of more than two channels only the first two are kept.
    clip.channels = info->channels >= 2 ? 2 : 1;
    ogg_int64_t total = ov_pcm_total(&vf, -1);
    // The total counts samples per channel and is negative when unknown. Ten seconds of stereo at
    // 48 kHz reserve 960,000 floats; the cap keeps a huge claimed length from reserving more than
    // the limit.
    if (total > 0) clip.samples.reserve(std::min<std::size_t>(static_cast<std::size_t>(total) * clip.channels, kMaxSamples));

    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        long n = ov_read_float(&vf, &pcm, 4096, &section);
        if (n == 0) break;
        // OV_HOLE is itself negative, so it must be tested before the general error below.
        if (n == OV_HOLE) continue;  // a gap in the stream; decoding goes on after it
        if (n < 0) return base::error("damaged Vorbis stream");
        // A chained stream may change its channel count; keep the first section's layout.
        int have = ov_info(&vf, section) ? ov_info(&vf, section)->channels : 0;
        if (have < 1) return base::error("damaged Vorbis stream");
        // Checked before appending, so the clip never grows past the limit, whatever total was
        // announced.
        if (clip.samples.size() + static_cast<std::size_t>(n) * clip.channels > kMaxSamples)
            return base::error("clip too long");
        // The decoder gives one array per channel; the clip interleaves them as left, right, left,
        // right. A mono section inside a stereo clip repeats its channel on both sides.
        for (long i = 0; i < n; ++i) {
            clip.samples.push_back(pcm[0][i]);
            if (clip.channels == 2) clip.samples.push_back(pcm[have >= 2 ? 1 : 0][i]);
        }
    }
    if (clip.samples.empty()) return base::error("no samples");
    // Decoders may overshoot slightly; the mixer expects -1..1 and finite values.
    for (float& s : clip.samples) s = s == s ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    return clip;
}

const std::string& ClipHandle::path() const {
    // Static, so the reference returned for an empty handle stays valid.
    static const std::string none;
    return slot_ ? slot_->path : none;
}

// ---- loader --------------------------------------------------------------------------------

struct AudioAssets::Impl {
    std::string root;
    // Guards queue, by_path, busy and stopping. root needs no lock: it is set before the worker
    // starts and not changed after.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::shared_ptr<detail::ClipSlot>> queue;
    std::unordered_map<std::string, std::shared_ptr<detail::ClipSlot>> by_path;
    // True while a slot taken off the queue is still being decoded; without it wait_idle would
    // return before the last clip is done.
    bool busy = false;
    bool stopping = false;
    std::thread worker;

    void run() {
        // Sounds are first wanted seconds after the start; the window and its first frames,
        // which are drawn meanwhile, come first when the processor is busy. Best effort: the
        // niceness of this thread alone (Linux), never raised back.
        const auto self = static_cast<id_t>(gettid());
        // getpriority can return -1 as a real niceness, so only errno tells failure apart.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, self);
        // 19 is the highest niceness: 0 becomes 10, and 12 becomes 19.
        if (errno == 0) (void)setpriority(PRIO_PROCESS, self, std::min(nice + kWorkerNiceness, 19));
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            // Tested before the queue, so shutdown leaves waiting clips undecoded.
            if (stopping) return;
            auto slot = std::move(queue.front());
            queue.pop_front();
            busy = true;
            // Decoding runs unlocked, so load does not wait for file reading or decoding.
            lock.unlock();
            decode(*slot);
            lock.lock();
            busy = false;
            if (queue.empty()) idle.notify_all();
        }
    }

    void decode(detail::ClipSlot& slot) const {
        std::string full = root.empty() ? slot.path : root + "/" + slot.path;
        std::ifstream in(full, std::ios::binary);
        std::vector<std::uint8_t> bytes;
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that did not open has its fail bit set without end of file. An empty file passes
        // and is refused by decode_ogg.
        if (!in && !in.eof()) {
            log::warn(kTarget, "cannot load audio {}: cannot read the file", slot.path);
            slot.state.store(LoadState::Failed, std::memory_order_release);
            return;
        }
        auto clip = decode_ogg(bytes);
        if (!clip) {
            log::warn(kTarget, "cannot load audio {}: {}", slot.path, clip.error());
            slot.state.store(LoadState::Failed, std::memory_order_release);
            return;
        }
        // The clip must be stored before the state: the release store lets a thread that reads
        // Loaded with acquire see the finished clip.
        slot.clip = std::make_shared<const Clip>(std::move(*clip));
        slot.state.store(LoadState::Loaded, std::memory_order_release);
    }
};

AudioAssets::AudioAssets(std::string root) : impl_(std::make_unique<Impl>()) {
    impl_->root = std::move(root);
    // The worker holds the address of Impl, not of this object, so moving an AudioAssets leaves it
    // valid.
    impl_->worker = std::thread([impl = impl_.get()] { impl->run(); });
}

AudioAssets::~AudioAssets() {
    // A moved-from object has no Impl and no worker to stop.
    if (!impl_) return;
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex; otherwise the worker could test the flag, miss the notification and
        // sleep on, and join would never return.
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    // Waits for the clip being decoded, if there is one.
    impl_->worker.join();
}

AudioAssets::AudioAssets(AudioAssets&&) noexcept = default;
AudioAssets& AudioAssets::operator=(AudioAssets&& o) noexcept {
    if (this != &o) {
        // The old Impl moves into a local whose destructor stops and joins its worker. Plain
        // assignment would destroy a thread still joinable, which ends the program.
        AudioAssets gone(std::move(*this));
        impl_ = std::move(o.impl_);
    }
    return *this;
}

const std::string& AudioAssets::root() const { return impl_->root; }

ClipHandle AudioAssets::load(std::string_view path) {
    std::lock_guard lock(impl_->mutex);
    // Each path gets one slot, shared by all its handles. Entries stay in the map, so loading a
    // failed path again returns the failed slot without another try.
    auto [it, fresh] = impl_->by_path.try_emplace(std::string(path));
    if (fresh) {
        it->second = std::make_shared<detail::ClipSlot>();
        it->second->path = it->first;
        impl_->queue.push_back(it->second);
        impl_->wake.notify_one();
    }
    return ClipHandle(it->second);
}

void AudioAssets::wait_idle() {
    std::unique_lock lock(impl_->mutex);
    impl_->idle.wait(lock, [&] { return impl_->queue.empty() && !impl_->busy; });
}

}  // namespace engine::audio
