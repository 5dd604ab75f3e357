// The player's files kept aside: a file that can no longer be used goes to the first free
// numbered name beside it, and no earlier copy is ever replaced.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/common/settings_paths.hpp"

namespace {

namespace fs = std::filesystem;
using client::settings::keep_aside;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KeepAside, takes_the_first_free_number_and_leaves_every_earlier_copy_as_it_was) {
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        std::string lands_in;
    };
    const Case cases[] = {
        {"the first copy", {}, "f.ron.bak"},
        {"a second copy", {"f.ron.bak"}, "f.ron.bak2"},
        {"a third copy", {"f.ron.bak", "f.ron.bak2"}, "f.ron.bak3"},
        {"a gap the player made is filled", {"f.ron.bak", "f.ron.bak3"}, "f.ron.bak2"},
    };
    const fs::path dir = fs::temp_directory_path() / ("keep_aside_" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "f.ron") << "unreadable now";
        for (const auto& t : c.taken) std::ofstream(dir / t) << "copy " << t;
        auto kept = keep_aside(dir / "f.ron");
        ASSERT_TRUE(kept) << kept.error();
        ASSERT_TRUE(*kept);
        EXPECT_EQ(**kept, dir / c.lands_in);
        EXPECT_EQ(slurp(dir / c.lands_in), "unreadable now");
        EXPECT_FALSE(fs::exists(dir / "f.ron"));
        for (const auto& t : c.taken) EXPECT_EQ(slurp(dir / t), "copy " + t);
    }
    // Nothing there: nothing to keep, and no copy is made.
    auto none = keep_aside(dir / "absent.ron");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(fs::exists(dir / "absent.ron.bak"));
    fs::remove_all(dir);
}

}  // namespace
