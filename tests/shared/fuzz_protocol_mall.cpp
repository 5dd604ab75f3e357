// Decodes arbitrary bytes as each mall message.
#include "fuzz_protocol.hpp"
#include "shared/protocol/mall.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace shared;
    return fuzzing::decode_family<mall::MallAction, mall::MallBag, mall::MallNotice, mall::MallHistory>(data, size);
}
