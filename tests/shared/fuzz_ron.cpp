// Feeds arbitrary bytes to the RON reader through a record with every value shape; any input
// must end in a value or a reading error, never a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/enums.hpp"

namespace {
using namespace shared;

struct Inner {
    std::string key;
    std::uint32_t count = 1;
    std::optional<Vec2> at;
};
const data::Record<Inner>& ron_record(const Inner*) {
    static const data::Record<Inner> r{
        "Inner", {data::req<&Inner::key>("key"), data::opt<&Inner::count>("count"), data::opt<&Inner::at>("at")}};
    return r;
}

struct Outer {
    std::vector<Inner> items;
    std::unordered_map<std::string, float> prices;
    std::map<combat::MobKind, std::vector<ItemAmount>> loot;
    std::vector<world::WeightedKind> kinds;
    std::optional<TileRect> rect;
    std::int64_t big = 0;
    std::uint8_t small = 0;
    bool flag = false;
};
const data::Record<Outer>& ron_record(const Outer*) {
    static const data::Record<Outer> r{
        "Outer",
        {data::opt<&Outer::items>("items"), data::opt<&Outer::prices>("prices"), data::opt<&Outer::loot>("loot"),
         data::opt<&Outer::kinds>("kinds"), data::opt<&Outer::rect>("rect"), data::opt<&Outer::big>("big"),
         data::opt<&Outer::small>("small"), data::opt<&Outer::flag>("flag")}};
    return r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto r = shared::data::parse<Outer>(text);
    if (!r.ok()) (void)r.error().text();
    (void)shared::data::parse<std::vector<world::PropKind>>(text);
    return 0;
}
