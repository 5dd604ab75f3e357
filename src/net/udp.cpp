// Addresses, the non-blocking UDP socket and the in-memory network.
#include "net/udp.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "shared/env.hpp"

namespace net {

namespace {

// Writes the address in the form the socket calls take and sets `length` to the size of that
// family's structure. The port is swapped to network order, while the address bytes already are. A
// family of none would come out as IPv4, so open() and send() turn it away first.
sockaddr_storage to_sockaddr(const Address& a, socklen_t& length) {
    sockaddr_storage storage{};
    if (a.family == Address::Family::ipv6) {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(a.port);
        std::memcpy(&in6.sin6_addr, a.ip.data(), 16);
        // Filled as its own type and copied over, so the storage is never accessed through a
        // pointer of another type.
        std::memcpy(&storage, &in6, sizeof in6);
        length = sizeof in6;
    } else {
        sockaddr_in in4{};
        in4.sin_family = AF_INET;
        in4.sin_port = htons(a.port);
        std::memcpy(&in4.sin_addr, a.ip.data(), 4);
        std::memcpy(&storage, &in4, sizeof in4);
        length = sizeof in4;
    }
    return storage;
}

// The reverse of to_sockaddr(). A family other than IPv4 or IPv6 gives an address whose valid() is
// false.
Address from_sockaddr(const sockaddr_storage& storage) {
    Address a;
    if (storage.ss_family == AF_INET6) {
        sockaddr_in6 in6{};
        std::memcpy(&in6, &storage, sizeof in6);
        a.family = Address::Family::ipv6;
        std::memcpy(a.ip.data(), &in6.sin6_addr, 16);
        a.port = ntohs(in6.sin6_port);
    } else if (storage.ss_family == AF_INET) {
        sockaddr_in in4{};
        std::memcpy(&in4, &storage, sizeof in4);
        a.family = Address::Family::ipv4;
        // The other 12 bytes stay zero, so equal IPv4 addresses compare equal and find the same
        // queue in the in-memory network.
        std::memcpy(a.ip.data(), &in4.sin_addr, 4);
        a.port = ntohs(in4.sin_port);
    }
    return a;
}

// Reads errno, so it must run before another call, such as close(), can overwrite it.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

Address Address::ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port) {
    Address address;
    address.family = Family::ipv4;
    address.ip[0] = a;
    address.ip[1] = b;
    address.ip[2] = c;
    address.ip[3] = d;
    address.port = port;
    return address;
}

// Splits host from port, checks the port, then lets inet_pton judge the host. A leading bracket
// selects IPv6, so a bare "::1:5000" is tried as IPv4 and fails.
std::optional<Address> Address::parse(std::string_view text) {
    std::string_view host;
    std::string_view port_text;
    const bool v6 = !text.empty() && text.front() == '[';
    if (v6) {
        const auto close = text.find("]:");
        if (close == std::string_view::npos) return std::nullopt;
        // In "[::1]:5000" the "]:" is found at 4, so the host is the 3 characters from 1, "::1",
        // and the port starts at 6.
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The number is read into a wider type, so 70000 parses and is then turned down by the range
    // test. Comparing `end` rejects trailing text such as "5000x".
    if (port_text.empty() || ec != std::errc{} || end != port_text.data() + port_text.size() || port > 65535)
        return std::nullopt;
    Address a;
    // inet_pton needs a terminated string, which a view into `text` does not give.
    const std::string host_text(host);
    if (inet_pton(v6 ? AF_INET6 : AF_INET, host_text.c_str(), a.ip.data()) != 1) return std::nullopt;
    a.family = v6 ? Family::ipv6 : Family::ipv4;
    a.port = static_cast<std::uint16_t>(port);
    return a;
}

Address Address::from(const os::address::SocketAddr& addr) { return from_sockaddr(addr.storage); }

std::string Address::to_string() const {
    // Sized for the longest IPv6 text, so the IPv4 form fits too.
    char buf[INET6_ADDRSTRLEN] = {};
    switch (family) {
        case Family::ipv4:
            inet_ntop(AF_INET, ip.data(), buf, sizeof buf);
            return std::string(buf) + ":" + std::to_string(port);
        case Family::ipv6:
            inet_ntop(AF_INET6, ip.data(), buf, sizeof buf);
            return "[" + std::string(buf) + "]:" + std::to_string(port);
        case Family::none: break;
    }
    return "(no address)";
}

// ---- UDP socket ------------------------------------------------------------------------------

base::Result<std::unique_ptr<UdpSocket>> UdpSocket::open(const Address& bind) {
    // Goes through socket, options, bind and getsockname in that order; a failure after the socket
    // exists closes it before returning. On success the UdpSocket owns the descriptor.
    if (!bind.valid()) return base::error("cannot open a UDP socket: no address to bind");
    const int family = bind.family == Address::Family::ipv6 ? AF_INET6 : AF_INET;
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return base::error(system_error("cannot open a UDP socket"));
    if (family == AF_INET6) {
        const int only = 1;
        // Keeps IPv4 peers off an IPv6 socket, where they would show up as mapped IPv6 addresses.
        // One socket thus speaks one family, as send() expects.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    }
    // Bursts of a busy tick should not overflow the system's default queue.
    const int buffer = 1 << 20;
    // Asks for 1 << 20 bytes, 1048576, each way. The results are not checked: a system that grants
    // less still gives a working socket.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    socklen_t length = 0;
    sockaddr_storage storage = to_sockaddr(bind, length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        // The message is built before the close so that it reports bind's error.
        auto message = system_error(("cannot bind UDP " + bind.to_string()).c_str());
        ::close(fd);
        return base::error(std::move(message));
    }
    sockaddr_storage bound{};
    socklen_t bound_length = sizeof bound;
    // Binding to port 0 lets the system choose, so the real port has to be read back for
    // local_address().
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0) {
        auto message = system_error("cannot read the bound UDP address");
        ::close(fd);
        return base::error(std::move(message));
    }
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<UdpSocket>(new UdpSocket(fd, from_sockaddr(bound)));
}

UdpSocket::~UdpSocket() { ::close(fd_); }

bool UdpSocket::send(const Address& to, std::span<const std::uint8_t> datagram) {
    // A socket of one family cannot send to the other; this also turns away an address without a
    // family.
    if (to.family != local_.family) return false;
    socklen_t length = 0;
    const sockaddr_storage storage = to_sockaddr(to, length);
    const auto sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&storage), length);
    // An error gives -1, which equals no datagram's size, so a full send queue reports false like
    // other failures. True means the system took the datagram, not that it arrived.
    return sent == static_cast<ssize_t>(datagram.size());
}

