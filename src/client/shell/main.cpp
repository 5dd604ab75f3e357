// dunmarsh: the game client.
#include <cstdio>
#include <cstdlib>

#include "client/shell/app.hpp"
#include "window/host.hpp"

int main() {
    // The OpenGL libraries load while the patch and data checks run, before the window opens.
    window::host::preload_gl();
    const int code = client::app::run();
    // Everything worth keeping is written; the process ends without running static destructors
    // under threads the system libraries may still hold (audio, desktop bus).
    std::fflush(nullptr);
    std::_Exit(code);
}
