// The retained UI per frame: a 5,000-node tree laid out again when one leaf changes, picking
// over it with a moving pointer, and shaping a screen of text that changes every frame.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "engine/ui/ui.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

// Reads the font file once, on the first call. The static keeps the bytes at one address until the
// program ends, so the span that fonts() takes over them stays valid however long the fonts hold
// it. A file that cannot be opened leaves the string empty.
const std::string& kanit() {
    static const std::string bytes = [] {
        std::ifstream in(std::string(DM_SOURCE_DIR) + "/assets/fonts/Kanit-Regular.ttf", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }();
    return bytes;
}

// One set of fonts for all the benchmarks here. The second static's initialiser runs on the first
// call alone, so the face is added and the family set once; the face comes first because the
// family refers to it by name.
window::text::Fonts& fonts() {
    static window::text::Fonts f;
    static const bool ready = [] {
        (void)f.add_font("kanit", std::as_bytes(std::span(kanit().data(), kanit().size())));
        (void)f.set_family("ui", {"kanit"});
        return true;
    }();
    (void)ready;
    return f;
}

// 50 windows, each a column of 20 rows of a label, an icon and three cells with texts:
// 50 * (1 + 20 * 5) = 5,050 nodes, a fifth of them texts.
struct Screen {
    App app;
    std::vector<Entity> leaves;
    Screen() {
        app.add_plugins(UiPlugin{});
        World& w = app.world();
        w.insert_resource(UiFonts{&fonts()});
        for (int p = 0; p < 50; ++p) {
            Node panel;
            panel.position = Position::Absolute;
            // Ten panels to a row, five rows: panel 13 is in column 3 of row 1, at left 384 and
            // top 144. The steps are larger than the 120 x 140 panels, so no two overlap.
            panel.left = px(static_cast<float>(p % 10) * 128);
            panel.top = px(static_cast<float>(p / 10) * 144);
            panel.width = px(120);
            panel.direction = Direction::Column;
            panel.padding = Edges::all(px(4));
            panel.overflow = Overflow::ScrollY;
            panel.height = px(140);
            const Entity pe = w.spawn(panel, BackgroundColour{});
            for (int r = 0; r < 20; ++r) {
                Node row;
                row.column_gap = 2;
                row.align_items = AlignItems::Centre;
                // The rows keep their height rather than being squeezed to fit the panel, which
                // scrolls instead.
                row.flex_shrink = 0;
                const Entity re = w.spawn(row, Interaction::None);
                w.add_child(pe, re);
                Node cell;
                // The label takes what the fixed-width icon and cells leave of the row.
                cell.flex_grow = 1;
                const Entity label = w.spawn(cell, Text{"แถว " + std::to_string(r)}, TextFont{"", 12, 0});
                Node icon;
                icon.width = px(12);
                icon.height = px(12);
                w.add_child(re, label);
                w.add_child(re, w.spawn(icon));
                for (int c = 0; c < 3; ++c) {
                    Node n;
                    n.width = px(10);
                    n.height = px(10);
                    const Entity leaf = w.spawn(n);
                    w.add_child(re, leaf);
                    leaves.push_back(leaf);
                }
            }
        }
        w.insert_resource(PointerInput{{100, 100}, true, {}});
        // Runs the first build and layout here, so that the benchmarks' loops time later frames
        // alone.
        app.update();
    }
};

void BM_LayoutWhenOneLeafChanges(benchmark::State& state) {
    Screen s;
    float w = 10;
    std::size_t i = 0;
    for (auto _ : state) {
        w = w == 10 ? 11 : 10;
        // Each frame moves on to the next of the 3,000 leaves and wraps round at the end, so the
        // work is spread over all rows and panels.
        s.app.world().get_mut<Node>(s.leaves[i++ % s.leaves.size()])->width = px(w);
        s.app.update();
    }
    state.counters["nodes"] = static_cast<double>(s.app.world().resource<UiFrame>().order.size());
}
BENCHMARK(BM_LayoutWhenOneLeafChanges)->Unit(benchmark::kMillisecond);

void BM_FrameWithoutChangesPickingAMovingPointer(benchmark::State& state) {
    Screen s;
    float x = 0;
    for (auto _ : state) {
        // The pointer crosses the third row of panels (tops at 288) at 7 pixels a frame and starts
        // again at 0 after 1204. No node is written, so the tree stays as it was laid out.
        x = x > 1200 ? 0 : x + 7;
        s.app.world().insert_resource(PointerInput{{x, 300}, true, {}});
        s.app.update();
    }
}
BENCHMARK(BM_FrameWithoutChangesPickingAMovingPointer)->Unit(benchmark::kMillisecond);

void BM_ShapeAScreenOfChangingText(benchmark::State& state) {
    auto& f = fonts();
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        float h = 0;
        // 40 lines of mixed Thai and English with numbers that change every frame.
        for (int line = 0; line < 40; ++line) {
            const std::string text = "ผู้เล่น " + std::to_string(line) + " กำลังเดินทาง HP " +
                                     std::to_string(frame * 7 + line) + "/400 ที่นี่ น้ำ ตั้ง ปิ่น";
            h += f.layout("ui", window::text::Style{16, 0, 600}, text).height;
        }
        benchmark::DoNotOptimize(h);
        // Inside the timed loop, so its cost is part of the figure.
        f.new_frame(1);
    }
}
BENCHMARK(BM_ShapeAScreenOfChangingText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
