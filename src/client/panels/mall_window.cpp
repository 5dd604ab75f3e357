// The mall window (gems, top-up, Shop and History tabs) and its confirmation dialog, drawn in the
// immediate-mode pass; the frame's requests are sent after both, in click order.
#include <imgui.h>

#include "client/actors/player.hpp"
#include "client/common/inventory.hpp"
#include "client/panels/mall_systems.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/widgets.hpp"

namespace client::mall {

namespace {

namespace gui = engine::imgui;
using shared::lang::Arg;
using shared::mall::MallAction;

constexpr ImU32 kGold = IM_COL32(245, 204, 115, 255);
constexpr ImU32 kCyan = IM_COL32(143, 220, 242, 255);
constexpr ImU32 kGreyBrown = IM_COL32(168, 152, 138, 255);
constexpr ImU32 kGreen = IM_COL32(156, 197, 138, 255);
constexpr ImU32 kRed = IM_COL32(236, 141, 122, 255);
// Text size of the secondary lines: descriptions, times and hints.
constexpr float kSmall = 13;

// The atlas is a grid of 4 columns and 38 rows, its cells counted along each row, so a cell must
// be below 152. The gem's cell 126 is column 2, row 31: u runs from 0.5 to 0.75 and v from 31/38
// to 32/38.
void icon(const PanelIcons& icons, std::uint32_t cell, float size) {
    const float col = static_cast<float>(cell % 4), row = static_cast<float>(cell / 4);
    ImGui::Image(icons.texture, ImVec2(size, size), ImVec2(col / 4, row / 38), ImVec2((col + 1) / 4, (row + 1) / 38));
}

// The content's width: the window's 560 points less its margins. Rows end here rather than at
// the room left in the window, which an auto-sized window would grow every frame.
constexpr float kContent = 560.0f - 60.0f;
// Row width inside an inset box: 468 points.
constexpr float kInset = kContent - 32.0f;

// Puts the next widget, `width` wide, at the right end of a row that began at `row_left` (screen
// x) and is `row_width` wide. Screen positions, because SameLine's offsets count from the
// enclosing group, which the frame and the inset boxes open.
void align_right(float row_left, float row_width, float width) {
    // SameLine comes first so that the position read next is where the widget would land by
    // default, right after the row's last one.
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The cursor only moves to the right. With row_left 100, row_width 500 and width 80 the target
    // is x 520; if the row already reaches past that, the widget simply follows it instead of
    // overlapping.
    if (row_left + row_width - width > at.x) ImGui::SetCursorScreenPos(ImVec2(row_left + row_width - width, at.y));
}

// Lines laid out top to bottom, each centred within the widest of them.
struct CentredLine {
    // A view, so the text has to stay alive until centred_block returns.
    std::string_view text;
    ImU32 colour;
    float size;
};
void centred_block(std::initializer_list<CentredLine> lines) {
    float widest = 0;
    for (const CentredLine& l : lines) widest = std::max(widest, gui::measure_text(l.text, l.size).x);
    ImGui::BeginGroup();
    const float left = ImGui::GetCursorScreenPos().x;
    for (const CentredLine& l : lines) {
        ImGui::SetCursorScreenPos(
            ImVec2(left + (widest - gui::measure_text(l.text, l.size).x) / 2, ImGui::GetCursorScreenPos().y));
        gui::label(l.text, l.colour, l.size);
    }
    ImGui::EndGroup();
}

// What one frame's drawing asks for. draw fills tab and confirm from MallView, the functions below
// change only this copy, and draw then carries the differences and requests over to the resources
// and the server.
struct Frame {
    Tab tab = Tab::Shop;
    std::optional<Pending> confirm;
    bool topup = false;
    bool storage = false;
    std::vector<MallAction> requests;
};

void history(const MallView& view, const shared::items::ItemDb& db, const shared::lang::Lang& lang) {
    gui::begin_scroll_area("history", 320, kContent);
    const float left = ImGui::GetCursorScreenPos().x;
    if (view.history.empty()) gui::label(lang.get("mall.history_empty"), kGreyBrown);
    for (std::size_t i = 0; i < view.history.size(); ++i) {
        const auto& entry = view.history[i];
        ImGui::PushID(static_cast<int>(i));
        gui::label(history_time(entry.at), kGreyBrown, kSmall);
        ImGui::SameLine();
        gui::label(history_text(entry, db, lang));
        const std::string delta = gem_delta(entry.gems);
        align_right(left, kContent - 16, gui::measure_text(delta).x);
        // Zero counts as a gain, in line with the "+0" that gem_delta writes.
        gui::label(delta, entry.gems >= 0 ? kCyan : kGreyBrown);
        ImGui::PopID();
    }
    gui::end_scroll_area();
}

// One inset box for each product on sale whose item is known, then the bag's count and the button
// that opens it. Buy sends nothing by itself: it sets f.confirm to the product's index, and the
// purchase goes out only after the dialog's yes.
void shop(Frame& f, const LocalMallBag& bag, const PanelIcons& icons, const panel_kit::PanelArt& art,
          const shared::items::ItemDb& db, const shared::lang::Lang& lang) {
    for (std::size_t i = 0; i < db.mall.size(); ++i) {
        const auto& product = db.mall[i];
        const auto item = db.index_of(product.item);
        if (!product.on_sale || !item) continue;  // left out, but the index stays the product's own
        const auto* def = db.def(*item);
        ImGui::PushID(static_cast<int>(i));
        panel_kit::inset_panel(art, [&] {
            const float left = ImGui::GetCursorScreenPos().x;
            // An item without a definition falls back to atlas cell 0.
            icon(icons, def ? def->icon : 0, 48);
            ImGui::SameLine();
            centred_block({{lang.get(shared::items::name_key(product.item)), kGold, 17},
                           {lang.get(shared::items::desc_key(product.item)), kGreyBrown, kSmall},
                           {lang.get("mall.tradeable"), kGreen, kSmall}});
            const std::string price = lang.format("mall.price", {Arg("price", product.price)});
            const std::string buy(lang.get("mall.buy"));
            const ImGuiStyle& style = ImGui::GetStyle();
            // Price and button are aligned as one unit: both texts, the button's padding on its
            // two sides and the gap SameLine puts between them. Texts of 60 and 30 with padding 4
            // and spacing 8 make 106 points, so the pair starts 362 points into the 468-point row.
            align_right(left, kInset,
                        gui::measure_text(price, 17).x + gui::measure_text(buy).x + style.FramePadding.x * 2 +
                            style.ItemSpacing.x);
            gui::label(price, kCyan, 17);
            ImGui::SameLine();
            if (gui::button(buy, !bag.locked)) f.confirm = PendingBuy{i};
        });
        ImGui::PopID();
    }
    std::size_t used = 0;
    // Counts the slots that hold something, not the length of the list.
    for (const auto& slot : bag.slots) used += slot.has_value();
    gui::label(lang.format("mall.bag_count", {Arg("used", used), Arg("total", kMallBagTotal)}), kGreyBrown, kSmall);
    gui::label(lang.get("mall.use_hint"), kGreyBrown, kSmall);
    ImGui::SameLine();
    if (gui::button(lang.get("mall.open_bag"))) f.storage = true;
}

void content(Frame& f, const MallView& view, const LocalMallBag& bag, bool has_session, bool topup_pending,
             const PanelIcons& icons, const panel_kit::PanelArt& art, const shared::items::ItemDb& db,
             const shared::lang::Lang& lang) {
    const float left = ImGui::GetCursorScreenPos().x;
    icon(icons, kGemIcon, 28);
    ImGui::SameLine();
    gui::label(lang.format("mall.cash", {Arg("cash", bag.gems)}), kCyan, 18);
    // The top-up request needs the account session, so without one a hint takes the button's
    // place. While a request runs the button is disabled, since a second click would replace the
    // running one.
    if (has_session) {
        const std::string text(lang.get("mall.topup"));
        align_right(left, kContent, gui::measure_text(text).x + ImGui::GetStyle().FramePadding.x * 2);
        if (gui::button(text, !topup_pending)) f.topup = true;
    } else {
        const std::string_view text = lang.get("mall.topup_web");
        align_right(left, kContent, gui::measure_text(text, kSmall).x);
        gui::label(text, kGreyBrown, kSmall);
    }
    if (bag.locked) gui::label(lang.get("mall.notice.locked"), kRed);
    ImGui::Dummy(ImVec2(0, 4));
    if (gui::selectable(lang.get("mall.tab.shop"), f.tab == Tab::Shop)) f.tab = Tab::Shop;
    ImGui::SameLine();
    // The history is requested only on the change from Shop; clicking the tab again sends nothing.
    // Until the answer comes, the list last received is shown.
    if (gui::selectable(lang.get("mall.tab.history"), f.tab == Tab::History) && f.tab == Tab::Shop) {
        f.tab = Tab::History;
        f.requests.push_back(MallAction{MallAction::History{}});
    }
    gui::separator(kContent);
    if (f.tab == Tab::History)
        history(view, db, lang);
    else
        shop(f, bag, icons, art, db, lang);
}

// Undecided means that neither button was clicked this frame, and the dialog stays.
enum class Answer : std::uint8_t { Undecided, Cancel, Yes };

}  // namespace

// Draws the window first and the dialog second. A Buy clicked in the window reaches view->confirm
// before the dialog is looked at, so the dialog appears in the same frame.
void draw(engine::ResMut<MallView> view, engine::Res<LocalMallBag> bag, engine::ResMut<TopUp> topup,
          engine::Res<inventory::LocalInventory> inventory, engine::Res<shared::items::ItemDb> db,
          engine::Res<shared::lang::Lang> lang, engine::OptRes<panel_kit::PanelArt> art,
          engine::OptRes<PanelIcons> icons, engine::OptRes<AuthSession> session,
          engine::OptRes<login::AccountAccess> access,
          engine::Query<const shared::PlayerName, engine::With<player::LocalPlayer>> names, panel_io::SfxWriter sfx,
          panel_io::Senders<MallAction> senders) {
    if (!icons || !art) return;
    // A confirmation is enough by itself: the dialog is drawn even while the mall window is
    // closed.
    if (!view.read().open && !view.read().confirm) return;
    Frame f;
    f.tab = view.read().tab;
    f.confirm = view.read().confirm;
    if (view.read().open) {
        const bool pending = topup.read().pending.has_value();
        const bool closed = panel_kit::panel_window(*art, lang->get("mall.title"), panel_kit::MALL, [&] {
            content(f, view.read(), *bag, static_cast<bool>(session), pending, *icons, *art, *db, *lang);
        });
        // Compared first, so the resource is opened for writing only when the player really
        // changed something.
        if (f.tab != view.read().tab) view->tab = f.tab;
        if (f.confirm != view.read().confirm) view->confirm = f.confirm;
        if (f.storage) {
            view->open_bag = true;
            panel_io::play(sfx, "ui.click");
        }
        if (closed) {
            // confirm is left alone, so an open dialog outlives the window and still needs its
            // answer.
            view->open = false;
            panel_io::play(sfx, "ui.window_close");
        }
        if (f.topup && session) {
            panel_io::play(sfx, "ui.click");
            // Stands in when there is no AccountAccess resource. It is static, so it is built
            // once.
            static const login::AccountAccess fallback;
            run_topup_request(*topup, *session, access ? *access : fallback);
        }
    }
    // A copy of the confirmation, so resetting view->confirm below leaves the value in use intact.
    if (const auto pending = view.read().confirm) {
        const auto name = names.single();
        ConfirmContext c{&*bag, &*db, &*lang, inventory->inventory.bag.size(), name ? std::string_view(name->name) : ""};
        const auto dialog = confirmation(*pending, c);
        if (!dialog) {
            view->confirm.reset();
            return;  // the frame's other requests go with it
        }
        Answer answer = Answer::Undecided;
        const bool closed = panel_kit::panel_window(*art, lang->get("mall.title"), panel_kit::MALL_CONFIRM, [&] {
            gui::label(dialog->text, kGold, 17);
            for (const std::string& line : dialog->extra) gui::label(line);
            ImGui::Dummy(ImVec2(0, 8));
            if (gui::button(lang->get("mall.cancel"))) answer = Answer::Cancel;
            ImGui::SameLine();
            if (gui::button(dialog->yes, dialog->request.has_value())) answer = Answer::Yes;
        });
        // Closing the dialog's window counts as Cancel and is tested first, so it wins over a yes.
        if (closed || answer == Answer::Cancel) {
            view->confirm.reset();
            panel_io::play(sfx, "ui.click");
        } else if (answer == Answer::Yes && dialog->request) {
            view->confirm.reset();
            f.requests.push_back(*dialog->request);
        }
    }
    // A history request from the tab comes before the confirmed action, because the window was
    // drawn first. The click is played for each request, whatever send returns.
    for (MallAction& request : f.requests) {
        panel_io::play(sfx, "ui.click");
        (void)panel_io::send(senders, std::move(request));
    }
}

}  // namespace client::mall
