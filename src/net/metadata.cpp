/*
 * Converts the handshake's two messages, hello and refusal, to bytes and back, and puts a digest
 * mismatch into words. The first byte tells the kind, and the rest is read by that kind's own
 * length rule. The text compare builds is what is_protocol_mismatch later recognises by its
 * prefix, so both must use the same constant. Nothing here keeps state between calls.
 */
#include "net/metadata.hpp"

#include <algorithm>

namespace net::metadata {
namespace {
constexpr std::uint8_t kHello = 1, kRefusal = 2;
constexpr std::size_t kMaxReason = 1000;
constexpr std::string_view kMismatchPrefix = "protocol mismatch: ";
}  // namespace

Bytes encode(const Message& m) {
    if (const Hello* h = std::get_if<Hello>(&m)) {
        // One kind byte and three 32-byte digests make 97 bytes. The order messages, components,
        // channels must be the same in decode, as nothing in the bytes names a digest.
        Bytes out(1 + 3 * 32);
        out[0] = kHello;
        auto at = out.begin() + 1;
        for (const auto* d : {&h->digests.messages, &h->digests.components, &h->digests.channels})
            at = std::copy(d->begin(), d->end(), at);
        return out;
    }
    const std::string& r = std::get<Refusal>(m).reason;
    std::size_t n = std::min(r.size(), kMaxReason);
    Bytes out(1 + n);
    out[0] = kRefusal;
    std::copy(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n), out.begin() + 1);
    return out;
}

base::Result<Message> decode(ByteSpan bytes) {
    if (bytes.empty()) return base::error("empty metadata message");
    if (bytes[0] == kHello) {
        if (bytes.size() != 1 + 3 * 32) return base::error("metadata hello of the wrong length");
        Hello h;
        auto at = bytes.begin() + 1;
        for (auto* d : {&h.digests.messages, &h.digests.components, &h.digests.channels}) {
            std::copy(at, at + 32, d->begin());
            at += 32;
        }
        return Message{h};
    }
    if (bytes[0] == kRefusal) {
        // The kind byte is not counted, so a lone kind byte is a valid refusal with an empty
        // reason.
        if (bytes.size() - 1 > kMaxReason) return base::error("metadata refusal too long");
        if (!shared::wire::valid_utf8(bytes.data() + 1, bytes.size() - 1))
            return base::error("metadata refusal is not UTF-8");
        return Message{Refusal{std::string(bytes.begin() + 1, bytes.end())}};
    }
    return base::error("unknown metadata message kind " + std::to_string(bytes[0]));
}

std::optional<std::string> compare(const Digests& ours, const Digests& theirs) {
    std::string lists;
    auto add = [&](bool same, const char* what) {
        if (same) return;
        if (!lists.empty()) lists += "; ";
        lists += std::string("the ") + what + " list differs";
    };
    add(ours.messages == theirs.messages, "message");
    add(ours.components == theirs.components, "component");
    add(ours.channels == theirs.channels, "channel");
    if (lists.empty()) return std::nullopt;
    return std::string(kMismatchPrefix) + lists;
}

bool is_protocol_mismatch(const DisconnectReason& reason) {
    using Kind = DisconnectReason::Kind;
    // The kind is tested too, so a user-requested end with the same text does not count.
    return (reason.kind == Kind::LinkFailed || reason.kind == Kind::ByPeer) && reason.detail.starts_with(kMismatchPrefix);
}

}  // namespace net::metadata
