// The quick bar in a headless app: a potion dragged from the bag fills a slot, anything else is
// refused, the keys use the first bag stack, a right click empties the slot, and the slots
// survive the settings file.
#include <gtest/gtest.h>

#include "client/shell/settings.hpp"
#include "inventory/bag_app.hpp"

namespace {

using namespace bag_app;
using inventory_data::stack;
using shared::items::InventoryAction;
using Row = quickbar::QuickSlotRow;

engine::Entity quick_slot(BagApp& a, std::uint64_t n) {
    return a.find<quickbar::QuickSlot>([&](const auto& s) { return s.slot == n; });
}

TEST(QuickBar, FillsFromTheBagUsesTheFirstStackAndEmptiesOnARightClick) {
    shared::items::Inventory inv;
    inv.bag[0] = stack("iron_sword");
    inv.bag[3] = stack("potion_small", 2);
    inv.bag[7] = stack("potion_small", 4);
    BagApp a(inv, true, "Ana");
    a.press(engine::KeyCode::KeyI);
    a.clear();

    a.drag(a.centre(a.cell(inventory_ui::Grid::Bag, 7)), a.centre(quick_slot(a, 2)));
    EXPECT_EQ(a.res<quickbar::QuickSlots>().slots["Ana"], (Row{std::nullopt, std::nullopt, "potion_small"}));
    a.drag(a.centre(a.cell(inventory_ui::Grid::Bag, 3)), a.centre(quick_slot(a, 0)));  // moves it to slot 0
    EXPECT_EQ(a.res<quickbar::QuickSlots>().slots["Ana"], (Row{"potion_small", std::nullopt, std::nullopt}));
    a.heard();
    a.drag(a.centre(a.cell(inventory_ui::Grid::Bag, 0)), a.centre(quick_slot(a, 1)));
    EXPECT_EQ(a.res<quickbar::QuickSlots>().slots["Ana"], (Row{"potion_small", std::nullopt, std::nullopt}));
    EXPECT_EQ(a.logged().back(), "Quick slots take only potions and food");
    EXPECT_EQ(a.heard().back(), "ui.error");

    a.clear();
    a.press(engine::KeyCode::Digit5);
    EXPECT_EQ(a.sent(), (std::vector{InventoryAction{InventoryAction::Use{3}}}));
    const auto count = a.find<quickbar::QuickCount>([](const auto& c) { return c.slot == 0; });
    EXPECT_EQ(a.text(count), "6");

    a.click(a.centre(quick_slot(a, 0)), true);
    EXPECT_EQ(a.res<quickbar::QuickSlots>().slots["Ana"], Row{});
    EXPECT_EQ(a.heard().back(), "ui.click");
}

TEST(QuickBar, NamesTheMissingItemAndTheSlotsSurviveTheSettingsFile) {
    BagApp a({}, true, "Ana");
    a.res<quickbar::QuickSlots>().slots["Ana"] = Row{std::nullopt, "potion_large", std::nullopt};
    a.frame();
    a.clear();
    a.press(engine::KeyCode::Digit6);
    EXPECT_TRUE(a.sent().empty());
    EXPECT_EQ(a.logged().back(), "No Large Potion left in the bag");
    const auto count = a.find<quickbar::QuickCount>([](const auto& c) { return c.slot == 1; });
    EXPECT_EQ(a.text(count), "0");

    client::settings::SavedSettings saved;
    saved.quick_slots = a.res<quickbar::QuickSlots>().slots;
    auto parsed = client::settings::parse_settings(client::settings::settings_text(saved));
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed.value().quick_slots, saved.quick_slots);
}

}  // namespace
