// The market window filters the other players' listings by the search text every frame it is
// drawn: each listing's label is made and lower-cased. Time per frame's filtering for a busy
// market (listings of every sample item), with no search, a search that matches a few, and a
// Thai search.
#include <benchmark/benchmark.h>

#include <string>

#include "client/panels/market_ui.hpp"
#include "shared/protocol/game_data.hpp"

namespace {

struct Sample {
    shared::items::ItemDb db;
    shared::lang::Lang en, th;
};

const Sample& sample() {
    static const Sample s = [] {
        const shared::DataSource source(std::string(DM_SOURCE_DIR) + "/assets");
        auto data = shared::protocol::load_game_data(source);
        auto en = shared::lang::Lang::load("en", source);
        auto th = shared::lang::Lang::load("th", source);
        if (!data || !en || !th) std::abort();
        return Sample{data->items, std::move(*en), std::move(*th)};
    }();
    return s;
}

shared::market::MarketState market(std::size_t listings) {
    const auto& db = sample().db;
    shared::market::MarketState m;
    for (std::size_t i = 0; i < listings; ++i) {
        const auto item = static_cast<std::uint16_t>(i % db.items.size());
        m.listings.push_back({static_cast<std::int64_t>(i + 1), i % 7 ? "Wanderer" : "Ann",
                              {item, static_cast<std::uint32_t>(1 + i % 20), 0, 0, 0}, 10 + static_cast<std::uint32_t>(i), i % 7 == 0});
    }
    return m;
}

void filter(benchmark::State& state, const char* search, bool thai) {
    const auto m = market(static_cast<std::size_t>(state.range(0)));
    const auto& lang = thai ? sample().th : sample().en;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto rows = client::market_ui::for_sale(m, search, lang, sample().db);
        shown = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_MarketSearchNone(benchmark::State& state) { filter(state, "", false); }
void BM_MarketSearchEnglish(benchmark::State& state) { filter(state, "POTION", false); }
void BM_MarketSearchThai(benchmark::State& state) { filter(state, "ยา", true); }

}  // namespace

BENCHMARK(BM_MarketSearchNone)->Arg(100)->Arg(1000);
BENCHMARK(BM_MarketSearchEnglish)->Arg(100)->Arg(1000);
BENCHMARK(BM_MarketSearchThai)->Arg(100)->Arg(1000);
BENCHMARK_MAIN();
