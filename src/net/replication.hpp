#pragma once
#include "net/protocol.hpp"
namespace net::replication {
base::Status receive(engine::World& world, engine::Entity link, std::uint8_t channel, ByteSpan bytes, std::uint32_t tick);
void send(engine::World& world, engine::Entity link, Connection& connection, std::uint32_t tick);
void on_acked(engine::World& world, engine::Entity link, const std::vector<Connection::Acked>& acked);
}
