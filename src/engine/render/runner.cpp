// The window runner and the plugins: opens the shared window host, turns SDL events into
// input, applies window settings, runs frames and draws them, and delivers screenshots.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/render/renderer.hpp"
#include "window/host.hpp"
#include "window/image.hpp"

namespace engine {

namespace {

// Drives the app frame by frame in an SDL window. WindowPlugin::build installs a runner that calls
// Runner::run, which opens the host, creates the renderer and loops until the host stops or the
// app asks to exit. SDL events go through on_event, which translates them and queues them in
// PendingInput. Once per frame sync_window compares the Window component with `applied`, passes
// the differences to SDL and writes the real sizes back. The host and renderer are published to
// the world as raw pointers, so those resources are removed before the objects are destroyed.
KeyCode key_from(SDL_Scancode sc) {
    // The range mappings add an offset to the first key, so they rely on both enums listing these
    // keys consecutively: SDL_SCANCODE_C is A + 2 and becomes KeyA + 2. Inserting or reordering a
    // KeyCode inside one of these runs would silently shift the keys after it.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (sc - SDL_SCANCODE_A));
    // SDL orders the digit row 1 to 9 and then 0, so 0 is outside this range and gets its own case
    // below; the numeric keypad follows the same pattern.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sc - SDL_SCANCODE_F1));
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad1) + (sc - SDL_SCANCODE_KP_1));
    switch (sc) {
        case SDL_SCANCODE_0: return KeyCode::Digit0;
        case SDL_SCANCODE_KP_0: return KeyCode::Numpad0;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_RETURN: return KeyCode::Enter;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_INSERT: return KeyCode::Insert;
        case SDL_SCANCODE_HOME: return KeyCode::Home;
        case SDL_SCANCODE_END: return KeyCode::End;
        case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
        case SDL_SCANCODE_LEFT: return KeyCode::ArrowLeft;
        case SDL_SCANCODE_RIGHT: return KeyCode::ArrowRight;
        case SDL_SCANCODE_UP: return KeyCode::ArrowUp;
        case SDL_SCANCODE_DOWN: return KeyCode::ArrowDown;
        case SDL_SCANCODE_LSHIFT: return KeyCode::ShiftLeft;
        case SDL_SCANCODE_RSHIFT: return KeyCode::ShiftRight;
        case SDL_SCANCODE_LCTRL: return KeyCode::ControlLeft;
        case SDL_SCANCODE_RCTRL: return KeyCode::ControlRight;
        case SDL_SCANCODE_LALT: return KeyCode::AltLeft;
        case SDL_SCANCODE_RALT: return KeyCode::AltRight;
        case SDL_SCANCODE_LGUI: return KeyCode::SuperLeft;
        case SDL_SCANCODE_RGUI: return KeyCode::SuperRight;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equal;
        case SDL_SCANCODE_LEFTBRACKET: return KeyCode::BracketLeft;
        case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::BracketRight;
        case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
        case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
        case SDL_SCANCODE_GRAVE: return KeyCode::Backquote;
        case SDL_SCANCODE_COMMA: return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD: return KeyCode::Period;
        case SDL_SCANCODE_SLASH: return KeyCode::Slash;
        case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
        case SDL_SCANCODE_KP_PLUS: return KeyCode::NumpadAdd;
        case SDL_SCANCODE_KP_MINUS: return KeyCode::NumpadSubtract;
        case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::NumpadMultiply;
        case SDL_SCANCODE_KP_DIVIDE: return KeyCode::NumpadDivide;
        case SDL_SCANCODE_KP_ENTER: return KeyCode::NumpadEnter;
        case SDL_SCANCODE_KP_PERIOD: return KeyCode::NumpadDecimal;
        default: return KeyCode::Unknown;
    }
}

// An empty result means the button has no counterpart here, and on_event then queues nothing for
// it.
std::optional<MouseButton> button_from(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_X1: return MouseButton::Back;
        case SDL_BUTTON_X2: return MouseButton::Forward;
        default: return std::nullopt;
    }
}

// The desktop flag keeps the desktop's resolution, while SDL_WINDOW_FULLSCREEN may switch the
// display mode. Zero is what SDL_SetWindowFullscreen takes to return to a window.
Uint32 fullscreen_flags(WindowMode m) {
    switch (m) {
        case WindowMode::Windowed: return 0;
        case WindowMode::BorderlessFullscreen: return SDL_WINDOW_FULLSCREEN_DESKTOP;
        case WindowMode::Fullscreen: return SDL_WINDOW_FULLSCREEN;
    }
    return 0;
}

