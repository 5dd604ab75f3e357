// The land office, the plot window, the housing replies and the housing bot. HousingUiPlugin adds
// open_office, receive, open_plot_window (after NpcTalk: the talk system uses E first) and the
// bot to Update, and the two windows to the immediate-mode pass. The windows keep no copy of the
// plots: they draw from the replicated plots and the last treasury state every frame.
//
// The rules the windows show (tax lines, sale preview, map layout, opening rules, notice texts)
// are plain functions here, so they are tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/common/panel_io.hpp"
#include "client/common/pending.hpp"
#include "engine/app.hpp"
#include "engine/scene/color.hpp"
#include "shared/balance.hpp"
#include "shared/housing.hpp"
#include "shared/lang.hpp"
#include "shared/protocol/housing.hpp"
#include "shared/world.hpp"

namespace client::housing_ui {

using shared::housing::HousingAction;
using shared::housing::HousingNotice;
using shared::housing::Plot;

// Resource: the land office window's state; lives for the whole run.
struct OfficeView {
    shared::housing::TreasuryState treasury;  // the last one received, whole
    std::string price_text;                   // the sale price as typed
    std::string buyer_text;                   // the one allowed buyer as typed
    std::optional<std::uint16_t> selected;    // the plot picked on the map
    std::uint8_t months = 0;                  // land tax months about to be paid; 1 on a pick
    bool operator==(const OfficeView&) const = default;
};

// Resource: the plot whose window is open, if any.
struct PlotWindow {
    std::optional<std::uint16_t> plot;
    bool operator==(const PlotWindow&) const = default;
};

inline constexpr std::uint32_t kMaxSalePrice = shared::housing::kMaxPlotPrice;
inline constexpr std::int64_t kDaySecs = 86'400;
inline constexpr std::int64_t kMonthSecs = 2'592'000;  // 30 days
inline constexpr std::uint8_t kMaxTaxMonths = 12;

// ---- helpers both windows use ------------------------------------------------------------

// A payment of the land office or a plot on its way (buying, tax, a style, a delivery); the next
// housing notice answers it.
struct HousingWait {};
using HousingPending = pending::Pending<HousingWait>;

// Plays "ui.click" and queues the action when exactly one client entity can send it, a payment
// only when none is on its way; otherwise drops it without a sound.
void send_action(panel_io::Senders<HousingAction>& senders, panel_io::SfxWriter& sfx, HousingAction action,
                 engine::ResMut<HousingPending>& wait, double now);
[[nodiscard]] std::string style_name(const shared::lang::Lang& lang, shared::housing::HouseStyle style);
[[nodiscard]] std::string size_name(const shared::lang::Lang& lang, shared::world::PlotSize size);

// Unix time as whole seconds: the fraction dropped, not-a-number 0, beyond 64 bits the largest.
[[nodiscard]] std::int64_t whole_seconds(double unix_time);

// The owner test: the exact name, not folded.
[[nodiscard]] bool is_mine(const Plot& plot, std::string_view me);

// Months of land tax owed at `now`: 0 before `paid_until`, else the whole 30-day months since,
// plus one. Saturates instead of wrapping for times far apart.
[[nodiscard]] std::int64_t months_overdue(std::int64_t now, std::int64_t paid_until);
// Whole days of tax paid ahead at `now` (only meaningful before `paid_until`); saturating.
[[nodiscard]] std::int64_t days_paid(std::int64_t now, std::int64_t paid_until);
// `months` of tax at `monthly` gold, in 64 bits so it never wraps.
[[nodiscard]] constexpr std::uint64_t tax_for(std::uint8_t months, std::uint32_t monthly) {
    return static_cast<std::uint64_t>(months) * monthly;
}

// The typed sale price: trimmed, an optional '+' and digits, 1 to 1,000,000; none otherwise.
[[nodiscard]] std::optional<std::uint32_t> sale_price(std::string_view text);
struct SalePreview {
    std::uint32_t tax = 0;                 // the transfer tax
    std::uint32_t get = 0;                 // price less the tax, 0 when the tax is larger
    std::optional<std::uint32_t> reserve;  // what the owner pays now when the price is below the tax
    bool operator==(const SalePreview&) const = default;
};
[[nodiscard]] SalePreview sale_preview(std::uint32_t price, std::uint32_t appraisal,
                                       const shared::balance::HousingBalance& housing);

// ---- the plot map --------------------------------------------------------------------------

enum class PlotShade : std::uint8_t { Free, Mine, ForSale, Owned };
// Free beats everything (even a stale sale), then mine, then a sale, else owned by another.
[[nodiscard]] PlotShade plot_shade(const Plot& plot, std::string_view me);

inline constexpr float kMapWidth = 440.0f;
struct MapLayout {
    shared::world::Rect box;  // every plot site's rectangle together
    float scale = 1;          // points per world unit
    float height = 0;         // the drawing area's height: box height times scale, plus 4
};
// None for a world without plots.
[[nodiscard]] std::optional<MapLayout> map_layout(const std::vector<shared::world::PlotSite>& sites);
// A site's rectangle on screen, north up, 1 point inside its cell; `left`/`bottom` are the
// drawing area's left and bottom edges.
struct ScreenRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScreenRect&) const = default;
};
[[nodiscard]] ScreenRect plot_on_map(const MapLayout& layout, const shared::world::PlotSite& site, float left,
                                     float bottom);

