// The quick bar in the headless client: a potion dragged from the bag fills a slot, anything else
// is refused, the keys use the first bag stack (not while a text field has them), a right click
// empties the slot, and the slots survive the settings file.
#include <gtest/gtest.h>

#include "client/shell/settings.hpp"
#include "inventory/bag_app.hpp"

namespace {

using namespace bag_app;
using inventory_data::stack;
using shared::items::InventoryAction;
using Row = quickbar::QuickSlotRow;

TEST(QuickBar, FillsFromTheBagUsesTheFirstStackAndEmptiesOnARightClick) {
    shared::items::Inventory inv;
    inv.bag[0] = stack("iron_sword");
    inv.bag[3] = stack("potion_small", 2);
    inv.bag[7] = stack("potion_small", 4);
    BagApp a(inv, "Ana");
    a.open_bag();
    auto& p = a.pointer();
    const auto row = [&] { return a.w().resource<quickbar::QuickSlots>().slots.at("Ana"); };

    p.drag(a.cell(Grid::Bag, 7), a.quick_slot(2));
    EXPECT_EQ(row(), (Row{std::nullopt, std::nullopt, "potion_small"}));
    p.drag(a.cell(Grid::Bag, 3), a.quick_slot(0));  // moves it to slot 0
    EXPECT_EQ(row(), (Row{"potion_small", std::nullopt, std::nullopt}));
    a.clear_sounds();
    p.drag(a.cell(Grid::Bag, 0), a.quick_slot(1));
    EXPECT_EQ(row(), (Row{"potion_small", std::nullopt, std::nullopt}));
    ASSERT_FALSE(a.log().empty());
    EXPECT_EQ(a.log().back().text, "Quick slots take only potions and food");
    EXPECT_EQ(a.log().back().colour, (engine::Srgba{1.0f, 0.5f, 0.4f, 1.0f}));
    EXPECT_EQ(a.heard().back(), "ui.error");

    a.actions();
    a.key(engine::KeyCode::Digit5);
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Use{3}}}));
    const auto count = a.node_where<quickbar::QuickCount>([](const auto& c) { return c.slot == 0; });
    EXPECT_EQ(a.text(count), "6");
    // No quick key while a text field has the keyboard; the button still works.
    a.w().resource_mut<engine::InterfaceFocus>().typing = true;
    a.key(engine::KeyCode::Digit5);
    EXPECT_TRUE(a.actions().empty());
    p.click(a.quick_slot(0));
    EXPECT_EQ(a.actions(), (std::vector{InventoryAction{InventoryAction::Use{3}}}));
    a.w().resource_mut<engine::InterfaceFocus>().typing = false;
    // Without a connection nothing is sent, and the click that says it was is not played.
    a.w().despawn(a.client());
    a.clear_sounds();
    a.key(engine::KeyCode::Digit5);
    EXPECT_EQ(std::ranges::count(a.heard(), "ui.click"), 0);

    p.click(a.quick_slot(0), engine::MouseButton::Right);
    EXPECT_EQ(row(), Row{});
    EXPECT_EQ(a.heard().back(), "ui.click");
}

TEST(QuickBar, NamesTheMissingItemDimsItsIconAndTheSlotsSurviveTheSettingsFile) {
    BagApp a({}, "Ana");
    a.w().resource_mut<quickbar::QuickSlots>().slots["Ana"] = Row{std::nullopt, "potion_large", std::nullopt};
    a.frame();
    a.clear_sounds();
    a.key(engine::KeyCode::Digit6);
    EXPECT_TRUE(a.actions().empty());
    ASSERT_FALSE(a.log().empty());
    EXPECT_EQ(a.log().back().text, "No Large Potion left in the bag");
    EXPECT_EQ(a.heard(), (std::vector<std::string>{"ui.error"}));
    const auto count = a.node_where<quickbar::QuickCount>([](const auto& c) { return c.slot == 1; });
    EXPECT_EQ(a.text(count), "0");
    EXPECT_EQ(a.w().get<ui::TextColour>(count)->colour, ui::Colour::srgb(1.0f, 0.45f, 0.4f));
    const auto icon = a.node_where<quickbar::QuickIcon>([](const auto& c) { return c.slot == 1; });
    EXPECT_EQ(a.visibility(icon), ui::Visibility::Inherited);
    EXPECT_FLOAT_EQ(a.w().get<ui::UiImage>(icon)->tint.a, 0.35f);

    client::settings::SavedSettings saved;
    saved.quick_slots = a.w().resource<quickbar::QuickSlots>().slots;
    auto parsed = client::settings::parse_settings(client::settings::settings_text(saved));
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed.value().quick_slots, saved.quick_slots);
}

}  // namespace

namespace {

TEST(QuickBar, WithTheBagOpenOnASmallWindowAPotionDraggedOntoQuickSlotFiveLandsThere) {
    struct Case {
        std::uint32_t width, height;
    };
    // The window the game opens on 800 x 500 and 1024 x 600 screens.
    for (const Case c : {Case{800, 450}, Case{1024, 576}}) {
        shared::items::Inventory inv;
        inv.bag[3] = stack("potion_small", 2);
        BagApp a(inv, "Ana");
        for (auto window : a.w().query<engine::Window>()) {
            window->width = static_cast<float>(c.width);
            window->height = static_cast<float>(c.height);
            window->physical_width = c.width;
            window->physical_height = c.height;
        }
        // The quick slots where the HUD puts them: centred along the bottom, 12 px up.
        for (auto row : a.w().query<engine::ui::Node, engine::With<combat_ui::HotbarRow>>()) {
            engine::ui::Node n;
            n.position = engine::ui::Position::Absolute;
            n.bottom = engine::ui::px(12);
            n.width = engine::ui::percent(100);
            n.justify_content = engine::ui::JustifyContent::Centre;
            *row = n;
        }
        a.open_bag();
        a.frames(2);
        const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height);
        const engine::ui::Rect bag = a.rect(a.cell(Grid::Bag, 3));
        ASSERT_GT(bag.width(), 0) << at;
        a.pointer().drag(a.cell(Grid::Bag, 3), a.quick_slot(0));
        const auto& slots = a.w().resource<quickbar::QuickSlots>().slots;
        const auto row = slots.find("Ana");
        ASSERT_NE(row, slots.end()) << at << ": the drop reached the quick bar";
        EXPECT_EQ(row->second, (Row{"potion_small", std::nullopt, std::nullopt})) << at;
    }
}

}  // namespace
