// window_shot: saves the pixels of a window on $DISPLAY as a PNG, for scripts that must take the
// picture when something has happened rather than after a fixed time. With SECONDS it takes the
// picture again until the window shows the world (white text on the status line, which the
// loading curtain covers until the player has arrived), for at most that long; the last picture
// is saved either way, and the exit status says whether the world showed.
//
//   window_shot TITLE OUT.png [SECONDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "x_shot.hpp"

int main(int argc, char** argv) {
    char* end = nullptr;
    const double wait_s = argc == 4 ? std::strtod(argv[3], &end) : 0;
    if ((argc != 3 && argc != 4) || (argc == 4 && (*end != '\0' || end == argv[3] || wait_s < 0))) {
        std::fprintf(stderr, "usage: window_shot TITLE OUT.png [SECONDS]\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::duration<double>(wait_s);
    auto picture = e2e::capture_window(argv[1]);
    // The status line's text is a few hundred pixels; stray light pixels of the world are not.
    auto world_shows = [&] { return picture && e2e::status_text(*picture).pixels > 150; };
    while (argc == 4 && !world_shows() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (auto again = e2e::capture_window(argv[1])) picture = std::move(again);
    }
    if (!picture) {
        std::fprintf(stderr, "window_shot: %s\n", picture.error().c_str());
        return 1;
    }
    if (auto st = window::image::write_png(argv[2], *picture); !st) {
        std::fprintf(stderr, "window_shot: cannot write %s: %s\n", argv[2], st.error().c_str());
        return 1;
    }
    if (argc == 4 && !world_shows()) {
        std::fprintf(stderr, "window_shot: the world did not show in %s s\n", argv[3]);
        return 1;
    }
    return 0;
}
