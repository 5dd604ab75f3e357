/*
 * Feeds made-up input into SDL's event queue and plays a script as a small state machine run once
 * per Update. A step goes through three states: waiting for can_act, acted and settling, then
 * polled until ready. The progress sits behind a shared pointer held by the system, so it outlives
 * the call that adds it.
 */
#include "window_script.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/scene/window.hpp"

namespace window_script {

void push_key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

void push_key(SDL_Scancode code) {
    push_key(code, true);
    push_key(code, false);
}

void push_text(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        // Takes up to 31 bytes, leaving the zeroed last byte as the terminator, then backs off
        // while the cut would fall on a UTF-8 continuation byte. With three-byte Thai letters, 31
        // falls inside the eleventh letter, so the event ends at 30.
        std::size_t end = std::min(text.size(), at + sizeof(SDL_TextInputEvent::text) - 1);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::memcpy(e.text.text, text.data() + at, end - at);
        SDL_PushEvent(&e);
        at = end;
    }
}

void push_click(SDL_Window* window, ImVec2 at) {
    SDL_WarpMouseInWindow(window, static_cast<int>(at.x), static_cast<int>(at.y));
    // The motion is queued explicitly, ahead of the press, so the pointer's new position is in the
    // queue before the button goes down.
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = static_cast<int>(at.x);
    m.motion.y = static_cast<int>(at.y);
    SDL_PushEvent(&m);
    for (bool down : {true, false}) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = static_cast<int>(at.x);
        b.button.y = static_cast<int>(at.y);
        SDL_PushEvent(&b);
    }
}

namespace {

// A step that has not come about in this long will not: the script ends and names it, where the
// test's own time limit would end the program with nothing said.
constexpr double kStepLimitS = 120;

}  // namespace

void add_script(engine::App& app, std::vector<Step> steps, int max_frames) {
    using Clock = std::chrono::steady_clock;
    struct Progress {
        std::vector<Step> steps;
        std::size_t step = 0;
        bool acted = false;
        int frames = 0, total = 0;
        // Members initialise in declaration order, so began must stay ahead of step_began, which
        // copies it.
        Clock::time_point began = Clock::now(), step_began = began;
    };
    auto p = std::make_shared<Progress>(Progress{std::move(steps)});
    app.add_systems(engine::Schedule::Update, engine::systems([p, max_frames](engine::World& w) {
                        const double secs = std::chrono::duration<double>(Clock::now() - p->began).count();
                        // Measured in real time from the end of the previous step, so waiting for
                        // can_act counts toward the limit too.
                        const bool late = std::chrono::duration<double>(Clock::now() - p->step_began).count() > kStepLimitS;
                        if (++p->total > max_frames || late || p->step >= p->steps.size()) {
                            // Finished steps win over the frame limit: if both hold in the same
                            // frame the code is 0. Stuck at step 2, it is 12. A nonzero code also
                            // means the index is in range for the message below.
                            const int code = p->step >= p->steps.size() ? 0 : 10 + static_cast<int>(p->step);
                            if (code)
                                std::fprintf(stderr, "stuck at step %zu after %d frames, %.1f s: %s\n", p->step, p->total, secs,
                                             p->steps[p->step].what.c_str());
                            w.write_message(engine::AppExit{code});
                            return;
                        }
                        Step& s = p->steps[p->step];
                        if (!p->acted) {
                            if (s.can_act && !s.can_act(w)) return;
                            s.act(w);
                            p->acted = true;
                            p->frames = 0;
                            // Leaves ready for a later frame, even with a settle of 0.
                            return;
                        }
                        // The count comes first, so ready is not called during the settle: with
                        // 10, its first call is in the tenth update after the act.
                        if (++p->frames >= s.settle && s.ready(w)) {
                            std::fprintf(stderr, "done at frame %d, %.1f s: %s\n", p->total, secs, s.what.c_str());
                            ++p->step;
                            p->acted = false;
                            p->step_began = Clock::now();
                        }
                    }));
}

}  // namespace window_script
