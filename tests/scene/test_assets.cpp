// Asset stores and the asset server: handles, load states driven to each outcome, paths,
// the embedded source and bad files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/scene/asset_server.hpp"
#include "window/image.hpp"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Fixture for the load tests: a real folder on disk, a server rooted in it, an image store and a
// captured log. A test asks the server for a path and gets a handle at once; settle() then brings
// the outcome into the store, where the test checks state, pixels and logged lines.
class AssetServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart. Tests within one
        // process share the name, so TearDown has to clear the folder for the next one.
        root = fs::temp_directory_path() / ("scene_assets_" + std::to_string(::getpid()));
        fs::create_directories(root / "sub");
        // Two RGBA pixels, eight different bytes: a swapped channel or pixel shows up in the
        // comparison, and alpha 128 shows that partial alpha survives the round trip.
        window::image::Image px{2, 1, {1, 2, 3, 255, 4, 5, 6, 128}};
        ASSERT_TRUE(window::image::write_png(root / "sub/two.png", px));
        std::ifstream in(root / "sub/two.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The closing IEND chunk of a PNG takes 12 bytes, so cutting 20 also damages the chunk
        // before it. The signature stays whole, which makes this a different failure from
        // text.png.
        std::ofstream(root / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
        std::ofstream(root / "text.png") << "not a picture";
        server.set_root(root);
        // The sink captures this fixture, so it must not outlive it; TearDown resets it.
        log::set_sink([this](log::Level, std::string_view, std::string_view m) { logged.emplace_back(m); });
    }
    void TearDown() override {
        log::set_sink({});
        fs::remove_all(root);
    }
    // The order matters: wait_idle() lets the background work end, then apply_finished() hands the
    // results to the store. Applying first could miss a load still under way.
    void settle() {
        server.wait_idle();
        server.apply_finished(images);
    }

    fs::path root;
    AssetServer server;
    Assets<Image> images;
    std::vector<std::string> logged;
};

TEST_F(AssetServerTest, LoadsArriveWithTheirSizeAndStateAndRepeatLoadsShareAHandle) {
    Handle<Image> h = server.load_image(images, "sub/two.png", std::nullopt, true);
    // Asked for while the first load is still pending and without the keep flag; it joins that
    // load, and the pixels are still kept for the first caller.
    EXPECT_EQ(server.load_image(images, "sub/two.png"), h);
    EXPECT_EQ(server.path(h), "sub/two.png");
    settle();
    EXPECT_EQ(server.load_state(h), LoadState::Loaded);
    const Image* im = images.get(h);
    ASSERT_NE(im, nullptr);
    EXPECT_EQ(im->width, 2u);
    EXPECT_EQ(im->height, 1u);
    EXPECT_EQ(im->data, (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 128}));  // kept: asked for
    EXPECT_TRUE(logged.empty());
}

TEST_F(AssetServerTest, BadFilesFailWithTheirPathLoggedAndTheHandleStaysHarmless) {
    struct Case {
        const char* path;
        const char* says;
    };
    for (Case c : {Case{"missing.png", "cannot be opened"}, Case{"cut.png", "PNG"}, Case{"text.png", "PNG"},
                   Case{"../outside.png", "not a path inside the assets folder"}, Case{"/etc/passwd", "not a path inside"},
                   Case{"embedded://nothing/here.png", "no such embedded file"}}) {
        // Emptied for each case, so the count of one below belongs to this path alone.
        logged.clear();
        Handle<Image> h = server.load_image(images, c.path);
        // Even a path that is refused for its form starts as Loading and turns to Failed only
        // after settle(), so callers meet one course of states for every kind of failure.
        EXPECT_EQ(server.load_state(h), LoadState::Loading) << c.path;
        settle();
        EXPECT_EQ(server.load_state(h), LoadState::Failed) << c.path;
        EXPECT_EQ(images.get(h), nullptr);
        ASSERT_EQ(logged.size(), 1u) << c.path;
        EXPECT_NE(logged[0].find(c.path), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(c.says), std::string::npos) << logged[0];
    }
}

