// The item mall: the gem balance and mall bag as the server last sent them, the mall window
// (Shop and History tabs) with its confirmation for buying and using, the HUD mall button, the
// server's mall notices and the mall bot. MallPlugin chains its Update systems (enter, receive,
// toggle, top-up, button, bot) so each sees what the one before it did; draw runs in the
// immediate-mode pass. The bag windows read and write MallView and LocalMallBag too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/common/mall_state.hpp"
#include "engine/app.hpp"
#include "shared/items.hpp"
#include "shared/items_rules.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/mall.hpp"

namespace client::mall {

// LocalMallBag, the mall bag as last sent: common/mall_state.hpp.

// The confirmation the mall shows: buying a product (its index in the whole product list) or
// using what a mall-bag slot holds.
struct PendingBuy {
    std::size_t product = 0;
    bool operator==(const PendingBuy&) const = default;
};
struct PendingUse {
    std::uint8_t slot = 0;  // mall-bag slot
    bool operator==(const PendingUse&) const = default;
};
using Pending = std::variant<PendingBuy, PendingUse>;

enum class Tab : std::uint8_t { Shop, History };

// Resource: the mall window's state as the bag windows touch it.
struct MallView {
    bool open = false;          // the mall window is shown
    bool open_bag = false;      // asks the bag windows to show the mall bag; taken by them
    bool open_request = false;  // asks the mall window to open; taken by the mall
    Tab tab = Tab::Shop;        // kept while the window is closed
    std::optional<Pending> confirm;
    std::vector<shared::mall::MallHistoryEntry> history;  // as last sent
    bool operator==(const MallView&) const = default;
};

// Marker of the HUD mall button and of its icon; the bag's button row places the button.
struct MallButton {};
struct MallButtonIcon {};

// Resource: the item icon atlas as a texture of the immediate-mode layer, inserted once the atlas
// is on the GPU; nothing of the mall is drawn before it exists.
struct PanelIcons {
    void* texture = nullptr;
};

inline constexpr std::uint32_t kMallBagTotal = 96;  // the count line's total, whatever was sent
inline constexpr std::size_t kPageSlots = 24;
inline constexpr std::uint32_t kMaxPages = shared::mall::kMaxBagPages;
inline constexpr std::uint32_t kGemIcon = 126;  // atlas cell of the gem symbol

// A purchase's nonce: the clock's nanoseconds since 1970 XOR a process-wide counter's old value
// rotated right by 16 bits, so the server charges a repeated request once. The confirmation and
// the bot share the counter.
[[nodiscard]] inline std::uint64_t new_nonce() { return shared::mall::next_request(); }

// The first product on sale that sells `item`, with its index in the whole list; none without an
// item or such a product.
[[nodiscard]] inline std::optional<shared::items::MallOffer> find_bag_entry(const shared::items::ItemDb& db,
                                                                           std::optional<std::uint16_t> item) {
    return db.mall_offer_for(item);
}

// A character's bag pages: its slots divided by 24, rounded up.
[[nodiscard]] std::uint32_t bag_pages(std::size_t bag_slots);

// A history entry's time in UTC+7 as "2025-03-07 14:05" (the proleptic Gregorian calendar, also
// before 1970).
[[nodiscard]] std::string history_time(std::int64_t unix_seconds);
// A gem change with its sign and the gem mark: "+500 ◆", "-120 ◆", "+0 ◆".
[[nodiscard]] std::string gem_delta(std::int64_t delta);
// A history entry's text: "mall.history.{kind}" with {item} the product's item name.
[[nodiscard]] std::string history_text(const shared::mall::MallHistoryEntry& entry, const shared::items::ItemDb& db,
                                       const shared::lang::Lang& lang);

// An item's name by its key; the key itself when the item table lacks it.
[[nodiscard]] std::string item_name(const shared::items::ItemDb& db, const shared::lang::Lang& lang,
                                    std::string_view item_key);

// What a confirmation dialog shows this frame; none when its product or slot is no longer there
// (the dialog then goes, with the frame's other requests).
struct Confirmation {
    std::string text;
    std::vector<std::string> extra;
    std::string yes;
    std::optional<shared::mall::MallAction> request;  // what yes sends; none: yes disabled
};
struct ConfirmContext {
    const LocalMallBag* bag = nullptr;
    const shared::items::ItemDb* db = nullptr;
    const shared::lang::Lang* lang = nullptr;
    std::size_t bag_slots = 0;  // the character's bag
    std::string_view player;    // the local player's name, empty without exactly one
};
[[nodiscard]] std::optional<Confirmation> confirmation(const Pending& pending, const ConfirmContext& c);

// A mall notice's log line: text, whether it is good news, and its sound.
struct NoticeLine {
    std::string text;
    bool good = false;
    std::string_view sound;
    bool operator==(const NoticeLine&) const = default;
};
[[nodiscard]] NoticeLine notice_line(const shared::mall::MallNotice& notice, const shared::items::ItemDb& db,
                                     const shared::lang::Lang& lang);

struct MallPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::mall
