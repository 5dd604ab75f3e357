// ui_sheet OUT.png [SCALE [FIRST LAST]]: paints the interface art and writes the images of slots
// FIRST to LAST (default all), in slot order, onto one sheet at SCALE screen pixels per image
// pixel (default 4) over a checkerboard, so that transparency and translucency show. Prints each
// image's slot, name, size and sheet position.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/ui_kit/ui_paint.hpp"
#include "window/image.hpp"

namespace {

using client::ui_paint::ART_COUNT;
using client::ui_paint::ART_NAMES;
using client::ui_paint::Canvas;

constexpr int GAP = 12;
constexpr int SHEET_WIDTH = 1400;

// Source-over mixing with straight alpha in integers: 255 at alpha 128 over 150 gives 202. The
// sheet's own alpha is untouched, and (x, y) must lie inside the sheet because it is not checked.
void blend(window::image::Image& sheet, int x, int y, const client::ui_paint::Rgba& p) {
    auto* dst = &sheet.rgba[static_cast<std::size_t>((x + y * sheet.width) * 4)];
    for (int c = 0; c < 3; ++c) {
        const int src = c == 0 ? p.r : c == 1 ? p.g : p.b;
        dst[c] = static_cast<std::uint8_t>((src * p.a + dst[c] * (255 - p.a)) / 255);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Three arguments after the program name are refused, since FIRST needs LAST.
    if (argc != 2 && argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: ui_sheet OUT.png [SCALE [FIRST LAST]]\n");
        return 2;
    }
    // atoi yields 0 for text that is not a number, which the range check below rejects as a scale.
    const int scale = argc >= 3 ? std::atoi(argv[2]) : 4;
    const int first = argc == 5 ? std::atoi(argv[3]) : 0;
    const int last = argc == 5 ? std::atoi(argv[4]) : static_cast<int>(ART_COUNT) - 1;
    const int count = static_cast<int>(ART_COUNT);
    if (scale < 1 || scale > 16 || first < 0 || last < first || last >= count) {
        std::fprintf(stderr, "ui_sheet: SCALE must be 1 to 16 and 0 <= FIRST <= LAST <= 40\n");
        return 2;
    }
    const auto chosen = [&](std::size_t i) {
        return static_cast<int>(i) >= first && static_cast<int>(i) <= last;
    };
    const auto art = client::ui_paint::paint_art();

    // Shelf packing in slot order.
    struct Place { int x, y; };
    // Indexed by slot, not by packing order. Slots outside the range keep zeros that are not read.
    Place places[ART_COUNT] = {};
    int x = GAP, y = GAP, shelf = 0;
    for (std::size_t i = 0; i < ART_COUNT; ++i) {
        if (!chosen(i)) continue;
        const Canvas& c = art.at(i);
        // At scale 4, images 100 wide land at x = 12, 424 and 836. A fourth at 1248 would pass
        // 1400, so it opens a new shelf below the tallest image of this one.
        if (x + c.width * scale + GAP > SHEET_WIDTH && x > GAP) {
            x = GAP;
            y += shelf + GAP;
            shelf = 0;
        }
        places[i] = {x, y};
        x += c.width * scale + GAP;
        shelf = std::max(shelf, c.height * scale);
    }
    // The height is known only after packing, so placing and painting need separate passes.
    window::image::Image sheet{SHEET_WIDTH, y + shelf + GAP, {}};
    sheet.rgba.resize(static_cast<std::size_t>(sheet.width * sheet.height * 4));
    for (int py = 0; py < sheet.height; ++py)
        for (int px = 0; px < sheet.width; ++px) {
            // Squares are 8 sheet pixels wide whatever the scale.
            const std::uint8_t v = ((px / 8 + py / 8) % 2) ? 150 : 190;
            auto* p = &sheet.rgba[static_cast<std::size_t>((px + py * sheet.width) * 4)];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    // Must run after the checkerboard is filled, because blend() mixes with what is already there.
    // Each art pixel becomes a block of scale by scale.
    for (std::size_t i = 0; i < ART_COUNT; ++i) {
        if (!chosen(i)) continue;
        const Canvas& c = art.at(i);
        for (int cy = 0; cy < c.height; ++cy)
            for (int cx = 0; cx < c.width; ++cx)
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                        blend(sheet, places[i].x + cx * scale + sx, places[i].y + cy * scale + sy,
                              c.at(cx, cy));
        // Sizes are in art pixels, while positions are in sheet pixels.
        std::printf("%2zu %-20s %3d x %-3d at (%d, %d)\n", i, std::string(ART_NAMES[i]).c_str(),
                    c.width, c.height, places[i].x, places[i].y);
    }
    // A failed write exits with 1, distinct from 2 for bad arguments; the listing has been printed
    // by then.
    if (auto written = window::image::write_png(argv[1], sheet); !written) {
        std::fprintf(stderr, "ui_sheet: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
