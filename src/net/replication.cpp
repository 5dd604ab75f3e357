#include "net/replication.hpp"
namespace net::replication {
base::Status receive(engine::World&, engine::Entity, std::uint8_t, ByteSpan, std::uint32_t) { return {}; }
void send(engine::World&, engine::Entity, Connection&, std::uint32_t) {}
void on_acked(engine::World&, engine::Entity, const std::vector<Connection::Acked>&) {}
}
