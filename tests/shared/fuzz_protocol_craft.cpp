// Decodes arbitrary bytes as each gathering, crafting and fishing message.
#include "fuzz_protocol.hpp"
#include "shared/protocol/craft.hpp"

// Runs the shared decode and re-encode checks on one of nine message types.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared;
    // List order decides which byte reaches which type: 10 % 9 = 1 picks Gather.
    return fuzzing::decode_family<craft::DepletedNode, craft::Gather, craft::GatherState, craft::NodeHit,
                                  craft::ProfessionXp, craft::Cast, craft::Reel, craft::FishState, craft::Craft>(data,
                                                                                                                 size);
}
