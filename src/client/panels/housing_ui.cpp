// The housing module's plugin and the rules its windows show: names, tax arithmetic, the sale
// preview, the plot map's layout and the office's detail panel.
#include "client/panels/housing_ui.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/actors/npc.hpp"
#include "client/common/counted_text.hpp"
#include "shared/housing_rules.hpp"
#include "shared/text.hpp"

namespace client::housing_ui {

namespace {
constexpr std::int64_t kMaxI64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinI64 = std::numeric_limits<std::int64_t>::min();

// a - b without wrapping.
std::int64_t sub_sat(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    // Subtraction overflows only when the signs differ, so the sign of b tells which end was
    // passed: a negative b runs over the top, a positive b under the bottom. kMinI64 less 1 gives
    // kMinI64.
    if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? kMaxI64 : kMinI64;
    return out;
}
}  // namespace

void send_action(panel_io::Senders<HousingAction>& senders, panel_io::SfxWriter& sfx, HousingAction action,
                 engine::ResMut<HousingPending>& wait, double now) {
    const auto& v = action.value;
    const bool pays = std::holds_alternative<HousingAction::Buy>(v) || std::holds_alternative<HousingAction::PayTax>(v) ||
                      std::holds_alternative<HousingAction::ChooseStyle>(v) ||
                      std::holds_alternative<HousingAction::Deposit>(v);
    // pays has to be worked out before this line, because v refers into action, which is moved
    // from here. Actions that are not payments skip the wait, so they can go out while a payment
    // is still on its way.
    const bool sent = pays ? pending::send(wait, senders, std::move(action), now) : panel_io::send(senders, std::move(action));
    if (sent) panel_io::play(sfx, "ui.click");
}

std::string style_name(const shared::lang::Lang& lang, shared::housing::HouseStyle style) {
    static constexpr std::string_view kKeys[] = {"house.style.cottage", "house.style.woodhouse", "house.style.thaihouse"};
    // The enumerator's number picks the key, so the table has to keep the enum's order. The
    // remainder keeps an unknown number inside the table: 3 shows as the cottage.
    return std::string(lang.get(kKeys[static_cast<std::size_t>(style) % 3]));
}

std::string size_name(const shared::lang::Lang& lang, shared::world::PlotSize size) {
    static constexpr std::string_view kKeys[] = {"house.size.small", "house.size.medium", "house.size.large"};
    return std::string(lang.get(kKeys[static_cast<std::size_t>(size) % 3]));
}

std::int64_t whole_seconds(double unix_time) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for a value
    // the integer cannot hold.
    if (std::isnan(unix_time)) return 0;
    // The limit is 2^63, one above kMaxI64, since a double cannot hold kMaxI64 itself. It has to
    // be >= because 2^63 is already too large for the cast.
    if (unix_time >= 9.2233720368547758e18) return kMaxI64;
    if (unix_time <= -9.2233720368547758e18) return kMinI64;
    return static_cast<std::int64_t>(unix_time);
}

bool is_mine(const Plot& plot, std::string_view me) { return plot.owner && *plot.owner == me; }

std::int64_t months_overdue(std::int64_t now, std::int64_t paid_until) {
    if (now < paid_until) return 0;
    // A started month counts in full: at paid_until itself the result is 1, and 2,592,000 seconds
    // later it is 2.
    const std::int64_t months = sub_sat(now, paid_until) / kMonthSecs;
    return months == kMaxI64 ? months : months + 1;
}

// The started day is dropped: 90,000 seconds ahead gives 1, and the last 86,399 seconds give 0
// though the tax is still paid.
std::int64_t days_paid(std::int64_t now, std::int64_t paid_until) { return sub_sat(paid_until, now) / kDaySecs; }

std::optional<std::uint32_t> sale_price(std::string_view text) {
    const auto price = shared::parse_u32(shared::trim(text));
    if (!price || *price < 1 || *price > kMaxSalePrice) return std::nullopt;
    return price;
}

SalePreview sale_preview(std::uint32_t price, std::uint32_t appraisal, const shared::balance::HousingBalance& housing) {
    SalePreview out;
    out.tax = shared::housing::transfer_tax(price, appraisal, housing);
    // The amounts are unsigned, so a comparison comes before either subtraction. At price 100 a
    // tax of 30 gives get 70 and no reserve, a tax of 130 gives get 0 and reserve 30, and a tax of
    // 100 gives get 0 and no reserve.
    out.get = price > out.tax ? price - out.tax : 0;
    if (price < out.tax) out.reserve = out.tax - price;
    return out;
}

PlotShade plot_shade(const Plot& plot, std::string_view me) {
    if (!plot.owner) return PlotShade::Free;
    if (is_mine(plot, me)) return PlotShade::Mine;
    if (plot.listing) return PlotShade::ForSale;
    return PlotShade::Owned;
}

