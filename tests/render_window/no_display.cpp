// A window app with nothing in it, started by the tests without a display.
#include "engine/render/render.hpp"

int main() {
    engine::App app;
    app.add_plugins(engine::DefaultPlugins{});
    return app.run();
}
