// Reads a generated multi-megabyte map-like file with the RON reader and the same content written
// as JSON with nlohmann::json, in one run, and prints both speeds and their ratio.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "shared/enums.hpp"

namespace {
using namespace shared;

// The kind and position must be in the text; a spawn without a label or scale keeps an empty label
// and 1.0.
struct Spawn {
    world::PropKind kind;
    Vec2 pos;
    std::optional<std::string> label;
    float scale = 1.0f;
};
// The unnamed pointer is not read: its type picks the overload. The record is built on the first
// call and stays alive, so the returned reference remains valid. "PropSpawn" is the name in the
// text, which differs from the C++ type's.
const data::Record<Spawn>& ron_record(const Spawn*) {
    static const data::Record<Spawn> r{"PropSpawn", {data::req<&Spawn::kind>("kind"), data::req<&Spawn::pos>("pos"),
                                                     data::opt<&Spawn::label>("label"), data::opt<&Spawn::scale>("scale")}};
    return r;
}
struct Area {
    world::GroundKind kind = world::GroundKind::Grass;
    TileRect rect;
};
const data::Record<Area>& ron_record(const Area*) {
    static const data::Record<Area> r{"GroundArea", {data::req<&Area::kind>("kind"), data::req<&Area::rect>("rect")}};
    return r;
}
struct Map {
    std::string name;
    std::vector<Area> ground;
    std::vector<Spawn> props;
};
// These names and keys must match what generate() writes, or the parse in main() fails. The two
// lists hold types with their own records above.
const data::Record<Map>& ron_record(const Map*) {
    static const data::Record<Map> r{"MapFile", {data::req<&Map::name>("name"), data::req<&Map::ground>("ground"),
                                                 data::req<&Map::props>("props")}};
    return r;
}

// Writes both texts side by side from the same numbers, rounded to the same two decimals, so the
// readers face equal content.
void generate(std::size_t props, std::string& ron, std::string& json) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0.0f, 4096.0f);
    ron = "MapFile(\n    name: \"forest\",\n    ground: [\n";
    json = "{\n    \"name\": \"forest\",\n    \"ground\": [\n";
    for (int i = 0; i < 200; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "        GroundArea(kind: Dirt, rect: TileRect(%d, %d, %d, %d)),\n", i, i, i + 8, i + 4);
        ron += line;
        // JSON allows no comma after the last element, so i = 199 gets none; the RON lines all end
        // in one.
        std::snprintf(line, sizeof line, "        {\"kind\": \"Dirt\", \"rect\": [%d, %d, %d, %d]}%s\n", i, i, i + 8, i + 4,
                      i + 1 < 200 ? "," : "");
        json += line;
    }
    ron += "    ],\n    props: [\n";
    json += "    ],\n    \"props\": [\n";
    for (std::size_t i = 0; i < props; ++i) {
        // snprintf cuts off a line that does not fit. The longest here, a labelled tree, takes
        // about 110 characters.
        char line[200];
        float x = coord(rng), y = coord(rng);
        bool tree = i % 3 == 0;
        std::snprintf(line, sizeof line, "        PropSpawn(kind: %s, pos: Vec2(%.2f, %.2f)%s),\n",
                      tree ? "Tree(Durian)" : "Boulder", static_cast<double>(x), static_cast<double>(y),
                      i % 10 == 0 ? ", label: Some(\"old stump\"), scale: 1.25" : "");
        ron += line;
        // A kind with a value inside, Tree(Durian), becomes an object with one key in JSON, while
        // a plain kind is a string.
        std::snprintf(line, sizeof line, "        {\"kind\": %s, \"pos\": [%.2f, %.2f]%s}%s\n",
                      tree ? "{\"Tree\": \"Durian\"}" : "\"Boulder\"", static_cast<double>(x), static_cast<double>(y),
                      i % 10 == 0 ? ", \"label\": \"old stump\", \"scale\": 1.25" : "", i + 1 < props ? "," : "");
        json += line;
    }
    ron += "    ],\n)\n";
    json += "    ]\n}\n";
}

// Keeps the fastest run, as other work on the machine can only add time. With no runs it returns
// the starting 1e9.
template <class F>
double best_seconds(int runs, F&& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}
}  // namespace

int main() {
    std::string ron, json;
    generate(100'000, ron, json);
    std::size_t ron_props = 0, json_props = 0;
    // The parsed map dies inside the lambda, so freeing it is timed too, as it is for the JSON
    // document below.
    double ron_s = best_seconds(7, [&] {
        auto m = data::parse<Map>(ron);
        // Stops the program before the result is used, since a failed parse has no props to count.
        if (!m.ok()) {
            std::fprintf(stderr, "bench_ron: %s\n", m.error().text().c_str());
            std::exit(1);
        }
        ron_props = m->props.size();
    });
    double json_s = best_seconds(7, [&] { json_props = nlohmann::json::parse(json)["props"].size(); });
    double ron_mb = static_cast<double>(ron.size()) / 1e6, json_mb = static_cast<double>(json.size()) / 1e6;
    std::printf("RON reader (typed records): %6.2f MB in %7.2f ms = %7.1f MB/s (%zu props)\n", ron_mb, ron_s * 1e3,
                ron_mb / ron_s, ron_props);
    std::printf("nlohmann::json (DOM):       %6.2f MB in %7.2f ms = %7.1f MB/s (%zu props)\n", json_mb, json_s * 1e3,
                json_mb / json_s, json_props);
    // Compares times rather than MB/s, because the two texts differ in length: 0.80 means RON
    // needs a fifth less time for the same map.
    std::printf("same content: RON takes %.2fx the time of JSON (below 1 is faster)\n", ron_s / json_s);
    return 0;
}