// Returns the first match, or a null Entity when no window carries PrimaryWindow, so callers test
// the result before using it. It is looked up again at each use because game code may despawn or
// replace the window between frames.
Entity primary_window(World& world) {
    for (Entity e : world.query<Entity, With<Window>, With<PrimaryWindow>>()) return e;
    return Entity();
}

// Owns the window and the renderer for one run. Members are destroyed in reverse order, so
// `renderer` has to stay declared after `host`: on an early return too, the renderer goes while
// the host that provides its GL context still exists.
struct Runner {
    App& app;
    std::unique_ptr<window::host::Host> host;
    std::unique_ptr<render::Renderer> renderer;
    // Compared with the Window component field by field, so SDL is called for a setting only when
    // game code changed it since the last frame.
    Window applied;  // what the SDL window was last set to
    // Stays 0 until a frame has been synced in windowed mode; sync_window restores a size only
    // when there is one to restore.
    int windowed_w = 0, windowed_h = 0;  // the window's size, in points, when last windowed
    std::vector<std::string> shots_waiting;  // requested captures, oldest first

    // SDL reports positions in window points; the app's logical pixels may differ when the
    // scale factor is overridden.
    Vec2 to_logical(float x, float y) {
        // The factor turns points into physical pixels and then into logical ones. With a system
        // scale of 2 and an override of 1, k is 2, so a cursor at 300 points is at logical 600.
        // Without an override the two scales cancel out, and without a window the position passes
        // through unchanged.
        Entity e = primary_window(app.world());
        const Window* w = e ? app.world().get<Window>(e) : nullptr;
        float k = w ? w->system_scale_factor / w->scale_factor() : 1.0f;
        return {x * k, y * k};
    }

