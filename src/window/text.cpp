/*
 * Turns UTF-8 text into laid-out glyphs and those into textured quads for ImGui. A layout request
 * is answered from a cache keyed by text and style; on a miss the text is decoded, shaped with
 * HarfBuzz, split at ICU's break points and stored in logical pixels. Drawing rasterises missing
 * glyphs with FreeType at device size into shared atlas pages. new_frame() sets the scale and ages
 * the cache, so it comes before a frame's drawing; upload() sends newly rasterised rows, after the
 * quads are built and before the GPU draws them.
 */
#include "window/text.hpp"

#include "window/utf8.hpp"

#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace window::text {
namespace {

constexpr int kPage = 1024;  // atlas page edge in pixels
// new_frame() looks only on every 60th frame, so a layout goes 121 to 180 frames after its last
// use: one last used at frame 60 is kept at 180 and goes at 240.
constexpr std::uint64_t kKeepFrames = 120;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// HarfBuzz and FreeType read the font in place through `data`, so those bytes must outlive the
// Fonts object. The handles are plain pointers that ~Impl frees; a copied Font would share them.
struct Font {
    std::string name;
    std::span<const std::byte> data;
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* hb = nullptr;  // scaled to font units, so positions come out exact
    float upem = 1000;
    float ascender = 0, descender = 0, line_gap = 0;  // font units
    std::map<int, FT_Face> ft;                        // by raster size in 1/64 pixel
};

// `fonts` holds indices into Impl::fonts in order of preference; fonts are only appended, so an
// index stays good. The first one sets the line metrics and stands in for characters that none
// covers.
struct Family {
    std::string name;
    std::vector<std::uint32_t> fonts;
};

// One shaped glyph of a paragraph, in font units scaled to pixels.
struct Shaped {
    // `cluster` never falls from one glyph to the next, which the binary searches in emit() and
    // span_width() depend on. `pen` below runs on from the start of the whole text, not of a line.
    std::uint32_t font, index, cluster;
    float pen, advance, dx, dy;
};

// Glyphs are packed left to right on shelves: shelf_x, shelf_y is the next free corner and shelf_h
// the tallest glyph on the shelf so far. The extra pixel round each glyph keeps linear filtering
// from picking up a neighbour. Rows from dirty_y0 up to, not including, dirty_y1 await upload; y1
// <= y0 means none.
struct Page {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(static_cast<std::size_t>(kPage) * kPage, 0);
    int shelf_x = 1, shelf_y = 1, shelf_h = 0;
    int dirty_y0 = kPage, dirty_y1 = 0;
    GLuint gl = 0;
};

// size64 is the device size in 1/64 pixel, so a new display scale adds entries. No sub-pixel
// position is needed, as quads() puts origins on whole pixels.
struct GlyphKey {
    std::uint32_t font, index;
    int size64;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        return (static_cast<std::size_t>(k.font) * 1000003u) ^ (static_cast<std::size_t>(k.index) * 7919u) ^
               static_cast<std::size_t>(k.size64);
    }
};
struct AtlasGlyph {
    int page = -1;  // -1: nothing to draw (blank glyph)
    int x = 0, y = 0, w = 0, h = 0;
    int left = 0, top = 0;
};

// The whole text is kept, so texts with equal hashes are still told apart. Spans belong in the key
// because each stored glyph carries its span index. `line` separates layout_line() from layout(),
// since both put their width limit in style.wrap_width.
struct LayoutKey {
    std::string family;
    std::string text;
    Style style;
    std::vector<std::uint32_t> spans;  // byte offsets where spans after the first begin
    bool line;
    bool operator==(const LayoutKey&) const = default;
};
struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& k) const {
        std::size_t h = std::hash<std::string>()(k.text);
        auto mix = [&](std::size_t v) { h ^= v + 0x9e3779b9 + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>()(k.family));
        mix(std::hash<float>()(k.style.size));
        mix(std::hash<float>()(k.style.wrap_width));
        mix(std::hash<float>()(k.style.line_height));
        mix(static_cast<std::size_t>(k.style.align) * 2 + (k.line ? 1u : 0u));
        for (auto b : k.spans) mix(b);
        return h;
    }
};
struct CachedLayout {
    Layout layout;
    std::uint64_t used = 0;
};

bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x3000 || c == 0xA0; }