std::optional<std::size_t> UdpSocket::receive(Address& from, std::span<std::uint8_t> buffer) {
    for (;;) {
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        // With MSG_TRUNC the call returns the datagram's full size even when less fits: 1500 bytes
        // into a 1200-byte buffer return 1500, which the size test below catches.
        const auto got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC,
                                    reinterpret_cast<sockaddr*>(&storage), &length);
        if (got < 0) {
            if (errno == EINTR) continue;
            // EAGAIN: nothing waits. Other errors (an ICMP port-unreachable surfacing as
            // ECONNREFUSED) say nothing about the next datagram, so the caller just tries later.
            return std::nullopt;
        }
        if (static_cast<std::size_t>(got) > buffer.size()) continue;  // too large for any packet
        // Set just for a datagram that is handed over; `from` keeps its old value when nothing is
        // returned. An empty datagram returns 0, which is distinct from none.
        from = from_sockaddr(storage);
        return static_cast<std::size_t>(got);
    }
}

// ---- in-memory network -----------------------------------------------------------------------

class MemoryEndpoint final : public Transport {
public:
    MemoryEndpoint(MemoryNetwork& network, Address address) : network_(network), address_(address) {}
    // Takes the queue along with its unread datagrams; later ones sent to this address find no
    // queue and are lost.
    ~MemoryEndpoint() override { network_.queues_.erase(address_); }

    bool send(const Address& to, std::span<const std::uint8_t> datagram) override {
        network_.inject(address_, to, datagram);
        // True even when inject() loses the datagram, since a UDP sender would not learn of that
        // either.
        return true;
    }
    std::optional<std::size_t> receive(Address& from, std::span<std::uint8_t> buffer) override {
        auto& queue = network_.queues_[address_];
        while (!queue.empty()) {
            auto datagram = std::move(queue.front());
            queue.pop_front();
            // Oversized datagrams are skipped and the next is tried, as in UdpSocket::receive().
            if (datagram.bytes.size() > buffer.size()) continue;
            std::copy(datagram.bytes.begin(), datagram.bytes.end(), buffer.begin());
            from = datagram.from;
            return datagram.bytes.size();
        }
        return std::nullopt;
    }
    Address local_address() const override { return address_; }

private:
    MemoryNetwork& network_;
    Address address_;
};

std::unique_ptr<Transport> MemoryNetwork::endpoint(const Address& address) {
    // Creates the queue now, so datagrams sent before the endpoint's first receive() wait for it.
    queues_[address];
    return std::make_unique<MemoryEndpoint>(*this, address);
}

void MemoryNetwork::inject(const Address& from, const Address& to, std::span<const std::uint8_t> bytes) {
    Datagram datagram{from, to, {bytes.begin(), bytes.end()}};
    // Recorded before the drop test and the lookup, so the record includes datagrams that never
    // arrive. It takes a copy because the original is moved into the queue below.
    if (record) recorded.push_back(datagram);
    if (drop_all) return;
    // find() rather than [], which would create a queue for an address no endpoint has opened.
    const auto queue = queues_.find(to);
    if (queue != queues_.end()) queue->second.push_back(std::move(datagram));
}

}  // namespace net
