// Arbitrary bytes as a data.pak file: a parsed pack or an error text, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/data_pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Most inputs fail the magic check; give the deflate stream and the entry table a chance too.
    std::string file = "DUNMPAK1";
    file.append(reinterpret_cast<const char*>(data), size);
    (void)shared::parse_data_pack(file);
    (void)shared::parse_data_pack(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
