// The party box in the upper left corner, the party and guild invitations, and the friends
// window. Each sends what its buttons ask after it was laid out; none plays a sound.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "client/panels/social_systems.hpp"
#include "client/ui_kit/screen.hpp"
#include "engine/imgui/gui.hpp"
#include "engine/imgui/painting.hpp"
#include "engine/imgui/widgets.hpp"
#include "shared/text.hpp"

namespace client::social_ui {

namespace gui = engine::imgui;
namespace chat = shared::chat;

namespace {

constexpr float kBarWidth = 160, kBarHeight = 6;

// The health bar of a party member: dark, filled red as far as the member's health goes.
void health_bar(float hp, float max_hp) {
    // Taken before Dummy, which reserves the bar's room and moves the cursor on. Painting through
    // the draw list takes up no room by itself.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({kBarWidth, kBarHeight});
    // The share is already held to 0..1, so the red never runs past the dark bar: 30 of 120 gives
    // 0.25 and fills 40 of the 160 wide bar.
    const float share = health_share(hp, max_hp);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(at, {at.x + kBarWidth, at.y + kBarHeight}, IM_COL32(0, 0, 0, 180), 1);
    if (share > 0) list->AddRectFilled(at, {at.x + kBarWidth * share, at.y + kBarHeight}, IM_COL32(190, 40, 40, 255), 1);
}

// The leader's star, painted: the interface font has no star among its glyphs.
void leader_star(float height) {
    // A star is not convex, so it cannot be one AddConvexPolyFilled call. It is built from the
    // pentagon of its five inner corners and a triangle on each side.
    constexpr float kPi = 3.14159265f;
    // The floor of 1 keeps the reserved cell and both radii above zero even for a text height of
    // 0.
    const float size = std::max(height, 1.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({size, size});
    // The upper tip reaches 0.42 of the size above the centre, but the lower two only about 0.34
    // below it. Moving the centre down by 0.04 leaves about 0.12 free at both ends.
    const ImVec2 c{at.x + size / 2, at.y + size / 2 + size * 0.04f};
    const float outer = size * 0.42f, inner = outer * 0.45f;
    ImVec2 tips[5], dents[5];
    for (int i = 0; i < 5; ++i) {
        // Starts at -90 degrees, which is up because screen y grows downwards, and goes on in
        // steps of 72. Each dent lies 36 degrees after its tip: tip 0 at -90, dent 0 at -54.
        const float a = -kPi / 2 + static_cast<float>(i) * 2 * kPi / 5;
        tips[i] = {c.x + outer * std::cos(a), c.y + outer * std::sin(a)};
        dents[i] = {c.x + inner * std::cos(a + kPi / 5), c.y + inner * std::sin(a + kPi / 5)};
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 gold = IM_COL32(240, 200, 110, 255);
    list->AddConvexPolyFilled(dents, 5, gold);
    // Tip i stands between dent i and the one before it; (i + 4) % 5 is i - 1 wrapped round, so
    // tip 0 uses dents 0 and 4.
    for (int i = 0; i < 5; ++i) list->AddTriangleFilled(tips[i], dents[i], dents[(i + 4) % 5], gold);
}

// What one click in the friends window asks; the last click of a frame wins.
struct FriendAction {
    enum class Kind : std::uint8_t { Whisper, Invite, Remove, Add };
    Kind kind;
    // A copy of its own, so the action outlasts the row or input field it came from.
    std::string name;
};

// Called by draw_friends once its window is laid out. Whisper sends nothing: it opens the chat box
// with the command ready, replacing whatever was typed there. The other three each send one
// request.
void run(const FriendAction& action, Senders senders, Chat& chat_box) {
    switch (action.kind) {
        case FriendAction::Kind::Whisper:
            chat_box.input = whisper_prefix(action.name);
            chat_box.open = true;
            // The count runs down to 1, where the field asks for the keyboard. draw_chat comes
            // before draw_friends in the GUI chain, so the chat box takes this up in the next
            // frame.
            chat_box.focus_in = 2;
            break;
        case FriendAction::Kind::Invite: senders.send(chat::PartyCommand{chat::PartyCommand::Invite{action.name}}); break;
        case FriendAction::Kind::Remove: senders.send(chat::FriendCommand{chat::FriendCommand::Remove{action.name}}); break;
        case FriendAction::Kind::Add: senders.send(chat::FriendCommand{chat::FriendCommand::Add{action.name}}); break;
    }
}

// Accept and Decline on one row; none when neither was clicked, Decline when both were.
enum class Answer : std::uint8_t { None, Accept, Decline };
// Both buttons are drawn on each call, whatever the first returned; the later assignment is what
// lets Decline win.
Answer answer_row(const shared::lang::Lang& lang) {
    Answer answer = Answer::None;
    if (gui::button(lang.get("trade.accept"))) answer = Answer::Accept;
    ImGui::SameLine();
    if (gui::button(lang.get("trade.decline"))) answer = Answer::Decline;
    return answer;
}

}  // namespace

// The negated test also turns away a NaN maximum, which max_hp <= 0 would let through. Otherwise
// 150 of 100 gives 1 and -5 of 100 gives 0.
float health_share(float hp, float max_hp) {
    if (!(max_hp > 0)) return 0;
    const float share = hp / max_hp;
    return share > 0 ? std::min(share, 1.0f) : 0.0f;  // NaN fails the test too: empty
}

std::vector<chat::PartyMember> party_as_shown(const Social& social, NamedCharacters& characters) {
    // Works on a copy, so the server's last state stays whole in social and is there again once a
    // member goes out of sight.
    std::vector<chat::PartyMember> members = social.party;
    for (auto [name, level, health] : characters)
        for (chat::PartyMember& m : members) {
            // Members and characters are matched by name alone. If the state says 80 of 100 and
            // the character in sight has 35 of 100, the box shows 35.
            if (m.name != name.name) continue;
            if (level) m.level = level->level;
            // Health and maximum are taken together, so the bar never divides a current value by
            // an outdated maximum. A character without the component keeps the state's pair.
            if (health) {
                m.hp = health->hp;
                m.max_hp = health->max;
            }
        }
    return members;
}

void status_dot(bool online) {
    constexpr float kCell = 10, kRadius = 4;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // As tall as the row's text, so the dot sits level with the name beside it.
    const float row = std::max(kCell, gui::measure_text("Ag").y);
    ImGui::Dummy({kCell, row});
    // Asks about the Dummy just placed, so it must follow it directly. A row scrolled out of view
    // still takes its room and only the painting is skipped.
    if (!ImGui::IsItemVisible()) return;
    ImGui::GetWindowDrawList()->AddCircleFilled({at.x + kCell / 2, at.y + row / 2}, kRadius,
                                                online ? IM_COL32(110, 210, 90, 255) : IM_COL32(120, 120, 120, 255));
}

void draw_party(engine::Res<Social> social, engine::Res<shared::lang::Lang> lang, NamedCharacters characters,
                SenderQuery<chat::PartyCommand> party_sender) {
    if (social->party.empty()) return;
    const std::vector<chat::PartyMember> members = party_as_shown(*social, characters);
    ImGui::SetNextWindowPos({12, 112}, ImGuiCond_Always);
    // ImGui reads padding and border when the window begins, so both are popped straight after.
    // The box makes its own margin with kMargin instead.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    // Part of the HUD: under every window, taking the pointer only on its Leave button.
    const bool shown = screen::begin_hud_window("###party", ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                                                ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PopStyleVar(2);
    bool leave = false;
    if (shown) {
        constexpr float kMargin = 4, kText = 14;
        // The background must lie under the text, yet its size is known only after the text is
        // laid out. The slot is taken here and painted at the end.
        gui::BackgroundSlot slot;
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos({origin.x + kMargin, origin.y + kMargin});
        ImGui::BeginGroup();
        gui::label(lang->get("party.title"), IM_COL32(255, 255, 255, 255), kText);
        for (const chat::PartyMember& m : members) {
            if (m.leader) {
                leader_star(gui::measure_text(m.name, kText).y);
                ImGui::SameLine(0, 4);
            }
            gui::label(m.name + "  Lv " + std::to_string(m.level), 0, kText);
            health_bar(m.hp, m.max_hp);
        }
        leave = gui::small_button(lang->get("party.leave"));
        screen::mark_actionable();
        ImGui::EndGroup();
        // The group is the last item here, so this is the corner of all the contents. It has to be
        // read before another item is placed.
        const ImVec2 max = ImGui::GetItemRectMax();
        ImGui::SetCursorScreenPos({origin.x, max.y});
        // Adds the right and lower margin to what the window measures for its automatic size. With
        // the origin at 0, 0 and contents ending at 180, 90, this is 184 by 4 and the background
        // ends at 184, 94.
        ImGui::Dummy({max.x + kMargin - origin.x, kMargin});
        slot.paint()->AddRectFilled(origin, {max.x + kMargin, max.y + kMargin}, IM_COL32(0, 0, 0, 130), 6);
        slot.close();
    }
    // Stands outside the check on shown, so each begin_hud_window gets its end even when the
    // contents were skipped.
    screen::end_hud_window();
    if (leave) panel_io::send(party_sender, chat::PartyCommand{chat::PartyCommand::Leave{}});
}

// The two invitations are handled one after the other and independently, so both windows can be up
// in the same frame. Each is drawn for as long as its optional holds a value.
void draw_invites(engine::ResMut<Social> social_res, engine::Res<shared::lang::Lang> lang,
                  engine::OptRes<panel_kit::PanelArt> art, SenderQuery<chat::PartyCommand> party_sender,
                  SenderQuery<chat::GuildCommand> guild_sender) {
    if (!art) return;
    if (social_res.read().party_invite) {
        const std::string from = *social_res.read().party_invite;
        Answer answer = Answer::None;
        (void)panel_kit::panel_window(*art, lang->get("party.title"), panel_kit::PARTY_INVITE, [&] {
            gui::label(lang->format("party.invite", {{"name", from}}));
            answer = answer_row(*lang);
        });
        // None leaves the invitation in place and the window comes back in the next frame. The
        // window's own result is discarded above, so here only Accept or Decline ends it.
        if (answer != Answer::None) {
            panel_io::send(party_sender, answer == Answer::Accept ? chat::PartyCommand{chat::PartyCommand::Accept{}}
                                                                  : chat::PartyCommand{chat::PartyCommand::Decline{}});
            // Cleared together with sending, so the same invitation cannot be answered again in
            // the next frame.
            social_res->party_invite.reset();
        }
    }
    if (social_res.read().guild_invite) {
        const std::pair<std::string, std::string> invite = *social_res.read().guild_invite;
        Answer answer = Answer::None;
        (void)panel_kit::panel_window(*art, lang->get("guild.title"), panel_kit::GUILD_INVITE, [&] {
            gui::label(lang->format("guild.invite", {{"name", invite.first}, {"guild", invite.second}}));
            answer = answer_row(*lang);
        });
        if (answer != Answer::None) {
            panel_io::send(guild_sender, answer == Answer::Accept ? chat::GuildCommand{chat::GuildCommand::Accept{}}
                                                                  : chat::GuildCommand{chat::GuildCommand::Decline{}});
            social_res->guild_invite.reset();
        }
    }
}

void draw_friends(engine::ResMut<Social> social_res, engine::ResMut<Chat> chat_res,
                  engine::Res<shared::lang::Lang> lang, engine::OptRes<panel_kit::PanelArt> art,
                  DM_SOCIAL_SENDER_PARAMS) {
    if (!art || !social_res.read().friends_open) return;
    Social& social = *social_res;
    // Rows only note the click and the work waits until the window is done. That way Whisper
    // changes the chat box, and requests go out, outside the layout.
    std::optional<FriendAction> action;
    using Kind = FriendAction::Kind;
    const bool close = panel_kit::panel_window(*art, lang->get("friend.title"), panel_kit::FRIENDS, [&] {
        if (social.friends.empty()) gui::label(lang->get("friend.empty"));
        for (std::size_t i = 0; i < social.friends.size(); ++i) {
            const chat::Friend& f = social.friends[i];
            ImGui::PushID(static_cast<int>(i));
            status_dot(f.online);
            ImGui::SameLine();
            gui::label(f.name);
            // Whisper and Invite need the friend online; Remove is offered in either case.
            if (f.online) {
                ImGui::SameLine();
                if (gui::small_button(lang->get("friend.whisper"))) action = FriendAction{Kind::Whisper, f.name};
                ImGui::SameLine();
                if (gui::small_button(lang->get("friend.invite"))) action = FriendAction{Kind::Invite, f.name};
            }
            ImGui::SameLine();
            if (gui::small_button(lang->get("friend.remove"))) action = FriendAction{Kind::Remove, f.name};
            ImGui::PopID();
        }
        gui::separator();
        gui::TextFieldOptions field;
        field.width = 140;
        field.hint = lang->get("friend.name_hint");
        gui::text_field("friend_name", social.friend_name_input, field);
        ImGui::SameLine();
        if (gui::button(lang->get("friend.add"))) {
            // A view into the input field: the action must copy the name before the field is
            // cleared. A name of blanks only is ignored and stays in the field.
            const std::string_view name = shared::trim(social.friend_name_input);
            if (!name.empty()) {
                action = FriendAction{Kind::Add, std::string(name)};
                social.friend_name_input.clear();
            }
        }
    });
    if (close) social.friends_open = false;
    // Runs after the close check, so a click still counts if the window closes in the same frame.
    if (action) run(*action, DM_SOCIAL_SENDERS, *chat_res);
}

}  // namespace client::social_ui
