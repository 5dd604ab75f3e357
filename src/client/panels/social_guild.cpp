// The guild window: founding a guild, or the members with the buttons the player's rank offers,
// the invite row, Leave, and the bank beside the bag to deposit from. It only asks: every
// request goes to the server, and the next guild state shows what came of it.
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "client/common/item_text.hpp"
#include "client/panels/social_systems.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "shared/text.hpp"

namespace client::social_ui {

namespace gui = engine::imgui;
namespace chat = shared::chat;

namespace {

using Rank = chat::GuildRank;
using Requests = std::vector<chat::GuildCommand>;

constexpr std::uint32_t kFoundingGold = 100;  // shown only; the server charges
constexpr float kColumn = 340;                // each of the two columns, at zoom 1

// Member breaks out to the last return, so a value that is none of the three ranks also reads as a
// member.
std::string_view rank_text(const shared::lang::Lang& lang, Rank rank) {
    switch (rank) {
        case Rank::Leader: return lang.get("guild.rank.leader");
        case Rank::Officer: return lang.get("guild.rank.officer");
        case Rank::Member: break;
    }
    return lang.get("guild.rank.member");
}

// A smaller rank value is a higher rank.
bool outranks(Rank a, Rank b) { return static_cast<std::uint8_t>(a) < static_cast<std::uint8_t>(b); }
// Opens the invite row in members and the Withdraw buttons in bank. Kick goes by outranks instead,
// since it depends on both ranks.
bool may_manage(Rank rank) { return rank == Rank::Leader || rank == Rank::Officer; }

// Shown in place of both columns while the player is in no guild. The click moves the typed name
// into the request and leaves the field empty at once, without waiting for an answer.
void founding(Social& social, const shared::lang::Lang& lang, Requests& requests) {
    gui::label(lang.get("guild.none_yet"));
    gui::TextFieldOptions field;
    field.hint = lang.get("guild.name_hint");
    // Wide enough for the whole hint: a cut one hides the closing bracket of its length rule.
    field.width = std::max(gui::zoomed(160), gui::measure_text(field.hint).x + ImGui::GetStyle().FramePadding.x * 2 + 4);
    gui::text_field("guild_name", social.guild_name_input, field);
    ImGui::SameLine();
    // The name goes as typed: the server judges it.
    if (gui::button(lang.format("guild.create", {{"gold", kFoundingGold}})))
        requests.emplace_back().value = chat::GuildCommand::Create{std::exchange(social.guild_name_input, {})};
}

// Draws one row per member of the last guild state. Clicks only append to requests; the list
// itself is not touched, so a kicked member stays in it until a new state replaces it.
void members(Social& social, const shared::lang::Lang& lang, Requests& requests) {
    const Rank mine = social.guild.rank;
    panel_kit::section_heading(lang.get("guild.members"));
    gui::begin_scroll_area("members", gui::zoomed(260), gui::zoomed(kColumn));
    for (std::size_t i = 0; i < social.guild.members.size(); ++i) {
        const chat::GuildMember& m = social.guild.members[i];
        // The buttons carry the same label in each row, so the row index keeps their ImGui ids
        // apart. Each push needs its PopID at the end of the row.
        ImGui::PushID(static_cast<int>(i));
        status_dot(m.online);
        ImGui::SameLine();
        gui::label(m.name + " \u00B7 " + std::string(rank_text(lang, m.rank)));
        if (mine == Rank::Leader && m.rank != Rank::Leader) {
            ImGui::SameLine();
            if (gui::small_button(lang.get("guild.promote"))) requests.emplace_back().value = chat::GuildCommand::Promote{m.name};
        }
        // Promote above asks only that the row is not the leader's, so a leader sees both Promote
        // and Demote beside an officer, and Promote alone beside a plain member.
        if (mine == Rank::Leader && m.rank == Rank::Officer) {
            ImGui::SameLine();
            if (gui::small_button(lang.get("guild.demote"))) requests.emplace_back().value = chat::GuildCommand::Demote{m.name};
        }
        // The comparison is strict: an officer gets Kick beside members but not beside the leader,
        // another officer or their own row. It also keeps the button off the leader's own row.
        if (outranks(mine, m.rank)) {
            ImGui::SameLine();
            if (gui::small_button(lang.get("guild.kick"))) requests.emplace_back().value = chat::GuildCommand::Kick{m.name};
        }
        ImGui::PopID();
    }
    gui::end_scroll_area();
    if (may_manage(mine)) {
        gui::TextFieldOptions field;
        field.width = 110;
        field.hint = lang.get("friend.name_hint");
        gui::text_field("guild_invite", social.guild_invite_input, field);
        ImGui::SameLine();
        if (gui::button(lang.get("guild.invite_button"))) {
            // The trimmed name gets a string of its own before the field is cleared; a view into
            // the field would not survive the clear.
            const std::string name(shared::trim(social.guild_invite_input));
            // A blank entry, such as three spaces, trims to nothing: no request is made and the
            // field stays as typed.
            if (!name.empty()) {
                social.guild_invite_input.clear();
                requests.emplace_back().value = chat::GuildCommand::Invite{name};
            }
        }
    }
    // Offered at every rank, outside the check above, and queued on the first click with no
    // question asked.
    if (gui::button(lang.get("guild.leave"))) requests.emplace_back().value = chat::GuildCommand::Leave{};
}

// Both lists only read their source: a click queues a slot number and the item stays listed until
// the state behind it changes. A null inventory leaves the bag area empty under its heading.
void bank(const Social& social, const inventory::LocalInventory* inventory, const shared::items::ItemDb& items,
          const shared::lang::Lang& lang, Requests& requests) {
    panel_kit::section_heading(lang.get("guild.bank"));
    gui::begin_scroll_area("bank", gui::zoomed(150), gui::zoomed(kColumn));
    bool any = false;
    const auto& slots = social.guild.bank;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Empty slots are skipped but still counted, because i is the slot number the request
        // carries. With only slots 0 and 3 filled, the second row's button sends 3, not 1.
        if (!slots[i]) continue;
        any = true;
        ImGui::PushID(static_cast<int>(i));
        // An item number beyond the item table shows as an unknown item.
        gui::label(inventory_ui::item_label(lang, items, *slots[i]));
        // Taking out needs a leader or officer; the Deposit buttons below have no rank check.
        if (may_manage(social.guild.rank)) {
            ImGui::SameLine();
            if (gui::small_button(lang.get("guild.withdraw")))
                requests.emplace_back().value = chat::GuildCommand::Withdraw{static_cast<std::uint8_t>(i)};
        }
        ImGui::PopID();
    }
    if (!any) gui::label(lang.get("guild.bank_empty"));
    gui::end_scroll_area();