std::optional<MapLayout> map_layout(const std::vector<shared::world::PlotSite>& sites) {
    if (sites.empty()) return std::nullopt;
    MapLayout out;
    // Growing starts from a real site, since a rectangle at the origin would stretch the box to
    // (0, 0).
    out.box = sites.front().rect;
    for (const auto& site : sites) {
        out.box.min.x = std::min(out.box.min.x, site.rect.min.x);
        out.box.min.y = std::min(out.box.min.y, site.rect.min.y);
        out.box.max.x = std::max(out.box.max.x, site.rect.max.x);
        out.box.max.y = std::max(out.box.max.y, site.rect.max.y);
    }
    // The width fills kMapWidth and the height follows at the same scale. The floor of 1 keeps a
    // box without width from dividing by zero. A box 220 wide and 100 high gets scale 2 and height
    // 204.
    out.scale = kMapWidth / std::max(out.box.max.x - out.box.min.x, 1.0f);
    out.height = (out.box.max.y - out.box.min.y) * out.scale + 4.0f;
    return out;
}

ScreenRect plot_on_map(const MapLayout& layout, const shared::world::PlotSite& site, float left, float bottom) {
    const auto& e = site.rect;
    const float x = left + (e.min.x - layout.box.min.x) * layout.scale;
    // World y grows upwards and screen y downwards, so the site's top edge, max.y, is measured up
    // from bottom. With scale 2, left 10, bottom 300 and the box starting at (0, 0), a site from
    // (5, 10) to (15, 30) becomes left 21, top 241, right 39, bottom 279.
    const float y = bottom - (e.max.y - layout.box.min.y) * layout.scale;
    const float w = (e.max.x - e.min.x) * layout.scale, h = (e.max.y - e.min.y) * layout.scale;
    return {x + 1, y + 1, x + w - 1, y + h - 1};
}

Detail office_detail(const Plot& plot, const DetailContext& c, const shared::lang::Lang& lang) {
    using shared::lang::Arg;
    Detail d;
    const std::string key = c.site ? c.site->key : std::string();
    const std::string size = c.site ? size_name(lang, c.site->size) : std::string();
    d.lines.push_back({lang.format("house.detail.title", {Arg("plot", key), Arg("size", size)}), Tone::Heading});
    d.lines.push_back({plot.owner ? lang.format("house.detail.owner", {Arg("name", *plot.owner)})
                                  : std::string(lang.get("house.detail.town"))});
    d.lines.push_back({plot.style ? lang.format("house.detail.house", {Arg("style", style_name(lang, *plot.style)),
                                                                       Arg("stage", plot.stage)})
                                  : std::string(lang.get("house.detail.no_house"))});
    d.lines.push_back({lang.format("house.detail.appraisal", {Arg("gold", c.appraisal)})});
    d.lines.push_back({lang.format("house.detail.tax", {Arg("gold", c.monthly_tax)})});
    if (plot.owner) {
        // The same boundary as in months_overdue, so the due line shows at least 1 month.
        if (c.now < plot.paid_until) {
            const auto days = days_paid(c.now, plot.paid_until);
            d.lines.push_back({lang.format(counted_text::counted(lang, "house.detail.paid", days), {Arg("days", days)}), Tone::Muted});
        } else {
            const auto months = months_overdue(c.now, plot.paid_until);
            d.lines.push_back({lang.format(counted_text::counted(lang, "house.detail.due", months), {Arg("months", months)}),
                               Tone::Warning});
        }
    }
    const bool level_ok = c.level >= c.min_level;
    if (!plot.owner) {
        d.offer = Offer::BuyFree;
        if (!level_ok) d.offer_lines.push_back({lang.format("house.buy.level", {Arg("level", c.min_level)}), Tone::Warning});
        d.buy_price = c.appraisal;
        d.buy_enabled = c.purse >= c.appraisal && level_ok;
    } else if (is_mine(plot, c.me)) {
        d.offer = Offer::OwnerControls;
    } else if (plot.listing) {
        d.offer = Offer::BuyListed;
        d.offer_lines.push_back({lang.format("house.sale.listed", {Arg("price", plot.listing->price)})});
        if (plot.listing->buyer) d.offer_lines.push_back({lang.format("house.sale.for", {Arg("name", *plot.listing->buyer)})});
        d.buy_price = plot.listing->price;
        // The buyer is matched without regard to ASCII case, unlike the owner in is_mine.
        const bool for_me = !plot.listing->buyer || shared::ascii_lower(*plot.listing->buyer) == shared::ascii_lower(c.me);
        // c.waiting plays no part here: buy_enabled speaks for the buyer, the purse and the level
        // alone.
        d.buy_enabled = for_me && c.purse >= plot.listing->price && level_ok;
    }
    return d;
}

std::optional<std::uint16_t> next_plot_window(std::optional<std::uint16_t> open, std::optional<std::uint16_t> near,
                                              const PlotKeys& keys) {
    // An empty near differs from an open plot too, so walking off closes the window. Going from
    // plot 3 to plot 4 closes 3, and E in the same frame can go on to open 4.
    if (open && near != open) open.reset();
    if (!keys.e_pressed) return open;
    if (keys.talk_changed) return std::nullopt;  // the talk system used the key
    if (open) return std::nullopt;
    // open is empty by now, so this keeps the window shut.
    if (keys.window_elsewhere || keys.office_changed) return open;
    return near;
}

}  // namespace client::housing_ui