TEST_F(AssetServerTest, ASetOfHandlesReportsFailedThenLoadingThenLoaded) {
    Handle<Image> good = server.load_image(images, "sub/two.png");
    // An index this store has not given out, so the server has no record of it.
    Handle<Image> unknown{77, 0};
    std::vector<Handle<Image>> set{good};
    EXPECT_EQ(server.load_state(set), LoadState::Loading);
    settle();
    EXPECT_EQ(server.load_state(set), LoadState::Loaded);
    set.push_back(unknown);
    EXPECT_EQ(server.load_state(unknown), LoadState::NotLoaded);
    // The set holds one Loaded and one NotLoaded handle. Alone the second reports NotLoaded, but a
    // set counts it as still to come.
    EXPECT_EQ(server.load_state(set), LoadState::Loading);
    set.push_back(server.load_image(images, "missing.png"));
    settle();
    // One failure outweighs the rest: Loaded, NotLoaded and Failed together give Failed.
    EXPECT_EQ(server.load_state(set), LoadState::Failed);
    // Put right, the file loads when asked again; the failed handle stays failed.
    fs::copy_file(root / "sub/two.png", root / "missing.png");
    Handle<Image> again = server.load_image(images, "missing.png");
    EXPECT_NE(again, set.back());
    settle();
    EXPECT_EQ(server.load_state(again), LoadState::Loaded);
    EXPECT_EQ(server.load_state(set.back()), LoadState::Failed);
}

TEST_F(AssetServerTest, EmbeddedFilesReadLikeLooseOnes) {
    // Static because the registry keeps a view of the bytes, not a copy.
    static const std::uint8_t text[] = {'v', 'o', 'i', 'd'};
    embed_asset("client/shaders/x.frag", text);
    auto bytes = server.read("embedded://client/shaders/x.frag");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "void");
    EXPECT_FALSE(server.read("embedded://client/shaders/y.frag"));
    // Compiled in by the build (dm_embed_assets).
    auto built_in = server.read("embedded://test/shaders/white.frag");
    ASSERT_TRUE(built_in) << built_in.error();
    EXPECT_EQ(std::string(built_in->begin(), built_in->end()), "void main() { frag_color = vec4(1.0); }\n");
}

TEST(Assets, HandlesCompareByIndexAndGenerationAndGoStaleOnRemoval) {
    Assets<Image> images;
    Handle<Image> a = images.add(Image::solid(1, 1, Srgba::WHITE));
    Handle<Image> b = images.add(Image::rgba8(2, 2, {}));
    EXPECT_NE(a, b);
    // No pixels were given, so the store holds a filled buffer of 2 x 2 x 4 = 16 bytes.
    EXPECT_EQ(images.get(b)->data.size(), 16u);
    std::uint64_t v = images.version(a);
    // The result is dropped on purpose: asking for mutable access is enough to raise the version,
    // whether or not anything is written.
    images.get_mut(a);
    EXPECT_GT(images.version(a), v);
    ASSERT_TRUE(images.remove(a));
    Handle<Image> c = images.add(Image::solid(3, 3, Srgba::BLACK));
    EXPECT_EQ(c.index, a.index);  // the slot is reused...
    EXPECT_NE(c, a);              // ...under a new generation
    EXPECT_EQ(images.get(a), nullptr);
    EXPECT_FALSE(images.set(a, Image{}));
    EXPECT_EQ(images.get(c)->width, 3u);
    // A reserved handle is valid but empty until set() fills it, unlike the stale handle above,
    // which set() refuses.
    Handle<Image> r = images.reserve();
    EXPECT_EQ(images.get(r), nullptr);
    EXPECT_TRUE(images.set(r, Image::solid(1, 1, Srgba::WHITE)));
    EXPECT_NE(images.get(r), nullptr);
    // Four handles were made and one removed: b, c and r remain.
    EXPECT_EQ(images.len(), 3u);
}

}  // namespace

// Each sprite that shows a missing picture asks for it again; the log names the file once, and
// again only after it loaded in between and went missing once more.
TEST_F(AssetServerTest, AFileThatKeepsFailingIsLoggedOnceUntilItLoads) {
    for (int ask = 0; ask < 3; ++ask) {
        (void)server.load_image(images, "gone.png");
        // Settling inside the loop ends each attempt before the next begins, so these are three
        // separate failures and not one shared load.
        settle();
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("gone.png"), std::string::npos) << logged[0];

    fs::copy_file(root / "sub/two.png", root / "gone.png");
    Handle<Image> back = server.load_image(images, "gone.png");
    settle();
    EXPECT_EQ(server.load_state(back), LoadState::Loaded);
    // The file and the stored image both have to go, or the next request could be met by the image
    // already loaded.
    fs::remove(root / "gone.png");
    (void)images.remove(back);
    (void)server.load_image(images, "gone.png");
    settle();
    EXPECT_EQ(logged.size(), 2u);
}
