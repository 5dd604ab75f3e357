// Decodes arbitrary bytes as each item, inventory, shop and enhancement type.
#include "fuzz_protocol.hpp"
#include "shared/protocol/items.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared;
    return fuzzing::decode_family<items::GroundItem, items::InventorySnapshot, items::ItemNotice,
                                  items::InventoryAction, items::ShopAction, items::Enhance, items::PickUp>(data, size);
}
