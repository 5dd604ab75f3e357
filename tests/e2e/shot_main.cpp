// window_shot: saves the pixels of a window on $DISPLAY as a PNG, for scripts that must take the
// picture when something has happened rather than after a fixed time.
//
//   window_shot TITLE OUT.png
#include <cstdio>

#include "x_shot.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_shot TITLE OUT.png\n");
        return 2;
    }
    auto picture = e2e::capture_window(argv[1]);
    if (!picture) {
        std::fprintf(stderr, "window_shot: %s\n", picture.error().c_str());
        return 1;
    }
    if (auto st = window::image::write_png(argv[2], *picture); !st) {
        std::fprintf(stderr, "window_shot: cannot write %s: %s\n", argv[2], st.error().c_str());
        return 1;
    }
    return 0;
}