    // Only queues: nothing here changes button or cursor state directly. Events keep their order
    // of arrival, so a press and release within one frame both reach the input code.
    void on_event(const SDL_Event& e) {
        auto& pending = app.world().resource_mut<PendingInput>();
        switch (e.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                KeyCode k = key_from(e.key.keysym.scancode);
                // Keys without a mapping are dropped here; the characters they type still arrive
                // separately through SDL_TEXTINPUT.
                if (k != KeyCode::Unknown)
                    pending.events.push_back(KeyboardInput{k, e.type == SDL_KEYDOWN ? ButtonState::Pressed : ButtonState::Released,
                                                           e.key.repeat != 0});
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (auto b = button_from(e.button.button))
                    pending.events.push_back(
                        MouseButtonInput{*b, e.type == SDL_MOUSEBUTTONDOWN ? ButtonState::Pressed : ButtonState::Released});
                break;
            case SDL_MOUSEMOTION:
                pending.events.push_back(CursorMoved{to_logical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))});
                break;
            case SDL_MOUSEWHEEL: {
                // With the flipped direction SDL reports the wheel values negated, so they are
                // turned back: a flipped preciseY of -1 is queued as +1.
                float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                pending.events.push_back(MouseWheel{ScrollUnit::Line, e.wheel.preciseX * sign, e.wheel.preciseY * sign});
                break;
            }
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                Entity w = primary_window(app.world());
                // SDL gives finger positions as fractions of the window, normally 0 to 1, so they
                // are scaled by the logical size and not passed through to_logical: 0.5 across a
                // window 800 wide becomes 400.
                Vec2 size = w ? app.world().get<Window>(w)->logical_size() : Vec2{};
                TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Started
                                   : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                            : TouchPhase::Moved;
                pending.events.push_back(TouchInput{phase, {e.tfinger.x * size.x, e.tfinger.y * size.y},
                                                    static_cast<std::uint64_t>(e.tfinger.fingerId)});
                break;
            }
            case SDL_TEXTINPUT: pending.text.emplace_back(e.text.text); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_LEAVE) pending.events.push_back(CursorLeft{});
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Keys let go while another window had the focus would stay held.
                    for (KeyCode k : app.world().resource<ButtonInput<KeyCode>>().get_pressed())
                        pending.events.push_back(KeyboardInput{k, ButtonState::Released, false});
                }
                break;
            default: break;
        }
    }

    // Applies what game code changed on the Window and writes back the real sizes.
    void sync_window() {
        World& world = app.world();
        Entity e = primary_window(world);
        if (!e) return;
        SDL_Window* sdl = host->sdl_window();
        const Window& want = *world.get<Window>(e);
        if (want.title != applied.title) SDL_SetWindowTitle(sdl, want.title.c_str());
        if (want.vsync != applied.vsync) SDL_GL_SetSwapInterval(want.vsync ? 1 : 0);
        // A failed switch is logged once and not every frame, because `applied` takes on the
        // wanted mode at the end either way.
        if (want.mode != applied.mode) {
            if (SDL_SetWindowFullscreen(sdl, fullscreen_flags(want.mode)) != 0)
                log::write(log::Level::Warn, "engine::window", log::format("cannot change the window mode: {}", SDL_GetError()));
            // Without a window manager to remember it, the windowed size has to be put back.
            else if (want.mode == WindowMode::Windowed && windowed_w > 0)
                SDL_SetWindowSize(sdl, windowed_w, windowed_h);
        }
        // The sizes written back below also go into `applied`, so a resize by the user is no
        // difference here; only a size set by game code gets this far. In the fullscreen modes a
        // requested size is ignored and replaced by the real one.
        if (want.mode == WindowMode::Windowed && (want.width != applied.width || want.height != applied.height)) {
            // The inverse of to_logical's factor, from logical pixels to window points. With an
            // override of 1 on a system scale of 2, k is 0.5, so a width of 600 asks SDL for 300
            // points. The lower bound keeps a zero system scale from dividing by zero.
            float k = want.scale_factor() / std::max(want.system_scale_factor, 0.01f);
            SDL_SetWindowSize(sdl, static_cast<int>(std::lround(want.width * k)), static_cast<int>(std::lround(want.height * k)));
        }
        int pw = 0, ph = 0, ww = 0, wh = 0;
        SDL_GL_GetDrawableSize(sdl, &pw, &ph);
        SDL_GetWindowSize(sdl, &ww, &wh);
        // Recorded only in windowed mode; otherwise the fullscreen size would replace the one to
        // go back to.
        if (want.mode == WindowMode::Windowed) windowed_w = ww, windowed_h = wh;
        Window now = want;
        now.physical_width = static_cast<std::uint32_t>(std::max(pw, 0));
        now.physical_height = static_cast<std::uint32_t>(std::max(ph, 0));
        // Pixels per point: a drawable 1600 wide in a window 800 points wide gives 2. A window
        // reported with no width falls back to 1, avoiding a division by zero.
        now.system_scale_factor = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
        // logical_size has to be taken after the physical size and system scale are stored in
        // `now`, since it would otherwise describe the previous frame.
        Vec2 logical = now.logical_size();
        now.width = logical.x;
        now.height = logical.y;
        // The component is opened for writing only when one of the measured values differs.
        if (now.physical_width != want.physical_width || now.physical_height != want.physical_height ||
            now.system_scale_factor != want.system_scale_factor || now.width != want.width || now.height != want.height)
            *world.get_mut<Window>(e) = now;
        applied = now;
    }

    // Pairs a finished capture with the path that has waited longest. A failure to write the file
    // does not stop delivery: the event still carries the image, with save_error set in place of
    // saved_to.
    void deliver_screenshot() {
        std::optional<window::image::Image> shot = host->take_screenshot();
        if (!shot || shots_waiting.empty()) return;
        std::string path = shots_waiting.front();
        shots_waiting.erase(shots_waiting.begin());
        ScreenshotCaptured captured;
        // The pixels are copied and not moved, because write_png below still reads them from
        // `shot`.
        captured.image = Image::rgba8(static_cast<std::uint32_t>(shot->width), static_cast<std::uint32_t>(shot->height), shot->rgba);
        // An empty path asks for the image alone, without a file.
        if (!path.empty()) {
            auto written = window::image::write_png(path, *shot);
            if (written) {
                captured.saved_to = path;
            } else {
                captured.save_error = written.error();
                log::write(log::Level::Error, "engine::window", log::format("cannot save the screenshot: {}", written.error()));
            }
        }
        app.world().trigger(std::move(captured));
    }

    // Returns the process exit code: 1 when the window or renderer cannot be opened, the app's own
    // code when it asks to exit, and 0 when the host ends the loop.
    int run() {
        World& world = app.world();
        Entity e = primary_window(world);
        Window settings = e ? *world.get<Window>(e) : Window{};
        window::host::Options options;
        options.title = settings.title;
        // The system scale is not known before the window exists, so only the override can count:
        // 800 wide with an override of 1.5 opens at 1200. The first sync_window then stores the
        // real sizes.
        float k = settings.scale_factor_override.value_or(1.0f);
        options.width = static_cast<int>(std::lround(settings.width * k));
        options.height = static_cast<int>(std::lround(settings.height * k));
        options.resizable = settings.resizable;
        options.vsync = settings.vsync;
        auto opened = window::host::Host::open(options);
        if (!opened) {
            std::fprintf(stderr, "cannot open the window: %s\n", opened.error().c_str());
            return 1;
        }
        host = std::move(*opened);
        // Has to follow Host::open, since creating the renderer needs the window's GL context to
        // be current.
        auto made = render::Renderer::create();
        if (!made) {
            std::fprintf(stderr, "cannot open the window: %s\n", made.error().c_str());
            return 1;
        }
        renderer = std::move(*made);
        applied = settings;
        // Pretends the window is windowed whatever was asked for, so that a fullscreen setting
        // shows up as a change and the first sync_window applies it.
        applied.mode = WindowMode::Windowed;
        world.insert_resource(WindowHost{host.get()});
        world.insert_resource(render::RendererSlot{renderer.get()});
        // Both hooks capture this Runner, so it must stay in place for as long as the host may
        // call them.
        host->set_event_hook([this](const SDL_Event& ev) { on_event(ev); });
        host->set_draw_hook([this](int w, int h) {
            Entity pw = primary_window(app.world());
            float scale = pw ? app.world().get<Window>(pw)->scale_factor() : 1.0f;
            renderer->draw(app.world(), w, h, scale);
        });
        int code = 0;
        while (host->begin_frame()) {
            // A picture from an earlier frame is handed over before this frame's update, so its
            // observers run ahead of the systems.
            deliver_screenshot();
            sync_window();
            app.update();
            auto exit = app.exit_requested();
            // Checked after the update, so captures requested during it are passed to the host
            // before this frame ends.
            if (auto* shots = world.get_resource_mut<ScreenshotRequests>(); shots && !shots->pending.empty()) {
                host->request_screenshot();
                shots_waiting.insert(shots_waiting.end(), shots->pending.begin(), shots->pending.end());
                shots->pending.clear();
            }
            // Still called when an exit was requested, so the last frame is completed before the
            // loop stops.
            host->end_frame();
            if (exit) {
                code = exit->code;
                break;
            }
        }
        // The resources go first because they hold raw pointers. The renderer goes before the
        // host, while its GL context still exists.
        world.remove_resource<WindowHost>();
        world.remove_resource<render::RendererSlot>();
        renderer.reset();
        host.reset();
        return code;
    }
};

}  // namespace

