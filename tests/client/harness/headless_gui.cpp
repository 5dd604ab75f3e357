// The headless toolkit context around an app's frames.
#include "headless_gui.hpp"

#include <imgui_internal.h>

#include <span>
#include <string>

#include "engine/imgui/gui.hpp"
#include "engine/ui/ui.hpp"

namespace harness {

// Runs each app update inside one toolkit frame and feeds that frame the simulated mouse and
// keyboard. The gesture methods change pointer_ or down_ and then run a frame, and each of them
// ends up in hold(), which copies both into the toolkit before NewFrame. The pointer and the
// button therefore keep their state from one call to the next: press() acts wherever the last
// move() left the pointer, and the button stays down until release(). window() and paint() then
// read the toolkit's own window list for what the latest frame left there.
HeadlessGui::HeadlessGui(ClientApp& app, ImVec2 display) : app_(app), context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop the toolkit from loading or saving window settings, so no run inherits
    // positions from an earlier one.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // NewFrame needs a built font atlas. Asking for its pixels builds it, and the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // With the identity map, hold() can index KeysDown directly by ImGuiKey.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    // Glyphs are drawn through the GPU: no text here, in the toolkit's widgets nor in the
    // retained tree, which the window glue paints into the toolkit's frame.
    engine::imgui::set_text({});
    if (auto* fonts = app.world().get_resource_mut<engine::ui::UiFonts>()) fonts->fonts = nullptr;
}

HeadlessGui::~HeadlessGui() { ImGui::DestroyContext(context_); }

void HeadlessGui::frame(std::initializer_list<ImGuiKey> keys, std::string_view typed) {
    hold(std::span<const ImGuiKey>(keys.begin(), keys.size()), typed);
}

void HeadlessGui::hold(std::span<const ImGuiKey> keys, std::string_view typed) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pointer_;
    io.MouseDown[0] = down_;
    // Keys are cleared first, so a key held in the last frame counts as released unless it is
    // passed again.
    for (bool& k : io.KeysDown) k = false;
    for (ImGuiKey k : keys) io.KeysDown[k] = true;
    ImGui::NewFrame();
    // The toolkit takes a C string and a view need not end in a null, hence the copy.
    if (!typed.empty()) io.AddInputCharactersUTF8(std::string(typed).c_str());
    app_.update();
    // Render also ends the frame and completes the draw lists that paint() hands out.
    ImGui::Render();
}

void HeadlessGui::frames(int n) {
    for (int i = 0; i < n; ++i) frame();
}

void HeadlessGui::move(ImVec2 at) {
    pointer_ = at;
    frame();
}

void HeadlessGui::press() {
    down_ = true;
    frame();
}

void HeadlessGui::release() {
    down_ = false;
    frame();
}

void HeadlessGui::click(ImVec2 at) {
    move(at);
    press();
    release();
}

void HeadlessGui::window_click(ImVec2 at) {
    // Each raw event is queued ahead of the frame that carries the same change to the toolkit, so
    // both sides see it in one update.
    app_.window_event(engine::CursorMoved{{at.x, at.y}});
    move(at);
    app_.window_event(engine::MouseButtonInput{engine::MouseButton::Left, engine::ButtonState::Pressed});
    press();
    app_.window_event(engine::MouseButtonInput{engine::MouseButton::Left, engine::ButtonState::Released});
    release();
}

// With the default 10 steps, a drag from x 0 to x 100 stops at 10, 20 and so on to 100, and takes
// 13 frames with the move, press and release. With zero steps it releases at the start point.
void HeadlessGui::drag(ImVec2 from, ImVec2 to, int steps) {
    move(from);
    press();
    for (int i = 1; i <= steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    release();
}

void HeadlessGui::key(ImGuiKey key) {
    frame({key});
    // The frame with the key up lets a second call for the same key count as a new press.
    frame();
}

void HeadlessGui::type(std::string_view utf8) { frame({}, utf8); }

void HeadlessGui::press_key(engine::KeyCode key) {
    using engine::KeyCode;
    static constexpr ImGuiKey kEnter[] = {ImGuiKey_Enter}, kEscape[] = {ImGuiKey_Escape}, kTab[] = {ImGuiKey_Tab},
                              kBackspace[] = {ImGuiKey_Backspace};
    // For a key outside these four the span stays empty, so the game gets the key while the
    // toolkit sees none held.
    std::span<const ImGuiKey> held;
    if (key == KeyCode::Enter) held = kEnter;
    if (key == KeyCode::Escape) held = kEscape;
    if (key == KeyCode::Tab) held = kTab;
    if (key == KeyCode::Backspace) held = kBackspace;
    app_.window_event(engine::KeyboardInput{key, engine::ButtonState::Pressed, false});
    hold(held);
    app_.window_event(engine::KeyboardInput{key, engine::ButtonState::Released, false});
    frame();
}

namespace {

// Finds a window by the part of its name after "###", or by the whole name without that mark: "Bag
// 3/20###bag" answers to "bag". A window that is inactive or hidden is passed over, since the
// toolkit keeps its entry after it stops being shown.
const ImGuiWindow* shown(ImGuiContext* context, std::string_view identity) {
    for (const ImGuiWindow* w : context->Windows) {
        const std::string_view name = w->Name;
        const auto mark = name.find("###");
        const std::string_view id = mark == std::string_view::npos ? name : name.substr(mark + 3);
        if (id == identity && w->Active && !w->Hidden) return w;
    }
    return nullptr;
}

}  // namespace

std::optional<GuiRect> HeadlessGui::window(std::string_view identity) const {
    const ImGuiWindow* w = shown(context_, identity);
    if (!w) return std::nullopt;
    return GuiRect{w->Pos, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
}

// The list belongs to the toolkit and is refilled when the window is drawn again, so read it
// before running another frame.
const ImDrawList* HeadlessGui::paint(std::string_view identity) const {
    const ImGuiWindow* w = shown(context_, identity);
    return w ? w->DrawList : nullptr;
}

}  // namespace harness