bool is_line_break(char32_t c) {
    return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The zero-width joiner and non-joiner count too. shape() keeps marks in the run of the character
// before them even where another font is preferred, so that base and mark are shaped together.
bool is_mark(char32_t c) {
    auto t = u_charType(static_cast<UChar32>(c));
    return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK || c == 0x200D ||
           c == 0x200C;
}

}  // namespace

struct Fonts::Impl {
    FT_Library ft = nullptr;
    std::vector<Font> fonts;
    std::vector<Family> families;
    std::vector<Page> pages;
    std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> glyphs;
    std::unordered_map<LayoutKey, CachedLayout, LayoutKeyHash> layouts;
    std::uint64_t frame = 0;
    float scale = 1.0f;
    hb_buffer_t* buffer = nullptr;
    std::unique_ptr<icu::BreakIterator> breaker;
    icu::UnicodeString empty;
    std::vector<Quad> scratch;

    // Faces go before the FreeType library, which frees any faces it still has. Atlas textures are
    // left to release_gpu(), as deleting them needs the GL context.
    ~Impl() {
        for (auto& f : fonts) {
            for (auto& [size, face] : f.ft) FT_Done_Face(face);
            hb_font_destroy(f.hb);
            hb_face_destroy(f.face);
            hb_blob_destroy(f.blob);
        }
        if (buffer) hb_buffer_destroy(buffer);
        if (ft) FT_Done_FreeType(ft);
    }

    const Family* family(std::string_view name) const {
        for (const auto& f : families)
            if (f.name == name) return &f;
        return nullptr;
    }

    bool covers(std::uint32_t font, char32_t cp) const {
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(fonts[font].hb, cp, &g) != 0;
    }

