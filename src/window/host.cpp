#include "window/host.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "window/input_queue.hpp"

namespace window::host {
namespace {

// The GUI's pointer, kept from the events it was given rather than sampled from the system.
struct GuiPointer {
    ImVec2 position{-FLT_MAX, -FLT_MAX};
    bool down[3] = {false, false, false};
};

}  // namespace

struct Host::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool sdl_up = false;
    bool imgui_sdl = false;
    bool imgui_gl = false;
    ImU32 clear = 0;
    Uint64 start = 0;
    bool close = false;
    bool in_frame = false;
    double next_repaint = -1;  // seconds since start; < 0: as soon as possible
    int settle_frames = 0;     // frames still to paint promptly after input
    bool shot_requested = false;
    // The last frame is drawn and handed to the rasteriser but not shown yet: it is swapped in
    // just before the next frame draws (or before the host sleeps), so a software rasteriser
    // fills its pixels while the next frame's update runs on this thread.
    bool swap_pending = false;
    void present() {
        if (!swap_pending) return;
        swap_pending = false;
        SDL_GL_SwapWindow(window);
    }
    std::optional<image::Image> shot_pending;  // captured, handed over next frame
    std::optional<image::Image> shot_ready;
    text::Fonts fonts;
    std::function<void(const SDL_Event&)> on_event;
    std::function<void(int, int)> draw_scene;
    // Events wait here and reach the GUI and the hook a frame's worth at a time.
    input::EventQueue queue;
    GuiPointer pointer;

    double now() const {
        return static_cast<double>(SDL_GetPerformanceCounter() - start) / static_cast<double>(SDL_GetPerformanceFrequency());
    }

    ~Impl() {
        if (gl) fonts.release_gpu();
        if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
        if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
        if (gl) SDL_GL_DeleteContext(gl);
        if (window) SDL_DestroyWindow(window);
        if (sdl_up) SDL_Quit();
    }
};

namespace {

// Whether SDL_VIDEODRIVER (a comma-separated list) names the driver.
bool video_driver_asked_for(std::string_view driver) {
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::string_view list = hint ? hint : "";
    while (!list.empty()) {
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::string_view name = list.substr(0, comma);
        if (name.size() == driver.size() && SDL_strncasecmp(name.data(), driver.data(), name.size()) == 0) return true;
        list.remove_prefix(std::min(comma + 1, list.size()));
    }
    return false;
}

// The immediate-mode pass, with painted art showing its own pixel values. The engine keeps its
// pictures in sRGB textures, which GL decodes to linear light when they are sampled; this pass
// blends and writes colours as they are given, without encoding, so a decoded picture would come
// out as its linear values (far darker). While the pass runs, its textures are read as the bytes
// they hold, like its colours; the others (font atlases) are not sRGB and read the same either way.
void render_gui(ImDrawData* data) {
    static const bool can_skip_decode = epoxy_has_gl_extension("GL_EXT_texture_sRGB_decode");
    std::vector<GLuint> textures;
    if (can_skip_decode && data)
        for (int l = 0; l < data->CmdListsCount; ++l)
            for (const ImDrawCmd& cmd : data->CmdLists[l]->CmdBuffer) {
                const auto t = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID()));
                if (t && !cmd.UserCallback && std::find(textures.begin(), textures.end(), t) == textures.end() &&
                    glIsTexture(t))
                    textures.push_back(t);
            }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    auto decode = [&](GLint mode) {
        for (GLuint t : textures) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, mode);
        }
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    };
    decode(GL_SKIP_DECODE_EXT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    decode(GL_DECODE_EXT);  // the world and the retained UI sample them decoded
}

