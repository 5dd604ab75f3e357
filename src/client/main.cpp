// dunmarsh: the game client.
#include <cstdio>

#include "client/app.hpp"

int main() {
    const int code = client::app::run();
    std::fflush(nullptr);
    return code;
}
