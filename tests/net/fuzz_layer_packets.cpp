// Feeds arbitrary bytes to a connection end as received payloads: the packet reader, the ack
// window, channel delivery and fragment reassembly must refuse or absorb anything.
#include "net/connection.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace net;
    static const std::vector<ChannelConfig> channels = {{Mode::OrderedReliable},     {Mode::UnorderedReliable},
                                                        {Mode::SequencedReliable},   {Mode::SequencedUnreliable},
                                                        {Mode::UnorderedUnreliable}, {Mode::UnorderedUnreliableWithAcks}};
    Connection c(channels);
    // The input is split into payloads at each 0xFE 0xFE pair so one run exercises a sequence.
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 <= size; ++i) {
        bool cut = i + 1 < size && data[i] == 0xFE && data[i + 1] == 0xFE;
        if (cut || i + 1 == size) {
            std::size_t end = cut ? i : size;
            (void)c.receive(ByteSpan(data + start, end - start), Instant(std::chrono::milliseconds(i)));
            start = end + (cut ? 2 : 0);
            if (cut) ++i;
        }
    }
    for (Delivered& d : c.take_delivered())
        if (d.bytes.size() > kMaxMessageSize) __builtin_trap();
    std::vector<Bytes> out;
    c.write_packets(Instant(std::chrono::seconds(10)), 1, out);
    for (const Bytes& p : out)
        if (p.size() > kMaxPayload || !read_packet(p)) __builtin_trap();
    return 0;
}