// ---- the office's detail panel -----------------------------------------------------------

// Everything the detail panel reads besides the plot.
struct DetailContext {
    const shared::world::PlotSite* site = nullptr;
    std::string_view me;
    std::uint32_t level = 0;
    std::uint32_t purse = 0;
    std::int64_t now = 0;
    std::uint32_t appraisal = 0;
    std::uint32_t monthly_tax = 1;
    std::uint32_t min_level = 0;
    bool waiting = false;  // a payment is on its way: the paying buttons are greyed
};

enum class Tone : std::uint8_t { Plain, Heading, Muted, Warning };
struct Line {
    std::string text;
    Tone tone = Tone::Plain;
    bool operator==(const Line&) const = default;
};

// What the panel offers under the plot's lines.
enum class Offer : std::uint8_t { BuyFree, OwnerControls, BuyListed, Nothing };
struct Detail {
    std::vector<Line> lines;             // heading, owner, house, appraisal, tax, paid or due
    Offer offer = Offer::Nothing;
    std::vector<Line> offer_lines;       // the level line, or the sale and buyer lines
    std::uint32_t buy_price = 0;         // BuyFree and BuyListed
    bool buy_enabled = false;
    bool operator==(const Detail&) const = default;
};
[[nodiscard]] Detail office_detail(const Plot& plot, const DetailContext& c, const shared::lang::Lang& lang);

// ---- the plot window -----------------------------------------------------------------------

// What open_plot_window sees in one frame.
struct PlotKeys {
    bool e_pressed = false;
    bool talk_changed = false;    // OpenShop or OpenService changed since the previous run
    bool window_elsewhere = false;  // a shop, service or office window is open
    bool office_changed = false;
};
// The plot window after one frame's opening rules (the developer switch aside).
[[nodiscard]] std::optional<std::uint16_t> next_plot_window(std::optional<std::uint16_t> open,
                                                            std::optional<std::uint16_t> near, const PlotKeys& keys);

// ---- the replies --------------------------------------------------------------------------

struct NoticeLine {
    std::string text;
    bool good = false;
    std::string_view sound;  // a literal
    bool operator==(const NoticeLine&) const = default;
};
// The log line of a notice; plot numbers outside the world's list show an empty key.
[[nodiscard]] NoticeLine notice_line(const HousingNotice& notice, const shared::world::WorldMap& map,
                                     const shared::lang::Lang& lang);
// The notice's name and fields, for the program's log.
[[nodiscard]] std::string notice_debug(const HousingNotice& notice);

// The housing bot's script from TOVEL_BOT: "buy:KEY", "sell:KEY[:PRICE[:BUYER]]", "house:KEY".
struct BotScript {
    enum class Kind : std::uint8_t { Buy, Sell, House };
    Kind kind = Kind::Buy;
    std::string plot;
    std::uint32_t price = 100;          // sell
    std::optional<std::string> buyer;   // sell
    bool operator==(const BotScript&) const = default;
};
[[nodiscard]] std::optional<BotScript> bot_script(std::string_view text);

struct HousingUiPlugin {
    void build(engine::App& app) const;
};

}  // namespace client::housing_ui
