// Encode and decode time, and encoded size, of the two largest everyday messages: the inventory
// snapshot with a full bag (5 pages of 24 slots, all equipment worn, fed) and a busy market.
#include <benchmark/benchmark.h>

#include <random>

#include "shared/protocol/items.hpp"
#include "shared/protocol/trade.hpp"

namespace {
using namespace shared;

// The number of random draws depends on `individual`: four for an individual item (item, level,
// wear, uid), two otherwise (item, count). Changing a field's draw therefore shifts every value
// drawn after it, and with that perhaps the encoded size.
items::ItemStack stack(std::mt19937_64& rng, bool individual) {
    items::ItemStack s;
    s.item = static_cast<std::uint16_t>(rng() % 400);
    s.count = individual ? 1 : static_cast<std::uint32_t>(1 + rng() % 999);
    s.level = individual ? static_cast<std::uint8_t>(rng() % 11) : 0;
    s.wear = individual ? static_cast<std::uint8_t>(rng() % 100) : 0;
    s.uid = individual ? rng() : 0;  // individual items carry full 64-bit ids
    return s;
}

// The fixed seed gives the same snapshot in every run, so byte counts can be compared. Of the 120
// slots, those at 0, 3, ... 117 hold individual items: 40 against 80 counted stacks.
items::InventorySnapshot full_inventory() {
    std::mt19937_64 rng(7);
    items::InventorySnapshot snap;
    items::Inventory& inv = snap.inventory;
    inv.bag.resize(5 * 24);
    for (std::size_t i = 0; i < inv.bag.size(); ++i) inv.bag[i] = stack(rng, i % 3 == 0);
    for (auto& slot : inv.equipment) slot = stack(rng, true);
    inv.gold = 1234567;
    inv.fed = items::Fed{42, 312.5f};
    return snap;
}

market::MarketState busy_market(std::size_t listings) {
    std::mt19937_64 rng(11);
    const char* sellers[] = {"Ann", "Bo", "Somchai Wongsakul", "ผู้เล่นหนึ่ง", "Night_Owl_77"};
    market::MarketState m;
    for (std::size_t i = 0; i < listings; ++i) {
        // A braced list is evaluated left to right, so stack() draws before the price does. The
        // sellers repeat in fives and differ in length, one of them in multi-byte text.
        m.listings.push_back({static_cast<std::int64_t>(1000000 + i), sellers[i % 5], stack(rng, i % 4 == 0),
                              static_cast<std::uint32_t>(1 + rng() % 100000), i % 50 == 0});
    }
    m.gold = 5000;
    for (int i = 0; i < 40; ++i) m.items.push_back(stack(rng, i % 2 == 0));
    return m;
}

template <class T>
void encode_bench(benchmark::State& state, const T& value) {
    // The buffer outlives the iterations and clear() keeps its capacity, so later rounds can reuse
    // the memory instead of timing its growth.
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        out.clear();
        wire::encode(value, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The buffer was cleared before the last round, so its size is that of one message.
    state.counters["bytes"] = static_cast<double>(out.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

template <class T>
void decode_bench(benchmark::State& state, const T& value) {
    // Encoded once, ahead of the timed loop. T must be named in decode because the bytes cannot
    // tell it.
    const std::vector<std::uint8_t> bytes = wire::encode(value);
    for (auto _ : state) {
        auto d = wire::decode<T>(bytes);
        if (!d) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(d.value);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The message is built as an argument, before the loop starts, and lives until the call returns.
void BM_InventorySnapshotEncode(benchmark::State& s) { encode_bench(s, full_inventory()); }
void BM_InventorySnapshotDecode(benchmark::State& s) { decode_bench(s, full_inventory()); }
void BM_MarketStateEncode(benchmark::State& s) { encode_bench(s, busy_market(static_cast<std::size_t>(s.range(0)))); }
void BM_MarketStateDecode(benchmark::State& s) { decode_bench(s, busy_market(static_cast<std::size_t>(s.range(0)))); }

BENCHMARK(BM_InventorySnapshotEncode);
BENCHMARK(BM_InventorySnapshotDecode);
// Registers two runs, with 500 and 20000 listings; the 40 own items stay the same in both.
BENCHMARK(BM_MarketStateEncode)->Arg(500)->Arg(20000);
BENCHMARK(BM_MarketStateDecode)->Arg(500)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
