// The leveled logger: formatting, filtering by level and target, the sink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entity.hpp"
#include "engine/log.hpp"

using namespace engine;

namespace {

// The odd cases fix what happens when braces and arguments do not pair up: a placeholder without
// an argument stays as text, spare arguments are dropped, doubled braces become single ones and a
// lone brace is kept.
TEST(Log, FormatFillsPlaceholdersInOrder) {
    struct Case {
        std::string got;
        std::string want;
    };
    std::vector<Case> cases{
        {log::format("plain"), "plain"},
        {log::format("{} + {} = {}", 1, 2.5, "3.5"), "1 + 2.5 = 3.5"},
        {log::format("unknown sound id {}", std::string("ui.beep")), "unknown sound id ui.beep"},
        {log::format("{{literal}} {}", 7), "{literal} 7"},
        {log::format("missing {} and {}", 1), "missing 1 and {}"},
        {log::format("extra", 1, 2), "extra"},
        {log::format("{", 1), "{"},
        {log::format("entity {} or {}", engine::Entity(12, 3), engine::Entity()), "entity 12v3 or null"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Levels and sink are shared by the whole process, so they are reset on both sides of each test.
struct Captured : ::testing::Test {
    std::vector<std::string> lines;
    void SetUp() override {
        log::reset_levels();
        log::set_sink([this](log::Level level, std::string_view target, std::string_view message) {
            lines.push_back(std::string(log::level_name(level)) + " " + std::string(target) + ": " +
                            std::string(message));
        });
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture and must go before the fixture does, or a later
        // log call would write into a destroyed vector.
        log::set_sink({});
        log::reset_levels();
    }
};

// The longest matching target decides: client::audio takes Error although client allows Debug. A
// prefix matches whole segments only, so clientele falls back to the general Warn level and its
// info line is dropped.
TEST_F(Captured, LevelsAndTargetsFilterLongestPrefixFirst) {
    log::set_level(log::Level::Warn);
    log::set_target_level("client", log::Level::Debug);
    log::set_target_level("client::audio", log::Level::Error);
    log::info("engine", "dropped");
    log::warn("engine", "kept {}", 1);
    log::debug("client::login", "kept {}", 2);
    log::trace("client::login", "dropped");
    log::warn("client::audio", "dropped");
    log::error("client::audio", "kept {}", 3);
    log::info("clientele", "dropped: not under client");
    EXPECT_EQ(lines, (std::vector<std::string>{"WARN engine: kept 1", "DEBUG client::login: kept 2",
                                               "ERROR client::audio: kept 3"}));
    // Off serves as a threshold, so asking whether a message of that level would pass must give
    // false.
    EXPECT_FALSE(log::enabled(log::Level::Off, "engine"));
}

}  // namespace