    // Shapes the whole text: itemised into runs of one font and one script, each shaped with
    // the rest of the text as context. Clusters are byte offsets into `text`.
    std::vector<Shaped> shape(const Family& fam, float size, std::string_view text, const Decoded& d) {
        std::vector<Shaped> out;
        const std::size_t n = d.cps.size();
        std::size_t i = 0;
        float pen = 0;
        while (i < n) {
            // Font for the run: the first of the family that has the first character.
            auto pick = [&](char32_t cp) {
                for (auto f : fam.fonts)
                    if (covers(f, cp)) return f;
                return fam.fonts.front();
            };
            std::uint32_t font = pick(d.cps[i]);
            UErrorCode err = U_ZERO_ERROR;
            UScriptCode script = USCRIPT_COMMON;
            std::size_t j = i;
            // Marks and spaces never start a new font run, and common or inherited characters
            // never start a new script run; the first definite script names the run. Latin "abc "
            // followed by Thai letters splits after the space. Neither test can stop at j == i, so
            // a run has at least one character and the outer loop advances.
            for (; j < n; ++j) {
                char32_t cp = d.cps[j];
                UScriptCode s = uscript_getScript(static_cast<UChar32>(cp), &err);
                bool weak = s == USCRIPT_COMMON || s == USCRIPT_INHERITED || U_FAILURE(err);
                err = U_ZERO_ERROR;
                if (j > i && !is_mark(cp) && !is_space(cp) && pick(cp) != font) break;
                if (!weak) {
                    if (script == USCRIPT_COMMON) script = s;
                    else if (s != script) break;
                }
            }
            hb_buffer_clear_contents(buffer);
            // Glyphs of a letter and its marks share one cluster, so a cut at a cluster start
            // never parts them.
            hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
            hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), d.offsets[i],
                               static_cast<int>(d.offsets[j] - d.offsets[i]));
            // Left to right for every script, which keeps clusters rising across the runs.
            hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
            hb_buffer_set_script(buffer, hb_script_from_string(uscript_getShortName(script), -1));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(fonts[font].hb, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            // From font units to pixels: an advance of 500 in a 1000-unit font at size 16 is 500 *
            // 0.016 = 8 pixels. HarfBuzz's y points up, hence the minus below.
            const float k = size / fonts[font].upem;
            for (unsigned g = 0; g < count; ++g) {
                Shaped s{font,
                         info[g].codepoint,
                         info[g].cluster,
                         pen,
                         static_cast<float>(pos[g].x_advance) * k,
                         static_cast<float>(pos[g].x_offset) * k,
                         -static_cast<float>(pos[g].y_offset) * k};
                pen += s.advance;
                out.push_back(s);
            }
            i = j;
        }
        return out;
    }

    // Uses the family's first font alone, so a fallback glyph does not change the line height.
    // With size 20, 1000 units, ascender 800, descender -200 and no gap, the natural height is 20;
    // a line_height of 30 then puts the baseline at 16 + 5 = 21.
    void metrics(const Family& fam, const Style& st, Layout& l) const {
        const Font& f = fonts[fam.fonts.front()];
        const float k = st.size / f.upem;
        l.size = st.size;
        const float natural = (f.ascender - f.descender + f.line_gap) * k;
        l.line_height = st.line_height > 0 ? st.line_height : natural;
        // Extra or missing leading is shared above and below the glyphs.
        l.ascent = f.ascender * k + (l.line_height - natural) / 2;
    }

    // Appends the glyphs whose clusters lie in [from, to) as one line at baseline y, starting at x.
    static float emit(Layout& l, const std::vector<Shaped>& sh, std::uint32_t from, std::uint32_t to, float x,
                      float baseline) {
        auto first = std::lower_bound(sh.begin(), sh.end(), from,
                                      [](const Shaped& s, std::uint32_t v) { return s.cluster < v; });
        if (first == sh.end() || first->cluster >= to) return 0;
        // Pens count from the start of the text, so the first glyph's pen is taken off: pens 120
        // and 130 become x and x + 10.
        const float origin = first->pen;
        float end = origin;
        for (auto it = first; it != sh.end() && it->cluster < to; ++it) {
            const float pen = x + it->pen - origin;
            l.glyphs.push_back({it->font, it->index, pen + it->dx, baseline + it->dy, it->cluster, 0, pen, it->advance});
            end = it->pen + it->advance;
        }
        return end - origin;
    }

    // Width of the glyphs whose clusters lie in [from, to).
    static float span_width(const std::vector<Shaped>& sh, std::uint32_t from, std::uint32_t to) {
        // Two binary searches and a subtraction, so testing many break points stays cheap. With
        // 10-pixel glyphs at bytes 0 to 3, [1, 3) is 20 + 10 - 10 = 20.
        auto lo = std::lower_bound(sh.begin(), sh.end(), from,
                                   [](const Shaped& s, std::uint32_t v) { return s.cluster < v; });
        auto hi = std::lower_bound(lo, sh.end(), to, [](const Shaped& s, std::uint32_t v) { return s.cluster < v; });
        if (lo == hi) return 0;
        return (hi - 1)->pen + (hi - 1)->advance - lo->pen;
    }

    // End of [from, to) with trailing white space dropped.
    static std::uint32_t trim(const Decoded& d, std::uint32_t from, std::uint32_t to) {
        // `to` must not lie past the end of the text, or k would index beyond the offsets. For "ab
        // " and [0, 4), k goes from 4 to 2 and the result is 2; a range of nothing but spaces
        // gives `from`.
        auto k = static_cast<std::size_t>(std::lower_bound(d.offsets.begin(), d.offsets.end(), to) - d.offsets.begin());
        while (k > 0 && d.offsets[k - 1] >= from && is_space(d.cps[k - 1])) --k;
        return d.offsets[k];
    }

    // End of [from, to) without a line break that ends it.
    static std::uint32_t drop_break(const Decoded& d, std::uint32_t from, std::uint32_t to) {
        // Unlike trim(), this keeps spaces: "ab \n" ends at 3 here and at 2 there. A carriage
        // return and line feed both go.
        auto k = static_cast<std::size_t>(std::lower_bound(d.offsets.begin(), d.offsets.end(), to) - d.offsets.begin());
        while (k > 0 && d.offsets[k - 1] >= from && is_line_break(d.cps[k - 1])) --k;
        return d.offsets[k];
    }

    // Byte offsets where a line may break, each with whether it must break there.
    std::vector<std::pair<std::uint32_t, bool>> breaks(const Decoded& d) {
        std::u16string u16;
        // ICU counts UTF-16 units, so a character above U+FFFF takes two entries: U+1F600 and then
        // "a" give 0, 0, 4, 5, the last being the end of the text.
        std::vector<std::uint32_t> to_byte;  // UTF-16 index -> byte offset
        for (std::size_t i = 0; i < d.cps.size(); ++i) {
            char32_t c = d.cps[i];
            if (c >= 0x10000) {
                u16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                u16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
                to_byte.push_back(d.offsets[i]);
                to_byte.push_back(d.offsets[i]);
            } else {
                u16.push_back(static_cast<char16_t>(c));
                to_byte.push_back(d.offsets[i]);
            }
        }
        to_byte.push_back(d.offsets.back());
        std::vector<std::pair<std::uint32_t, bool>> out;
        // Without ICU's line rules the end of the text is the only break, and wrapped text is then
        // cut between clusters.
        if (!breaker) {
            out.emplace_back(d.offsets.back(), true);
            return out;
        }
        icu::UnicodeString us(false, u16.data(), static_cast<int32_t>(u16.size()));
        breaker->setText(us);
        // A break is mandatory after a line-break character. ICU's rule status cannot tell:
        // breaks it finds with its Thai dictionary take the status of the next rule-based
        // break, so a word break before a line feed would read as mandatory.
        std::size_t cp = 0;
        for (int32_t p = breaker->next(); p != icu::BreakIterator::DONE; p = breaker->next()) {
            const std::uint32_t at = to_byte[static_cast<std::size_t>(p)];
            while (cp < d.cps.size() && d.offsets[cp + 1] < at) ++cp;
            out.emplace_back(at, cp < d.cps.size() && d.offsets[cp + 1] == at && is_line_break(d.cps[cp]));
        }
        // ICU keeps a reference to the text it reads, which is gone after this call.
        breaker->setText(empty);
        return out;
    }

    Layout lay_out(const Family& fam, const Style& st, std::string_view text) {
        Layout l;
        metrics(fam, st, l);
        const float wrap = st.wrap_width;
        const Decoded d = decode(text);
        const auto sh = shape(fam, st.size, text, d);
        // Adds one row. Its byte range keeps trailing spaces but not the line break, while its
        // glyphs and width leave the spaces out, so they do not shift centred text. l.lines is
        // read before it is raised: the third line of height 20 has its top at 40.
        auto line = [&](std::uint32_t from, std::uint32_t to) {
            Layout::Row row;
            row.begin = from;
            row.end = drop_break(d, from, to);
            row.top = static_cast<float>(l.lines) * l.line_height;
            row.first_glyph = static_cast<std::uint32_t>(l.glyphs.size());
            row.width = emit(l, sh, from, trim(d, from, to), 0, row.top + l.ascent);
            row.end_glyph = static_cast<std::uint32_t>(l.glyphs.size());
            l.width = std::max(l.width, row.width);
            l.rows.push_back(row);
            ++l.lines;
        };
        // Cluster starts, the places a too-long word may be cut.
        auto cut_in_word = [&](std::uint32_t from, std::uint32_t to) {
            // 0 means that no cut fits. It is never a real cut, since a cut lies beyond `from`.
            std::uint32_t best = 0;
            for (const auto& s : sh) {
                if (s.cluster <= from || s.cluster >= to) continue;
                if (span_width(sh, from, s.cluster) > wrap) break;
                best = s.cluster;
            }
            return best;
        };
        std::uint32_t start = 0;
        const auto bs = breaks(d);
        if (wrap <= 0) {
            // Hard breaks only.
            for (auto [b, hard] : bs)
                if (hard || b == text.size()) {
                    line(start, b);
                    start = b;
                }
        } else {
            std::uint32_t fit = 0;
            bool have_fit = false;
            // Fills lines greedily. Emitting a line before break b leaves k alone, so b is tried
            // again on the next line; each round moves k or start forward, which ends the loop.
            // With wrap 50, 10-pixel glyphs and "aaa bbb ccc", breaks lie at 4, 8 and 11: 4 fits
            // at 30, 8 needs 70, so [0, 4) goes out; from 4, 8 fits but 11 needs 70, giving [4, 8)
            // and then [8, 11).
            for (std::size_t k = 0; k < bs.size();) {
                auto [b, hard] = bs[k];
                float w = span_width(sh, start, trim(d, start, b));
                if (w <= wrap) {
                    fit = b;
                    have_fit = true;
                    ++k;
                    if (hard || b == text.size()) {
                        line(start, b);
                        start = b;
                        have_fit = false;
                    }
                } else if (have_fit) {
                    line(start, fit);
                    start = fit;
                    have_fit = false;
                } else {
                    // One word wider than the line: cut it between characters.
                    std::uint32_t cut = cut_in_word(start, trim(d, start, b));
                    // Not even the first cluster fits, or the word is a single one. It goes out
                    // whole, since start has to move for the loop to end.
                    if (cut == 0) {
                        line(start, b);
                        start = b;
                        ++k;
                    } else {
                        // A word of eight 10-pixel glyphs at wrap 50 is cut at 5; the rest, 30
                        // wide, is measured again against the same break.
                        line(start, cut);
                        start = cut;
                    }
                }
            }
        }
        // An empty text still takes one line, and so does the empty line after a final break.
        const auto size = static_cast<std::uint32_t>(text.size());
        if (l.lines == 0 || drop_break(d, 0, size) != size)
            line(size, size);
        l.height = static_cast<float>(l.lines) * l.line_height;
        // Rows are centred in the widest row, not in the wrap width: beside a row of 100, one of
        // 45 moves by floor(27.5) = 27. The pen moves with the drawn x.
        if (st.align == Align::Centre)
            for (auto& row : l.rows) {
                row.x = std::floor((l.width - row.width) / 2);
                for (auto g = row.first_glyph; g < row.end_glyph; ++g) {
                    l.glyphs[g].x += row.x;
                    l.glyphs[g].pen += row.x;
                }
            }
        return l;
    }

    // Makes a single row whatever line breaks the text holds. Text that fits is kept whole,
    // trailing spaces included.
    Layout lay_out_line(const Family& fam, float size, std::string_view text, float max_width) {
        Layout l;
        metrics(fam, Style{size, 0, 0, Align::Left}, l);
        const Decoded d = decode(text);
        const auto sh = shape(fam, size, text, d);
        const float asc = l.ascent;
        l.lines = 1;
        l.height = l.line_height;
        const auto end = static_cast<std::uint32_t>(text.size());
        Layout::Row row;
        row.end = end;
        float full = span_width(sh, 0, end);
        if (full <= max_width) {
            l.width = emit(l, sh, 0, end, 0, asc);
            row.width = l.width;
            row.end_glyph = static_cast<std::uint32_t>(l.glyphs.size());
            l.rows.push_back(row);
            return l;
        }
        const Decoded de = decode(kEllipsis);
        const auto esh = shape(fam, size, kEllipsis, de);
        const float ew = span_width(esh, 0, static_cast<std::uint32_t>(kEllipsis.size()));
        // With 10-pixel glyphs, a 12-pixel ellipsis and max_width 50, cluster 3 passes at 30 + 12
        // = 42 and 4 needs 52, so best is 3. Spaces before the cut are dropped. If nothing fits,
        // best stays 0 and the ellipsis stands alone, even where it is wider than max_width.
        std::uint32_t best = 0;
        for (const auto& s : sh) {
            if (s.cluster == 0) continue;
            if (span_width(sh, 0, trim(d, 0, s.cluster)) + ew > max_width) break;
            best = s.cluster;
        }
        float w = emit(l, sh, 0, trim(d, 0, best), 0, asc);
        const auto cut_glyphs = l.glyphs.size();
        w += emit(l, esh, 0, static_cast<std::uint32_t>(kEllipsis.size()), w, asc);
        // The ellipsis stands for what was cut; its glyphs point at the cut.
        for (auto g = cut_glyphs; g < l.glyphs.size(); ++g) l.glyphs[g].cluster = best;
        l.width = w;
        l.truncated = true;
        row.width = w;
        row.end_glyph = static_cast<std::uint32_t>(l.glyphs.size());
        l.rows.push_back(row);
        return l;
    }

    // One FreeType face per font and raster size, kept until ~Impl, because a face has one current
    // size. Null when FreeType cannot open the data; glyph() then stores a blank.
    FT_Face raster_face(std::uint32_t font, int size64) {
        Font& f = fonts[font];
        auto it = f.ft.find(size64);
        if (it != f.ft.end()) return it->second;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(ft, reinterpret_cast<const FT_Byte*>(f.data.data()), static_cast<FT_Long>(f.data.size()),
                               0, &face) != 0)
            return nullptr;
        // At 72 dpi a point is a pixel, so size64 is in 1/64 pixel: 1024 is 16 pixels.
        FT_Set_Char_Size(face, 0, size64, 72, 72);
        f.ft.emplace(size64, face);
        return face;
    }

    // Finds room for a w x h bitmap, opening a new page when the last is full.
    bool place(int w, int h, int& page, int& x, int& y) {
        // One free pixel on each side leaves 1022 as the largest width or height. Refusing more
        // here makes the fit on a new page certain.
        if (w + 2 > kPage || h + 2 > kPage) return false;
        if (pages.empty()) pages.emplace_back();
        Page* p = &pages.back();
        // A first glyph of 10 x 12 at (1, 1) moves shelf_x to 12; if none is taller, the next
        // shelf starts at y = 1 + 12 + 1 = 14. The height test has to follow, because this step
        // moves shelf_y.
        if (p->shelf_x + w + 1 > kPage) {
            p->shelf_y += p->shelf_h + 1;
            p->shelf_x = 1;
            p->shelf_h = 0;
        }
        if (p->shelf_y + h + 1 > kPage) {
            // Adding a page may move the others in memory, so p is fetched again; callers must
            // likewise not hold a Page across place().
            pages.emplace_back();
            p = &pages.back();
        }
        page = static_cast<int>(pages.size()) - 1;
        x = p->shelf_x;
        y = p->shelf_y;
        p->shelf_x += w + 1;
        p->shelf_h = std::max(p->shelf_h, h);
        return true;
    }

    // Failures are cached as blank glyphs too, so they are not tried again on each draw.
    const AtlasGlyph& glyph(std::uint32_t font, std::uint32_t index, int size64) {
        GlyphKey key{font, index, size64};
        auto it = glyphs.find(key);
        if (it != glyphs.end()) return it->second;
        AtlasGlyph g;
        FT_Face face = raster_face(font, size64);
        if (face && FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = face->glyph->bitmap;
            const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
            if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && place(w, h, g.page, g.x, g.y)) {
                Page& p = pages[static_cast<std::size_t>(g.page)];
                for (int row = 0; row < h; ++row)
                    std::copy_n(bm.buffer + row * bm.pitch, w,
                                p.pixels.begin() + static_cast<std::ptrdiff_t>((g.y + row) * kPage + g.x));
                // Only the range is recorded here; the pixels reach an existing texture in
                // upload(), or go with the whole page when page_texture() makes one.
                p.dirty_y0 = std::min(p.dirty_y0, g.y);
                p.dirty_y1 = std::max(p.dirty_y1, g.y + h);
                g.w = w;
                g.h = h;
                g.left = face->glyph->bitmap_left;
                g.top = face->glyph->bitmap_top;
            } else {
                g.page = -1;
            }
        }
        return glyphs.emplace(key, g).first->second;
    }

    GLuint page_texture(Page& p) {
        if (p.gl) return p.gl;
        glGenTextures(1, &p.gl);
        glBindTexture(GL_TEXTURE_2D, p.gl);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // One coverage channel read as white with that alpha, so the GUI's shader (vertex
        // colour times texture) tints glyphs like any other textured quad.
        const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        // Unpack settings belong to the context, and other GL code may have changed them; the
        // tightly packed rows would then be read askew.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kPage, kPage, 0, GL_RED, GL_UNSIGNED_BYTE, p.pixels.data());
        p.dirty_y0 = kPage;
        p.dirty_y1 = 0;
        return p.gl;
    }
};