int gui_button(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

// Hands one event to ImGui. Keys, buttons, the pointer, the wheel and text are applied here,
// in the order the queue gives them; the rest goes to the SDL back end.
void feed_gui(GuiPointer& pointer, const SDL_Event& e) {
    ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEMOTION: pointer.position = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)); return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (const int b = gui_button(e.button.button); b >= 0) pointer.down[b] = e.type == SDL_MOUSEBUTTONDOWN;
            return;
        case SDL_MOUSEWHEEL: {
            const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            io.MouseWheel += e.wheel.preciseY * sign;
            io.MouseWheelH += e.wheel.preciseX * sign;
            return;
        }
        case SDL_TEXTINPUT: io.AddInputCharactersUTF8(e.text.text); return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Scancode k = e.key.keysym.scancode;
            if (k < 0 || k >= IM_ARRAYSIZE(io.KeysDown)) return;
            io.KeysDown[k] = e.type == SDL_KEYDOWN;
            auto held = [&](SDL_Scancode a, SDL_Scancode b) { return io.KeysDown[a] || io.KeysDown[b]; };
            io.KeyShift = held(SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
            io.KeyCtrl = held(SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
            io.KeyAlt = held(SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
            io.KeySuper = held(SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI);
            return;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) pointer.position = ImVec2(-FLT_MAX, -FLT_MAX);
            if (e.window.event == SDL_WINDOWEVENT_ENTER) {
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                pointer.position = ImVec2(static_cast<float>(x), static_cast<float>(y));
            }
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                for (bool& k : io.KeysDown) k = false;
                io.KeyShift = io.KeyCtrl = io.KeyAlt = io.KeySuper = false;
            }
            break;
        default: break;
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
}

}  // namespace

void preload_gl() {
    std::thread([] {
        // Loaded as SDL, libglvnd and Mesa load them (bound now, names kept local), so that their
        // own later loads find them done and change nothing else; the handles are kept.
        constexpr int kMode = RTLD_NOW | RTLD_LOCAL;
        (void)dlopen("libGL.so.1", kMode);
        void* mesa = dlopen("libGLX_mesa.so.0", kMode);
        // Mesa's drivers are one library under several names in "dri" beside libGLX_mesa, which
        // brings the shader compiler with it; a driver folder set by the user is left alone.
        char origin[4096] = {};
        if (!mesa || std::getenv("LIBGL_DRIVERS_PATH") || dlinfo(mesa, RTLD_DI_ORIGIN, origin) != 0) return;
        (void)dlopen((std::string(origin) + "/dri/swrast_dri.so").c_str(), kMode);
    }).detach();
}

Host::Host(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Host::~Host() = default;

WindowSize fit_window(int want_w, int want_h, int room_w, int room_h) {
    if (want_w <= 0 || want_h <= 0 || room_w <= 0 || room_h <= 0) return {want_w, want_h};
    if (want_w <= room_w && want_h <= room_h) return {want_w, want_h};
    const double k = std::min(static_cast<double>(room_w) / want_w, static_cast<double>(room_h) / want_h);
    // Rounded down, so the window never passes an edge by a pixel.
    return {std::max(1, static_cast<int>(want_w * k)), std::max(1, static_cast<int>(want_h * k))};
}

base::Result<std::unique_ptr<Host>> Host::open(const Options& options) {
    auto im = std::make_unique<Impl>();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0)
        return base::error(std::string("SDL cannot start: ") + SDL_GetError());
    im->sdl_up = true;
    // With no display SDL falls back to drivers that show nothing; a window nobody can see
    // would wait forever, so they serve only when asked for by name.
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string_view driver = current ? current : "";
    if ((driver == "offscreen" || driver == "dummy") && !video_driver_asked_for(driver))
        return base::error("no display to show the window on (SDL found only its " +
                           std::string(driver) + " video driver)");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? static_cast<Uint32>(SDL_WINDOW_RESIZABLE) : 0u);
    // A window that encodes sRGB itself lets the scene draw straight into it; without one the
    // renderer draws into an image of its own and copies that in.
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 1);
    // On a screen smaller than the asked size the window opens smaller, of the same shape, so
    // none of it lies past the screen's edges.
    SDL_Rect room{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &room) != 0) room = {0, 0, 0, 0};
    const WindowSize size = fit_window(options.width, options.height, room.w, room.h);
    im->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                  size.height, flags);
    if (!im->window) {
        SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
        im->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                                      size.height, flags);
    }
    if (!im->window) return base::error(std::string("the window cannot be made: ") + SDL_GetError());
    im->gl = SDL_GL_CreateContext(im->window);
    if (!im->gl) return base::error(std::string("OpenGL 3.3 is not available: ") + SDL_GetError());
    SDL_GL_MakeCurrent(im->window, im->gl);
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    if (epoxy_gl_version() < 33) return base::error("OpenGL 3.3 is not available");

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing is saved between runs
    io.LogFilename = nullptr;
    im->imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(im->window, im->gl);
    im->imgui_gl = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!im->imgui_sdl || !im->imgui_gl) return base::error("the GUI cannot start on this OpenGL");
    im->clear = options.clear_colour;
    im->start = SDL_GetPerformanceCounter();
    return std::unique_ptr<Host>(new Host(std::move(im)));
}