    panel_kit::section_heading(lang.get("guild.deposit_from"));
    gui::begin_scroll_area("bag", gui::zoomed(120), gui::zoomed(kColumn));
    if (inventory) {
        const auto& bag = inventory->inventory.bag;
        for (std::size_t i = 0; i < bag.size(); ++i) {
            // The same numbering as in the bank: i is the bag slot that Deposit names, so gaps
            // must not be closed up.
            if (!bag[i]) continue;
            ImGui::PushID(static_cast<int>(i));
            gui::label(inventory_ui::item_label(lang, items, *bag[i]));
            ImGui::SameLine();
            if (gui::small_button(lang.get("guild.deposit")))
                requests.emplace_back().value = chat::GuildCommand::Deposit{static_cast<std::uint8_t>(i)};
            ImGui::PopID();
        }
    }
    gui::end_scroll_area();
}

}  // namespace

void draw_guild(engine::ResMut<Social> social_res, engine::OptRes<inventory::LocalInventory> inventory,
                engine::Res<shared::items::ItemDb> items, engine::Res<shared::lang::Lang> lang,
                engine::OptRes<panel_kit::PanelArt> art, SenderQuery<chat::GuildCommand> guild_sender) {
    if (!art || !social_res.read().guild_open) return;
    Social& social = *social_res;
    // The guild's name is the only mark of membership: empty leads to founding, anything else to
    // the rank line and the two columns.
    const bool in_guild = !social.guild.name.empty();
    const std::string title = in_guild ? social.guild.name : std::string(lang->get("guild.title"));
    // Filled by the callbacks while the window is laid out and sent after it is finished, in the
    // order of the clicks.
    Requests requests;
    const bool close = panel_kit::panel_window(*art, title, panel_kit::GUILD, [&] {
        if (!in_guild) {
            founding(social, *lang, requests);
            // Leaves only the lambda; the close check and the sending below still run, so a Create
            // request goes out.
            return;
        }
        gui::label(lang->format("guild.my_rank", {{"rank", rank_text(*lang, social.guild.rank)}}));
        // Each column is grouped so that ImGui treats it as one item; SameLine then puts the whole
        // bank column beside the whole members column.
        ImGui::BeginGroup();
        members(social, *lang, requests);
        ImGui::EndGroup();
        ImGui::SameLine();
        ImGui::BeginGroup();
        bank(social, inventory ? &*inventory : nullptr, *items, *lang, requests);
        ImGui::EndGroup();
    });
    // Closing only lowers the flag. Names half typed stay in social, and requests clicked in this
    // frame are still sent.
    if (close) social.guild_open = false;
    for (chat::GuildCommand& request : requests) panel_io::send(guild_sender, std::move(request));
}

}  // namespace client::social_ui