Fonts::Fonts() : impl_(std::make_unique<Impl>()) {
    FT_Init_FreeType(&impl_->ft);
    impl_->buffer = hb_buffer_create();
    UErrorCode err = U_ZERO_ERROR;
    impl_->breaker.reset(icu::BreakIterator::createLineInstance(icu::Locale("th"), err));
    if (U_FAILURE(err)) impl_->breaker.reset();
}

Fonts::~Fonts() = default;

// The tests come before anything is stored, so a failure leaves the fonts as they were. `data` is
// not copied and is read for as long as this object lives.
base::Status Fonts::add_font(std::string name, std::span<const std::byte> data) {
    auto& im = *impl_;
    for (const auto& f : im.fonts)
        if (f.name == name) return base::error("font " + name + " is already added");
    if (!im.ft) return base::error("FreeType did not start");
    if (auto whole = check_font(data); !whole) return base::error("font " + name + ": " + whole.error());
    FT_Face probe = nullptr;
    if (FT_New_Memory_Face(im.ft, reinterpret_cast<const FT_Byte*>(data.data()), static_cast<FT_Long>(data.size()), 0,
                           &probe) != 0)
        return base::error("font " + name + " is not a font FreeType reads");
    FT_Done_Face(probe);
    Font f;
    f.name = std::move(name);
    f.data = data;
    f.blob = hb_blob_create(reinterpret_cast<const char*>(data.data()), static_cast<unsigned>(data.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // Face 0 here and in raster_face(): the glyph indices HarfBuzz returns are handed to FreeType
    // and must mean the same glyph.
    f.face = hb_face_create(f.blob, 0);
    f.hb = hb_font_create(f.face);
    f.upem = static_cast<float>(hb_face_get_upem(f.face));
    hb_font_set_scale(f.hb, static_cast<int>(f.upem), static_cast<int>(f.upem));
    hb_font_extents_t ext{};
    hb_font_get_h_extents(f.hb, &ext);
    f.ascender = static_cast<float>(ext.ascender);
    f.descender = static_cast<float>(ext.descender);
    f.line_gap = static_cast<float>(ext.line_gap);
    im.fonts.push_back(std::move(f));
    return {};
}

base::Status Fonts::set_family(std::string name, const std::vector<std::string>& fonts) {
    Family fam{std::move(name), {}};
    for (const auto& n : fonts) {
        auto it = std::find_if(impl_->fonts.begin(), impl_->fonts.end(), [&](const Font& f) { return f.name == n; });
        if (it == impl_->fonts.end()) return base::error("family " + fam.name + " names unknown font " + n);
        fam.fonts.push_back(static_cast<std::uint32_t>(it - impl_->fonts.begin()));
    }
    if (fam.fonts.empty()) return base::error("family " + fam.name + " has no fonts");
    for (auto& f : impl_->families)
        if (f.name == fam.name) {
            f = std::move(fam);
            // Cached layouts hold font indices picked from the old list, while their key has only
            // the family's name. Clearing ends the references handed out so far.
            impl_->layouts.clear();
            return {};
        }
    impl_->families.push_back(std::move(fam));
    return {};
}

bool Fonts::has_family(std::string_view name) const { return impl_->family(name) != nullptr; }

const Layout& Fonts::layout(std::string_view family, float size, std::string_view text, float wrap_width) {
    return layout(family, Style{size, 0, wrap_width, Align::Left}, text);
}

const Layout& Fonts::layout(std::string_view family, const Style& style, std::string_view text) {
    return layout(family, style, std::span<const std::string_view>(&text, 1));
}

const Layout& Fonts::layout(std::string_view family, const Style& style, std::span<const std::string_view> spans) {
    auto& im = *impl_;
    LayoutKey key{std::string(family), {}, style, {}, false};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (i > 0) key.spans.push_back(static_cast<std::uint32_t>(key.text.size()));
        key.text += spans[i];
    }
    auto it = im.layouts.find(key);
    if (it == im.layouts.end()) {
        const Family* fam = im.family(family);
        Layout l = fam ? im.lay_out(*fam, style, key.text) : Layout{};
        // The span is the number of recorded starts at or before the glyph's cluster. "ab", "cd",
        // "e" record 2 and 4, so cluster 3 gives span 1 and cluster 4 gives span 2.
        for (auto& g : l.glyphs)
            g.span = static_cast<std::uint32_t>(std::upper_bound(key.spans.begin(), key.spans.end(), g.cluster) -
                                                key.spans.begin());
        it = im.layouts.emplace(std::move(key), CachedLayout{std::move(l), 0}).first;
    }
    // The reference returned points into the map and survives later insertions, but not removal by
    // new_frame() or set_family().
    it->second.used = im.frame;
    return it->second.layout;
}

const Layout& Fonts::layout_line(std::string_view family, float size, std::string_view text, float max_width) {
    auto& im = *impl_;
    LayoutKey key{std::string(family), std::string(text), Style{size, 0, max_width, Align::Left}, {}, true};
    auto it = im.layouts.find(key);
    if (it == im.layouts.end()) {
        const Family* fam = im.family(family);
        Layout l = fam ? im.lay_out_line(*fam, size, text, max_width) : Layout{};
        it = im.layouts.emplace(std::move(key), CachedLayout{std::move(l), 0}).first;
    }
    it->second.used = im.frame;
    return it->second.layout;
}

// Appends to `out` without clearing it. Missing glyphs are rasterised and page textures made on
// the way, so a GL context must be current.
void Fonts::quads(const Layout& layout, ImVec2 pos, std::vector<Quad>& out) {
    auto& im = *impl_;
    const float s = im.scale;
    const int size64 = static_cast<int>(std::lround(layout.size * s * 64.0f));
    const float inv = 1.0f / kPage;
    for (const auto& g : layout.glyphs) {
        const AtlasGlyph& a = im.glyph(g.font, g.index, size64);
        if (a.page < 0) continue;
        Quad q;
        q.texture = reinterpret_cast<void*>(
            static_cast<std::uintptr_t>(im.page_texture(im.pages[static_cast<std::size_t>(a.page)])));
        // Glyph origins sit on whole device pixels so small text stays crisp.
        const float ox = std::round((pos.x + g.x) * s), oy = std::round((pos.y + g.y) * s);
        // Back to logical pixels after rounding: an origin at 10.3 with scale 1.5 is 15.45,
        // rounded to 15, and with left = 1 the edge is at 16 / 1.5 = 10.67. `top` is subtracted
        // because it counts upwards.
        q.p0 = ImVec2((ox + static_cast<float>(a.left)) / s, (oy - static_cast<float>(a.top)) / s);
        q.p1 = ImVec2(q.p0.x + static_cast<float>(a.w) / s, q.p0.y + static_cast<float>(a.h) / s);
        q.uv0 = ImVec2(static_cast<float>(a.x) * inv, static_cast<float>(a.y) * inv);
        q.uv1 = ImVec2(static_cast<float>(a.x + a.w) * inv, static_cast<float>(a.y + a.h) * inv);
        q.span = g.span;
        out.push_back(q);
    }
}

void Fonts::draw(ImDrawList* list, const Layout& layout, ImVec2 pos, ImU32 colour) {
    draw(list, layout, pos, std::span<const ImU32>(&colour, 1));
}

void Fonts::draw(ImDrawList* list, const Layout& layout, ImVec2 pos, std::span<const ImU32> span_colours) {
    if (span_colours.empty()) return;
    auto& scratch = impl_->scratch;
    scratch.clear();
    quads(layout, pos, scratch);
    void* bound = nullptr;
    for (const auto& q : scratch) {
        // A texture is pushed only when it changes, so neighbouring glyphs of one page can share a
        // draw command. At most one is pushed at a time, which the pop after the loop balances.
        if (q.texture != bound) {
            if (bound) list->PopTextureID();
            list->PushTextureID(q.texture);
            bound = q.texture;
        }
        // Spans beyond the list take the last colour: with two colours, span 5 uses index 1. The
        // empty list was turned away above, so size() - 1 does not wrap.
        const ImU32 colour = span_colours[std::min<std::size_t>(q.span, span_colours.size() - 1)];
        list->PrimReserve(6, 4);
        list->PrimRectUV(q.p0, q.p1, q.uv0, q.uv1, colour);
    }
    if (bound) list->PopTextureID();
}

ImVec2 Fonts::draw_text(ImDrawList* list, std::string_view family, float size, std::string_view text, ImVec2 pos,
                        ImU32 colour) {
    const Layout& l = layout(family, size, text);
    draw(list, l, pos, colour);
    return {l.width, l.height};
}

// Layouts are in logical pixels and glyphs are keyed by device size, so a new scale needs no
// clearing. References from earlier frames may end here; ask for a layout again each frame.
void Fonts::new_frame(float pixel_scale) {
    auto& im = *impl_;
    ++im.frame;
    im.scale = pixel_scale > 0 ? pixel_scale : 1.0f;
    if (im.frame % 60 == 0)
        std::erase_if(im.layouts, [&](const auto& kv) { return im.frame - kv.second.used > kKeepFrames; });
}

void Fonts::upload() {
    for (auto& p : impl_->pages) {
        // A page without a texture is skipped, as page_texture() will send all of it. Otherwise
        // whole rows go: y0 = 100 and y1 = 112 send 12 * 1024 = 12288 bytes.
        if (!p.gl || p.dirty_y1 <= p.dirty_y0) continue;
        glBindTexture(GL_TEXTURE_2D, p.gl);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, p.dirty_y0, kPage, p.dirty_y1 - p.dirty_y0, GL_RED, GL_UNSIGNED_BYTE,
                        p.pixels.data() + static_cast<std::ptrdiff_t>(p.dirty_y0) * kPage);
        p.dirty_y0 = kPage;
        p.dirty_y1 = 0;
    }
}

// Needs the GL context current. Page pixels and glyph entries stay in memory, so the next quads()
// makes textures again without rasterising; quads built earlier hold names that are gone.
void Fonts::release_gpu() {
    for (auto& p : impl_->pages)
        if (p.gl) {
            glDeleteTextures(1, &p.gl);
            p.gl = 0;
            p.dirty_y0 = 0;
            p.dirty_y1 = kPage;
        }
}

// Counts blank glyphs too, and each raster size of a glyph separately.
std::size_t Fonts::glyph_count() const { return impl_->glyphs.size(); }

}  // namespace window::text
