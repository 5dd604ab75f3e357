// Decodes arbitrary bytes as each housing, balance, worker and townsfolk type.
#include "fuzz_protocol.hpp"
#include "shared/protocol/housing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared;
    return fuzzing::decode_family<balance::BalanceNotice, housing::Plot, housing::HousingAction, housing::HousingNotice,
                                  housing::TreasuryState, housing::BuildHit, workers::Worker, workers::ShopStock,
                                  townsfolk::Townsfolk, townsfolk::ShopLedger>(data, size);
}
