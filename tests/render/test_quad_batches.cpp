// Sprite quads grouped into batches: overlapping quads keep their order, the rest share draws;
// without kept order (a depth buffer decides what shows) quads batch by texture and material alone;
// quads wholly outside the view are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "engine/render/quad_batches.hpp"

namespace {

using engine::Rect;
using engine::render::QuadBatches;
using engine::render::QuadVertex;

// A square quad; `id` rides in u so the drawn order can be read back.
std::array<QuadVertex, 4> square(float x, float y, float size, float id) {
    std::array<QuadVertex, 4> q;
    const float xs[4] = {x, x + size, x + size, x}, ys[4] = {y, y, y + size, y + size};
    for (int i = 0; i < 4; ++i) q[static_cast<std::size_t>(i)] = {xs[i], ys[i], id, 0, 1, 1, 1, 1};
    return q;
}

struct Drawn {
    std::vector<std::uint32_t> textures;   // per batch
    std::vector<std::uint32_t> materials;  // per batch
    std::vector<float> ids;               // quads in drawing order
};

Drawn take(QuadBatches& b) {
    std::vector<QuadVertex> vertices;
    std::vector<QuadBatches::Batch> batches;
    b.take(vertices, batches);
    Drawn d;
    std::uint32_t next = 0;
    for (const auto& batch : batches) {
        EXPECT_EQ(batch.first_quad, next);
        next += batch.quads;
        d.textures.push_back(batch.texture);
        d.materials.push_back(batch.material);
    }
    EXPECT_EQ(vertices.size(), static_cast<std::size_t>(next) * 4);
    for (std::size_t i = 0; i < vertices.size(); i += 4) d.ids.push_back(vertices[i].u);
    return d;
}

TEST(QuadBatches, AQuadJoinsTheBatchOfItsTextureAndMaterialOnlyWhenNothingItOverlapsIsDrawnLater) {
    struct Case {
        const char* what;
        float third_x;  // the third quad (texture 1) after one of texture 1 and one of texture 2 at x 0
        std::uint32_t third_material;
        std::vector<std::uint32_t> textures;
        std::vector<std::uint32_t> materials;
        std::vector<float> ids;
    };
    for (const Case& c : {Case{"far from both: joins the first batch", 500, 0, {1, 2}, {0, 0}, {0, 2, 1}},
                          Case{"over the second: a batch of its own", 5, 0, {1, 2, 1}, {0, 0, 0}, {0, 1, 2}},
                          Case{"far, but another material: a batch of its own", 500, 7, {1, 2, 1}, {0, 0, 7}, {0, 1, 2}}}) {
        QuadBatches b;
        b.begin({{0, 0}, {1000, 1000}});
        b.add(1, 0, square(0, 0, 20, 0));
        b.add(2, 0, square(10, 10, 20, 1));
        b.add(1, c.third_material, square(c.third_x, 0, 20, 2));
        Drawn d = take(b);
        EXPECT_EQ(d.textures, c.textures) << c.what;
        EXPECT_EQ(d.materials, c.materials) << c.what;
        EXPECT_EQ(d.ids, c.ids) << c.what;
    }
}

TEST(QuadBatches, WithoutKeptOrderOverlappingQuadsStillShareOneBatchPerTextureAndMaterial) {
    // A depth buffer decides what shows: stacked quads of two textures take two draws, not one each.
    QuadBatches b;
    b.begin({{0, 0}, {1000, 1000}}, false);
    for (int i = 0; i < 6; ++i) b.add(1 + static_cast<std::uint32_t>(i % 2), 0, square(static_cast<float>(i), 0, 20, static_cast<float>(i)));
    b.add(1, 7, square(0, 0, 20, 6));
    Drawn d = take(b);
    EXPECT_EQ(d.textures, (std::vector<std::uint32_t>{1, 2, 1}));
    EXPECT_EQ(d.materials, (std::vector<std::uint32_t>{0, 0, 7}));
    EXPECT_EQ(d.ids, (std::vector<float>{0, 2, 4, 1, 3, 5, 6}));
    // Starting over keeps the mode; begin with the order kept brings it back.
    b.add(1, 0, square(0, 0, 20, 0));
    b.add(2, 0, square(0, 0, 20, 1));
    b.add(1, 0, square(0, 0, 20, 2));
    EXPECT_EQ(take(b).textures, (std::vector<std::uint32_t>{1, 2}));
    b.begin({{0, 0}, {1000, 1000}});
    b.add(1, 0, square(0, 0, 20, 0));
    b.add(2, 0, square(0, 0, 20, 1));
    b.add(1, 0, square(0, 0, 20, 2));
    EXPECT_EQ(take(b).textures, (std::vector<std::uint32_t>{1, 2, 1}));
}

TEST(QuadBatches, RandomQuadsKeepTheOrderOfEveryOverlappingPairInFewerDraws) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-100, 1100), size(2, 60);
    std::uniform_int_distribution<std::uint32_t> texture(0, 3), material(0, 1);
    struct Box {
        float x, y, s;
    };
    std::vector<Box> boxes;
    std::size_t left_out = 0;
    QuadBatches b;
    b.begin({{0, 1000}, {1000, 0}});  // y down, as the interface gives it
    for (int round = 0; round < 2; ++round) {  // a second round after taking starts over (the count of left out goes on)
        boxes.clear();
        for (int i = 0; i < 3000; ++i) {
            Box box{at(rng), at(rng), size(rng)};
            if (i % 500 == 7) box.x = std::numeric_limits<float>::quiet_NaN();
            boxes.push_back(box);
            b.add(texture(rng), material(rng), square(box.x, box.y, box.s, static_cast<float>(i)));
        }
        // A NaN x leaves only y to tell.
        auto in_view = [](const Box& p) {
            return (std::isnan(p.x) || (p.x <= 1000 && p.x + p.s >= 0)) && p.y <= 1000 && p.y + p.s >= 0;
        };
        const auto kept = static_cast<std::size_t>(std::count_if(boxes.begin(), boxes.end(), in_view));
        left_out += boxes.size() - kept;
        EXPECT_EQ(b.culled(), left_out) << "round " << round;
        Drawn d = take(b);
        ASSERT_EQ(d.ids.size(), kept);
        EXPECT_LT(d.textures.size(), boxes.size() / 4);
        std::vector<std::size_t> position(boxes.size());
        for (std::size_t k = 0; k < d.ids.size(); ++k) position[static_cast<std::size_t>(d.ids[k])] = k;
        auto overlap = [](const Box& p, const Box& q) {
            if (std::isnan(p.x) || std::isnan(q.x)) return true;
            return p.x <= q.x + q.s && q.x <= p.x + p.s && p.y <= q.y + q.s && q.y <= p.y + p.s;
        };
        int wrong = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (in_view(boxes[i]) && in_view(boxes[j]) && overlap(boxes[i], boxes[j]) && position[i] > position[j]) ++wrong;
        EXPECT_EQ(wrong, 0) << "round " << round;
    }
}

TEST(QuadBatches, QuadsWhollyOutsideTheViewAreLeftOutAndQuadsTouchingItAreKept) {
    struct Case {
        const char* what;
        float x, y, size;
        bool kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (bool keep_order : {true, false}) {
        for (const Case& c : {Case{"inside", 100, 100, 20, true}, Case{"across the left edge", -10, 50, 20, true},
                              Case{"its right side on the left edge", -20, 50, 20, true},
                              Case{"wholly left", -21, 50, 20, false}, Case{"wholly right", 201, 50, 20, false},
                              Case{"wholly below", 50, -30, 20, false}, Case{"wholly above", 50, 301, 20, false},
                              Case{"larger than the view", -50, -50, 400, true}, Case{"NaN corners", nan, 0, 20, true}}) {
            QuadBatches b;
            b.begin({{0, 300}, {200, 0}}, keep_order);  // y down, as the interface gives it
            b.add(1, 0, square(c.x, c.y, c.size, 0));
            EXPECT_EQ(b.culled(), c.kept ? 0u : 1u) << c.what;
            EXPECT_EQ(take(b).ids.size(), c.kept ? 1u : 0u) << c.what;
        }
    }
}

}  // namespace
