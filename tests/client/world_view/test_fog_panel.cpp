// The fog panel's rules: its sections cover the record in order with their ranges, Save and
// Defaults, and when the panel's copy replaces the live settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <vector>

#include "client/world_view/fog_panel.hpp"

namespace {

using namespace client::fog_panel;
using client::fog::FogSettings;

TEST(FogPanel, SectionsListEveryFieldOnceInRecordOrder) {
    std::vector<std::string_view> names;
    // The sections' rows are flattened into one list, so a field that is missing, doubled or out
    // of order shows up against fog_fields().
    for (const Section& s : sections())
        for (const SliderRow& row : s.rows) names.push_back(row.field);
    const auto& fields = client::fog::fog_fields();
    ASSERT_EQ(names.size(), fields.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], fields[i].name);
    EXPECT_EQ(sections().size(), 8u);
    EXPECT_TRUE(sections()[0].open_at_first);
    for (std::size_t i = 1; i < sections().size(); ++i) EXPECT_FALSE(sections()[i].open_at_first);
    // Every default lies within its slider's range, so showing a section changes nothing.
    FogSettings d;
    for (const Section& s : sections()) {
        // hold_in_range changes d in place, so a default outside its slider's range would be
        // pulled to the edge and differ from fresh settings.
        hold_in_range(s, d);
        EXPECT_EQ(d, FogSettings{}) << s.title;
    }
}

TEST(FogPanel, ShowingASectionHoldsItsNumbersInRange) {
    FogSettings s;
    s.amount = 5.0f;
    s.max_density = 0.0f;
    // amount belongs to the Look section, so holding Density lifts max_density from 0 to 0.1 and
    // leaves amount at 5 until Look is held.
    hold_in_range(sections()[2], s);  // Density
    EXPECT_EQ(s.amount, 5.0f) << "a collapsed section's value stays";
    EXPECT_EQ(s.max_density, 0.1f);
    hold_in_range(sections()[0], s);  // Look
    EXPECT_EQ(s.amount, 3.0f);
}

TEST(FogPanel, SaveSetsTheStatusAndDefaultsResetsOnlyTheNumbers) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("dm_fog_panel_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    PanelOpen panel{"", true};
    FogSettings edited;
    edited.color = {0.1f, 0.2f, 0.3f};
    edited.dusk = 1.5f;
    const std::string path = (dir / "fog.ron").string();
    save_clicked(panel, edited, path);
    EXPECT_EQ(panel.status, "saved " + path);
    EXPECT_EQ(*client::fog::parse_fog_file(client::fog::fog_file_text(edited)), edited);

    // The directory "none" does not exist. The error names fog.ron.tmp because the save writes
    // that file before the real one.
    save_clicked(panel, edited, (dir / "none/fog.ron").string());
    EXPECT_EQ(panel.status, "cannot save: " + (dir / "none/fog.ron.tmp").string() + ": No such file or directory");

    defaults_clicked(edited);
    EXPECT_EQ(edited, FogSettings{});
    EXPECT_TRUE(panel.open);
    fs::remove_all(dir);
}

TEST(FogPanel, StoresBackOnlyWhenSomeNumberDiffers) {
    FogSettings live, copy;
    EXPECT_FALSE(differs(copy, live));
    copy.color.g = 0.5f;
    EXPECT_TRUE(differs(copy, live));
    copy = live;
    // NaN compares unequal even to itself, so the same NaN on both sides must still count as a
    // difference.
    copy.stir_decay = std::numeric_limits<float>::quiet_NaN();
    live.stir_decay = copy.stir_decay;
    EXPECT_TRUE(differs(copy, live)) << "a NaN counts as different";
}

}  // namespace
