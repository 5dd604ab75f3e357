// The item family's component and messages, and the wire order of the item rules' stacks, slot
// references and inventory, which trade, market, fishing, the guild bank and the mall carry too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "shared/enums.hpp"
#include "shared/items.hpp"
#include "shared/items_rules.hpp"
#include "shared/protocol/session.hpp"
#include "shared/protocol/wire.hpp"

namespace shared::items {

// The pointer parameter is unnamed and never read; it only picks the overload by type, so a caller
// can pass a null pointer of the right type. The 11 is written by hand, so a change to EquipSlot
// does not reach it by itself.
constexpr std::uint32_t wire_enum_size(const EquipSlot*) { return 11; }

// The tuple's order is the wire order, whatever order the struct declares its members in, and a
// member missing here is not sent. Peers compare only type names at connect, so that check does
// not notice a reordering here. These overloads are free functions because their types are defined
// in another header; types defined below carry theirs as friends.
constexpr auto wire_fields(const ItemStack*) {
    return std::tuple{&ItemStack::item, &ItemStack::count, &ItemStack::level, &ItemStack::wear, &ItemStack::uid};
}
// A slot reference is described in two steps: this overload hands over the value, and the three
// after it describe the kinds of place it can name.
constexpr auto wire_fields(const SlotRef*) { return std::tuple{&SlotRef::value}; }
constexpr auto wire_fields(const SlotRef::Equipped*) { return std::tuple{&SlotRef::Equipped::slot}; }
constexpr auto wire_fields(const SlotRef::Bag*) { return std::tuple{&SlotRef::Bag::slot}; }
constexpr auto wire_fields(const SlotRef::MallBag*) { return std::tuple{&SlotRef::MallBag::slot}; }
constexpr auto wire_fields(const Fed*) { return std::tuple{&Fed::food, &Fed::secs_left}; }
// The order is bag, equipment, gold, fed. InventorySnapshot sends all four together through this
// list.
constexpr auto wire_fields(const Inventory*) {
    return std::tuple{&Inventory::bag, &Inventory::equipment, &Inventory::gold, &Inventory::fed};
}

// Component: an item lying in the world.
struct GroundItem {
    // The full stack is replicated, with its level, wear and uid. Where the item lies is not part
    // of this component.
    ItemStack stack;
    bool operator==(const GroundItem&) const = default;
    // A friend defined inside its class is found only through an argument of that type, so the
    // unqualified call wire_fields(pointer) reaches it while a call qualified with the namespace
    // does not.
    friend constexpr auto wire_fields(const GroundItem*) { return std::tuple{&GroundItem::stack}; }
};

// The player's whole inventory; it replaces the client's copy.
struct InventorySnapshot {
    Inventory inventory;
    bool operator==(const InventorySnapshot&) const = default;
    friend constexpr auto wire_fields(const InventorySnapshot*) { return std::tuple{&InventorySnapshot::inventory}; }
};

// The outcome of an item request or event.
struct ItemNotice {
    struct Gained {
        ItemStack stack;
        bool operator==(const Gained&) const = default;
        friend constexpr auto wire_fields(const Gained*) { return std::tuple{&Gained::stack}; }
    };
    struct Gold {
        std::uint32_t amount = 0;
        bool operator==(const Gold&) const = default;
        friend constexpr auto wire_fields(const Gold*) { return std::tuple{&Gold::amount}; }
    };
    // An outcome without data is told by its type alone. Passing the type to its own base gives
    // each such outcome a separate base class.
    struct BagFull : wire::NoFields<BagFull> {};
    struct TooFar : wire::NoFields<TooFar> {};
    struct Bought {
        ItemStack stack;
        std::uint32_t gold = 0;  // paid
        bool operator==(const Bought&) const = default;
        friend constexpr auto wire_fields(const Bought*) { return std::tuple{&Bought::stack, &Bought::gold}; }
    };
    // Sold has the same members as Bought, so only the alternative held tells whether the gold was
    // spent or earned.
    struct Sold {
        ItemStack stack;
        std::uint32_t gold = 0;  // received
        bool operator==(const Sold&) const = default;
        friend constexpr auto wire_fields(const Sold*) { return std::tuple{&Sold::stack, &Sold::gold}; }
    };
    struct NoGold : wire::NoFields<NoGold> {};
    struct ShopClosed : wire::NoFields<ShopClosed> {};
    struct SoldOut : wire::NoFields<SoldOut> {};
    struct StockLimit {
        std::uint32_t count = 0;
        bool operator==(const StockLimit&) const = default;
        friend constexpr auto wire_fields(const StockLimit*) { return std::tuple{&StockLimit::count}; }
    };
    struct Repaired {
        std::uint32_t gold = 0;  // paid
        bool operator==(const Repaired&) const = default;
        friend constexpr auto wire_fields(const Repaired*) { return std::tuple{&Repaired::gold}; }
    };
    struct Crafted {
        ItemStack stack;
        bool operator==(const Crafted&) const = default;
        friend constexpr auto wire_fields(const Crafted*) { return std::tuple{&Crafted::stack}; }
    };
    struct MissingMaterials : wire::NoFields<MissingMaterials> {};
    struct NeedLevel {
        std::uint32_t level = 0;
        bool operator==(const NeedLevel&) const = default;
        friend constexpr auto wire_fields(const NeedLevel*) { return std::tuple{&NeedLevel::level}; }
    };
    struct NoArrows : wire::NoFields<NoArrows> {};
    struct NoTool {
        // Tools are named by the combat weapon enum, so this message has no tool list of its own.
        combat::Weapon tool = combat::Weapon::Bow;
        bool operator==(const NoTool&) const = default;
        friend constexpr auto wire_fields(const NoTool*) { return std::tuple{&NoTool::tool}; }
    };
    struct Enhanced {
        std::uint16_t item = 0;
        std::uint8_t level = 0;  // the new level
        bool operator==(const Enhanced&) const = default;
        friend constexpr auto wire_fields(const Enhanced*) { return std::tuple{&Enhanced::item, &Enhanced::level}; }
    };
    // The layout matches Enhanced but the level is from the other side of the attempt: for a try
    // from 4 to 5, success reports 5 and failure reports 4.
    struct EnhanceFailed {
        std::uint16_t item = 0;
        std::uint8_t level = 0;  // the level it had
        bool operator==(const EnhanceFailed&) const = default;
        friend constexpr auto wire_fields(const EnhanceFailed*) {
            return std::tuple{&EnhanceFailed::item, &EnhanceFailed::level};
        }
    };
    struct Ate {
        std::uint16_t item = 0;
        bool operator==(const Ate&) const = default;
        friend constexpr auto wire_fields(const Ate*) { return std::tuple{&Ate::item}; }
    };
    // An alternative's index is its place in this list, from Gained at 0 to Ate at 18. Inserting
    // one in the middle shifts all those after it, and the type name compared at connect stays the
    // same. Two notices are equal only if they hold the same alternative with equal contents, so
    // Gold with 5 differs from StockLimit with 5.
    std::variant<Gained, Gold, BagFull, TooFar, Bought, Sold, NoGold, ShopClosed, SoldOut, StockLimit, Repaired,
                 Crafted, MissingMaterials, NeedLevel, NoArrows, NoTool, Enhanced, EnhanceFailed, Ate>
        value;
    bool operator==(const ItemNotice&) const = default;
    friend constexpr auto wire_fields(const ItemNotice*) { return std::tuple{&ItemNotice::value}; }
};

// Client requests about the player's own bag and equipment. They name slots, not items, so what a
// request acts on depends on what the slot holds when the server handles it.
struct InventoryAction {
    struct Use {
        std::uint8_t slot;  // bag slot
        bool operator==(const Use&) const = default;
        friend constexpr auto wire_fields(const Use*) { return std::tuple{&Use::slot}; }
    };
    // Names the equipment slot to empty; the request has no field for a bag slot to receive the
    // item.
    struct Unequip {
        EquipSlot slot = EquipSlot::Head;
        bool operator==(const Unequip&) const = default;
        friend constexpr auto wire_fields(const Unequip*) { return std::tuple{&Unequip::slot}; }
    };
    struct Move {
        std::uint8_t from = 0;  // bag slots
        std::uint8_t to = 0;
        bool operator==(const Move&) const = default;
        friend constexpr auto wire_fields(const Move*) { return std::tuple{&Move::from, &Move::to}; }
    };
    // There is no count, so a request cannot ask for part of a stack.
    struct Drop {
        std::uint8_t slot = 0;  // bag slot
        bool operator==(const Drop&) const = default;
        friend constexpr auto wire_fields(const Drop*) { return std::tuple{&Drop::slot}; }
    };
    struct Sort : wire::NoFields<Sort> {};
    std::variant<Use, Unequip, Move, Drop, Sort> value;
    bool operator==(const InventoryAction&) const = default;
    friend constexpr auto wire_fields(const InventoryAction*) { return std::tuple{&InventoryAction::value}; }
};

// Every variant names the shop (its key in the shop data) the player is talking to.
struct ShopAction {
    struct Repair {
        std::string shop;
        bool operator==(const Repair&) const = default;
        friend constexpr auto wire_fields(const Repair*) { return std::tuple{&Repair::shop}; }
    };
    // The request carries no price; the gold paid comes back in ItemNotice::Bought. The count
    // starts at 0, so a sender has to set it.
    struct Buy {
        std::string shop;
        std::uint16_t item = 0;
        std::uint32_t count = 0;
        bool operator==(const Buy&) const = default;
        friend constexpr auto wire_fields(const Buy*) { return std::tuple{&Buy::shop, &Buy::item, &Buy::count}; }
    };
    // Unlike Buy, this names a bag slot instead of an item id, because stacks of one item can
    // differ in level and wear.
    struct Sell {
        std::string shop;
        std::uint8_t slot = 0;  // bag slot
        std::uint32_t count = 0;
        bool operator==(const Sell&) const = default;
        friend constexpr auto wire_fields(const Sell*) { return std::tuple{&Sell::shop, &Sell::slot, &Sell::count}; }
    };
    std::variant<Repair, Buy, Sell> value;
    bool operator==(const ShopAction&) const = default;
    friend constexpr auto wire_fields(const ShopAction*) { return std::tuple{&ShopAction::value}; }
};

// The target is a SlotRef, so one message covers worn items as well as those in a bag.
struct Enhance {
    SlotRef target;
    std::uint32_t catalysts = 0;
    bool operator==(const Enhance&) const = default;
    friend constexpr auto wire_fields(const Enhance*) { return std::tuple{&Enhance::target, &Enhance::catalysts}; }
};

// Picks up the ground item of this entity.
struct PickUp {
    // Because this message carries an entity, the registry must list it as entity-mapped; a
    // static_assert there fails the build otherwise. Its place in the protocol comes from that
    // table, not from its position in this header.
    wire::Entity item;
    bool operator==(const PickUp&) const = default;
    friend constexpr auto wire_fields(const PickUp*) { return std::tuple{&PickUp::item}; }
};

}  // namespace shared::items
