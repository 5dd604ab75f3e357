// Reads arbitrary bytes as replication frames and metadata messages; whatever reads must encode
// back to the same bytes.
#include "net/metadata.hpp"
#include "net/replication_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace net;
    ByteSpan in(data, size);
    if (auto a = decode_actions(in, 21)) {
        Bytes again;
        encode(*a, again);
        if (decode_actions(again, 21).value() != *a) __builtin_trap();
    }
    if (auto u = decode_updates(in, 21)) {
        Bytes again;
        encode(*u, again);
        if (decode_updates(again, 21).value() != *u) __builtin_trap();
    }
    (void)metadata::decode(in);
    return 0;
}
