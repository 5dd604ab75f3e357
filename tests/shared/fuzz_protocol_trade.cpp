// Decodes arbitrary bytes as each trade, market, territory and travel message.
#include "fuzz_protocol.hpp"
#include "shared/protocol/trade.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared;
    return fuzzing::decode_family<trade::TradeRequest, trade::TradeEdit, trade::TradeInvite, trade::TradeState,
                                  trade::TradeClosed, market::MarketAction, market::MarketState, market::MarketNotice,
                                  territory::TerritoryState, travel::Ride, travel::RideResult>(data, size);
}
