// Datagram transports under the netcode connection: a non-blocking UDP socket, and an in-memory
// network for deterministic tests. Both hand over whole datagrams; neither ever blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "os/address.hpp"

namespace net {

// An IPv4 or IPv6 address with a port. The address bytes are kept in network order.
struct Address {
    enum class Family : std::uint8_t { none = 0, ipv4 = 1, ipv6 = 2 };

    Family family = Family::none;
    std::array<std::uint8_t, 16> ip{};  // ipv4 uses the first 4 bytes
    std::uint16_t port = 0;

    static Address ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port);
    static Address loopback(std::uint16_t port) { return ipv4(127, 0, 0, 1, port); }
    // "1.2.3.4:5000" or "[::1]:5000"; none for anything else (no name lookups).
    static std::optional<Address> parse(std::string_view text);
    static Address from(const os::address::SocketAddr& addr);

    bool valid() const { return family != Family::none; }
    std::string to_string() const;
    bool operator==(const Address&) const = default;
    auto operator<=>(const Address&) const = default;
};

// Where datagrams go in and out. send() reports whether the datagram left; receive() returns the
// size of the next waiting datagram copied into `buffer` (truncated datagrams are discarded), or
// none when nothing waits.
class Transport {
public:
    virtual ~Transport() = default;
    virtual bool send(const Address& to, std::span<const std::uint8_t> datagram) = 0;
    virtual std::optional<std::size_t> receive(Address& from, std::span<std::uint8_t> buffer) = 0;
    // The address this end is bound to (the port the system picked when asked for port 0).
    virtual Address local_address() const = 0;
};

// A non-blocking UDP socket bound to one address.
class UdpSocket final : public Transport {
public:
    // Fails with the system's reason when the socket cannot be made or bound.
    [[nodiscard]] static base::Result<std::unique_ptr<UdpSocket>> open(const Address& bind);
    ~UdpSocket() override;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool send(const Address& to, std::span<const std::uint8_t> datagram) override;
    std::optional<std::size_t> receive(Address& from, std::span<std::uint8_t> buffer) override;
    Address local_address() const override { return local_; }

private:
    UdpSocket(int fd, Address local) : fd_(fd), local_(local) {}
    int fd_;
    Address local_;
};

// A lossless in-memory network: endpoints made from it deliver to each other by address, in send
// order. Tests use it to step both ends by hand; `drop_next` and `tap` let them lose or record
// traffic. The network must outlive its endpoints.
class MemoryNetwork {
public:
    std::unique_ptr<Transport> endpoint(const Address& address);

    struct Datagram {
        Address from;
        Address to;
        std::vector<std::uint8_t> bytes;
    };
    // Every datagram sent through any endpoint, in order, when recording is on.
    bool record = false;
    std::vector<Datagram> recorded;
    // Injects a datagram as if `from` had sent it.
    void inject(const Address& from, const Address& to, std::span<const std::uint8_t> bytes);
    // Silently loses every datagram while set.
    bool drop_all = false;

private:
    friend class MemoryEndpoint;
    std::map<Address, std::deque<Datagram>> queues_;
};

}  // namespace net
