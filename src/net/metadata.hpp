// The metadata channel's exchange. Each side's first message on a new connection is a hello with
// the digests of its message, component and channel lists; a side whose digests differ from the
// peer's answers with a refusal naming the lists, lets it be acknowledged, and ends the link,
// so both sides report the mismatch: "protocol mismatch: the message list differs" (and the
// component and channel lists likewise, joined with "; ").
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "net/link.hpp"
#include "net/protocol.hpp"

namespace net::metadata {

struct Hello {
    Digests digests;
};
struct Refusal {
    std::string reason;
};
using Message = std::variant<Hello, Refusal>;

Bytes encode(const Message& m);
// Fails on an unknown kind, a wrong length or a reason that is not UTF-8 or longer than 1000 bytes.
[[nodiscard]] base::Result<Message> decode(ByteSpan bytes);

// The mismatch text for two sets of digests, or none when they agree.
std::optional<std::string> compare(const Digests& ours, const Digests& theirs);

// Whether a link ended because the two sides speak different protocols (found here or refused by
// the peer): a retry cannot mend that, only an update can.
[[nodiscard]] bool is_protocol_mismatch(const DisconnectReason& reason);

}  // namespace net::metadata