bool Host::begin_frame() {
    auto& im = *impl_;
    if (im.close) return false;
    if (im.shot_pending) im.shot_ready = std::exchange(im.shot_pending, std::nullopt);
    bool input = false;
    auto handle = [&](const SDL_Event& e) {
        feed_gui(im.pointer, e);
        if (im.on_event) im.on_event(e);
        if (e.type == SDL_QUIT) im.close = true;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
            e.window.windowID == SDL_GetWindowID(im.window))
            im.close = true;
        if (e.type != SDL_WINDOWEVENT || e.window.event != SDL_WINDOWEVENT_MOVED) input = true;
    };
    SDL_Event e;
    if (im.settle_frames > 0 || im.next_repaint < 0 || !im.queue.empty()) {
        --im.settle_frames;
    } else {
        // Sleep until the repaint is due or an event arrives, the last frame on show.
        im.present();
        for (;;) {
            double wait = im.next_repaint - im.now();
            if (wait <= 0) break;
            int ms = std::max(1, static_cast<int>(std::ceil(wait * 1000.0)));
            if (SDL_WaitEventTimeout(&e, ms)) {
                im.queue.push(e);
                break;
            }
        }
    }
    while (SDL_PollEvent(&e)) im.queue.push(e);
    for (const SDL_Event& next : im.queue.next_frame()) handle(next);
    // The GUI settles hover and click states over the frames after an input.
    if (input) im.settle_frames = 2;
    if (im.close) return false;
    im.next_repaint = -1;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The back end samples the system's pointer; the GUI follows the events it was given.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = im.pointer.position;
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = im.pointer.down[b];
    im.fonts.new_frame(ImGui::GetIO().DisplayFramebufferScale.x);
    ImGui::NewFrame();
    im.in_frame = true;
    return true;
}

void Host::end_frame() {
    auto& im = *impl_;
    if (!im.in_frame) return;
    im.in_frame = false;
    ImGui::Render();
    im.present();
    im.fonts.upload();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(im.window, &w, &h);
    glViewport(0, 0, w, h);
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(im.clear);
    glClearColor(c.x, c.y, c.z, c.w);
    glClear(GL_COLOR_BUFFER_BIT);
    if (im.draw_scene) im.draw_scene(w, h);
    render_gui(ImGui::GetDrawData());
    if (im.shot_requested && w > 0 && h > 0) {
        im.shot_requested = false;
        image::Image shot;
        shot.width = w;
        shot.height = h;
        shot.rgba.resize(static_cast<std::size_t>(w) * h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
        // GL rows run bottom to top; the window is opaque.
        const std::size_t row = static_cast<std::size_t>(w) * 4;
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(shot.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                             shot.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                             shot.rgba.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * row));
        for (std::size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
        im.shot_pending = std::move(shot);
    }
    glFlush();
    im.swap_pending = true;
}

void Host::request_close() { impl_->close = true; }

void Host::repaint_after(double seconds) {
    auto& im = *impl_;
    double at = im.now() + std::max(0.0, seconds);
    im.next_repaint = im.next_repaint < 0 ? at : std::min(im.next_repaint, at);
}

void Host::request_screenshot() { impl_->shot_requested = true; }

std::optional<image::Image> Host::take_screenshot() { return std::exchange(impl_->shot_ready, std::nullopt); }

double Host::time() const { return impl_->now(); }

ImVec2 Host::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl_->window, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

text::Fonts& Host::fonts() { return impl_->fonts; }

void Host::set_event_hook(std::function<void(const SDL_Event&)> on_event) { impl_->on_event = std::move(on_event); }

void Host::set_draw_hook(std::function<void(int, int)> draw_scene) { impl_->draw_scene = std::move(draw_scene); }

SDL_Window* Host::sdl_window() const { return impl_->window; }

}  // namespace window::host