void WindowPlugin::build(App& app) const {
    Window w;
    w.title = window.title;
    w.width = window.width;
    w.height = window.height;
    w.scale_factor_override = window.scale_factor_override;
    w.vsync = window.vsync;
    w.resizable = window.resizable;
    w.mode = window.mode;
    // Until the window opens, the asked-for size stands in for the real one.
    float k = w.scale_factor_override.value_or(1.0f);
    // Uses the same calculation as the opening size in run(), so code that reads the Window before
    // the first frame sees matching numbers.
    w.physical_width = static_cast<std::uint32_t>(std::lround(w.width * k));
    w.physical_height = static_cast<std::uint32_t>(std::lround(w.height * k));
    app.world().spawn(std::move(w), PrimaryWindow{});
    app.init_resource<ScreenshotRequests>();
    // The runner is only stored here; the window opens when the app calls it.
    app.set_runner([](App& a) { return Runner{a, nullptr, nullptr, {}, 0, 0, {}}.run(); });
}

// Needs no GL context: these are plain resources, and the renderer itself is created later in
// Runner::run.
void RenderPlugin::build(App& app) const {
    app.init_resource<RenderStats>().init_resource<ClearColor>().init_resource<UiDrawList>();
}

void DefaultPlugins::build(App& app) const {
    app.add_plugins(TransformPlugin{}, InputPlugin{}, AssetPlugin{asset_root, default_sampler}, GizmoPlugin{},
                    WindowPlugin{window}, RenderPlugin{});
}

// Returns null before the window runner has created its renderer, after it has shut down, and when
// the image has no texture. The GL name is carried in the pointer's value, so the result must not
// be dereferenced.
void* gui_texture_id(World& world, Handle<Image> image) {
    auto* slot = world.get_resource<render::RendererSlot>();
    if (!slot || !slot->renderer) return nullptr;
    std::uintptr_t id = slot->renderer->texture_of(world, image);
    return id ? reinterpret_cast<void*>(id) : nullptr;
}

}  // namespace engine
