// The GL renderer.
//
// Sections: shader sources; GPU caches (images, meshes, programs); the sprite batcher; the
// camera pass (collect, sort, draw world items, then GUI quads); the frame (targets, blit).
#include "engine/render/renderer.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

#include "engine/log.hpp"
#include "engine/render/quad_batches.hpp"
#include "engine/scene/missing_picture.hpp"

namespace engine::render {

namespace {

constexpr std::string_view kLog = "engine::render";

// ---- shader sources

constexpr const char* kGlobalsBlock =
    "layout(std140) uniform Globals { mat4 view_proj; vec4 time; vec4 viewport; } globals;\n";

// The sprite vertex layout, in the sprite batcher's buffer.
constexpr const char* kSpriteVertexInputs =
    "layout(location = 0) in vec2 a_position;\nlayout(location = 1) in vec2 a_uv;\nlayout(location = 2) in vec4 a_color;\n"
    "layout(location = 3) in float a_depth;\n"
    // For a camera with a depth buffer (viewport.z 1): the greater z nearer, z 0..128 kept apart.
    "float sprite_depth() { return globals.viewport.z > 0.5 ? clamp(1.0 - a_depth / 64.0, -1.0, 1.0) : 0.0; }\n";

// Appended after the globals block and kSpriteVertexInputs, which declare the inputs and
// sprite_depth(). The matrix maps x and y alone here: z is overwritten afterwards, and since w is
// 1 the value is the depth as it stands. With a depth buffer, item z 0 gives 1.0 (farthest), z 32
// gives 0.5 and z 96 gives -0.5.
constexpr const char* kSpriteVertex = R"(
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = globals.view_proj * vec4(a_position, 0.0, 1.0);
    gl_Position.z = sprite_depth();
}
)";

constexpr const char* kSpriteFragment = R"(
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
uniform sampler2D sprite_texture;
void main() { frag_color = texture(sprite_texture, v_uv) * v_color; }
)";

// The locations must agree with the attribute indices gpu_mesh sets up: 0 to 3 step per vertex, 4
// to 6 per instance. i_linear holds a 2x2 matrix column by column and i_translation.w scales z.
// With i_linear (2, 0, 0, 3) and i_translation (10, 20, 5, 1), the point (1, 1, 0) lands at (12,
// 23, 5).
constexpr const char* kMeshVertexInputs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 i_linear;
layout(location = 5) in vec4 i_translation;
layout(location = 6) in uint i_tag;
out vec3 world_position;
out vec2 uv;
out vec4 vertex_color;
flat out uint mesh_tag;
vec4 mesh_world(vec3 p) {
    return vec4(i_linear.x * p.x + i_linear.z * p.y + i_translation.x,
                i_linear.y * p.x + i_linear.w * p.y + i_translation.y,
                p.z * i_translation.w + i_translation.z, 1.0);
}
)";

// Used when a mesh material brings no vertex stage of its own. The world z reaches the fragment
// stage through world_position, while the clip position is computed with z 0, so how meshes cover
// each other comes from the order they are drawn in.
constexpr const char* kMeshVertexMain = R"(
void main() {
    vec4 w = mesh_world(a_position);
    world_position = w.xyz;
    uv = a_uv;
    vertex_color = a_color;
    mesh_tag = i_tag;
    gl_Position = globals.view_proj * vec4(w.xy, 0.0, 1.0);
}
)";

// The vertex stage of a material drawing sprites: sprite vertices in, the mesh stage's outputs out.
constexpr const char* kSpriteMaterialVertex = R"(
out vec3 world_position;
out vec2 uv;
out vec4 vertex_color;
flat out uint mesh_tag;
void main() {
    world_position = vec3(a_position, 0.0);
    uv = a_uv;
    vertex_color = a_color;
    mesh_tag = 0u;
    gl_Position = globals.view_proj * vec4(a_position, 0.0, 1.0);
    gl_Position.z = sprite_depth();
}
)";

// These must match, in name, type and flat qualifier, the outputs of kMeshVertexInputs and of
// kSpriteMaterialVertex, because one material body can be linked behind either.
constexpr const char* kMaterialFragmentInputs = "in vec3 world_position;\nin vec2 uv;\nin vec4 vertex_color;\nflat in uint mesh_tag;\n";

// A material's source without a #version line of its own (the prelude has one).
std::string strip_version(const std::string& src) {
    std::size_t at = src.find("#version");
    if (at == std::string::npos) return src;
    std::size_t end = src.find('\n', at);
    std::string out = src;
    out.replace(at, end == std::string::npos ? std::string::npos : end - at, "");
    return out;
}

// Wraps a material's fragment body. The #version line has to come first and the switches before
// the body that tests them; the body then finds the globals, the inputs and frag_color already
// declared and must not declare them again.
std::string material_fragment(const std::string& body, AlphaMode mode, ColorTarget target, const std::string& defines) {
    std::string s = "#version 330 core\n";
    s += defines;
    s += kGlobalsBlock;
    s += kMaterialFragmentInputs;
    // Output n goes to the framebuffer's colour attachment n.
    s += target == ColorTarget::Second ? "layout(location = 1) out vec4 frag_color;\n" : "layout(location = 0) out vec4 frag_color;\n";
    // The body's main becomes material_main, so the real main below can call it and then adjust
    // frag_color. A `return` inside the body therefore leaves material_main alone and the alpha
    // step still runs.
    s += "#define main material_main\n#line 1\n";
    s += strip_version(body);
    // The leading newline ends a body whose last line has none, or is a // comment; without it the
    // #undef would not start a line of its own.
    s += "\n#undef main\nvoid main() {\n    material_main();\n";
    // Masked pixels are either gone or fully opaque: alpha 0.49 is discarded, alpha 0.5 is kept
    // and written as 1. This fits blend_for, which turns blending off for this mode.
    if (mode == AlphaMode::Mask) s += "    if (frag_color.a < 0.5) discard;\n    frag_color.a = 1.0;\n";
    if (mode == AlphaMode::Opaque) s += "    frag_color.a = 1.0;\n";
    s += "}\n";
    return s;
}

// What a material's program draws: instanced meshes, or sprite quads from the sprite batcher.
enum class Geometry : std::uint8_t { Mesh, Sprite };

// `body` is the material's own vertex text, or null for the built-in main. An own text follows
// kMeshVertexInputs, so it can use mesh_world() and the declared outputs but has to supply main
// itself. For sprites `body` is ignored.
std::string material_vertex(Geometry geometry, const std::string* body, const std::string& defines) {
    std::string s = "#version 330 core\n";
    s += defines;
    s += kGlobalsBlock;
    if (geometry == Geometry::Sprite) return s + kSpriteVertexInputs + kSpriteMaterialVertex;
    s += kMeshVertexInputs;
    if (body) {
        s += "#line 1\n";
        s += strip_version(*body);
    } else {
        s += kMeshVertexMain;
    }
    return s;
}

// The #define lines of a material's switches for its current uniform values.
std::string switch_defines(const Material& m) {
    std::string s;
    for (const ShaderSwitch& sw : m.switches) {
        // A switch reads one float at a byte offset into the uniform array, and stays 0 when that
        // float would reach past the end. With one Vec4 (16 bytes), offset 12 reads its last
        // component and offset 16 leaves 0.
        float value = 0;
        if (sw.offset + sizeof(float) <= m.uniforms.size() * sizeof(Vec4))
            std::memcpy(&value, reinterpret_cast<const unsigned char*>(m.uniforms.data()) + sw.offset, sizeof(float));
        // A counting switch becomes an integer from 0 to count_limit. The value is limited as a
        // float before the cast, since converting an infinite or huge float to int is undefined.
        // With limit 8: 0.5 gives 0, 3.7 gives 3, 20 gives 8.
        if (sw.count_limit > 0) {
            int count = value >= 1 ? static_cast<int>(std::min(value, static_cast<float>(sw.count_limit))) : 0;  // NaN: 0
            s += "#define " + sw.name + " " + std::to_string(count) + "\n";
        } else {
            // The comparison is strict, so a value equal to the threshold gives false, and so does
            // NaN.
            s += "#define " + sw.name + (value > sw.above ? " true\n" : " false\n");
        }
    }
    // The text becomes part of the program key in program_for, so a uniform change that moves a
    // switch selects another program, while other uniform changes keep the same one.
    return s;
}

// ---- GPU caches

struct GpuMesh {
    // 0 until gpu_mesh first sees the mesh; the vertex array and the five buffers are then
    // generated together and refilled in place when the asset changes.
    GLuint vao = 0;
    GLuint buffers[5] = {};  // positions, normals, uvs, colours, indices
    GLsizei count = 0;
    GLenum index_type = GL_UNSIGNED_SHORT;
    std::uint64_t version = 0;
};

// Entries live in Impl::programs, a std::map, whose nodes do not move when others are added;
// MaterialState keeps plain pointers to them on that ground. A failed build stays as an entry with
// program 0, so it is not compiled again every frame.
struct Program {
    GLuint program = 0;  // 0: failed, not drawn
    std::map<std::string, GLint, std::less<>> samplers;
    // Caches misses too: a sampler the linked program does not have gives -1, which glUniform1i
    // silently ignores.
    GLint sampler_location(const std::string& name) {
        auto it = samplers.find(name);
        if (it != samplers.end()) return it->second;
        GLint loc = glGetUniformLocation(program, name.c_str());
        samplers.emplace(name, loc);
        return loc;
    }
};

// Per geometry: the program for the material's version it was looked up for.
struct MaterialState {
    // Both arrays are indexed by the Geometry value, 0 for meshes and 1 for sprites. A version
    // means something only while the program pointer beside it is set.
    std::array<std::uint64_t, 2> version{};
    std::array<Program*, 2> program{};
};

// One element of the shared instance buffer, laid out as attributes 4 to 6 read it: linear at byte
// 0, translation at 16, tag at 32, 36 bytes in all. A change here needs the same change in
// gpu_mesh and kMeshVertexInputs.
struct InstanceData {
    float linear[4];
    float translation[4];
    std::uint32_t tag;
};

// Byte for byte the std140 Globals block: a mat4 (64 bytes) and two vec4, 96 bytes with no
// padding. In use are time[0] in seconds, viewport[0] and [1] in physical pixels, and viewport[2]
// as the depth-buffer flag read by sprite_depth().
struct Globals {
    float view_proj[16];
    float time[4];
    float viewport[4];
};

// Sets the blend state for one alpha mode, and needs to be called whenever the program changes, as
// the modes share that state.
void blend_for(AlphaMode mode) {
    switch (mode) {
        case AlphaMode::Blend:
            glEnable(GL_BLEND);
            // Colour is weighted by the source alpha, but the alpha channel adds up as coverage,
            // so an image target ends with a usable alpha: 0.5 drawn over 0.5 gives 0.5 + 0.5 *
            // 0.5 = 0.75. Using the colour factors for alpha would give 0.5.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case AlphaMode::Additive:
            glEnable(GL_BLEND);
            // The source is added unweighted, so its alpha does not dim it; a shader that wants
            // fading multiplies its own colour.
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case AlphaMode::Opaque:
        case AlphaMode::Mask: glDisable(GL_BLEND); break;
    }
}

// Column-major orthographic map: world (x, y) around `center`, `half` world units to each side.
void ortho(float out[16], Vec2 center, Vec2 half, bool flip_y) {
    // Neither half extent may be 0, as both are divided by. With centre x 100 and half width 200,
    // sx is 0.005 and out[12] is -0.5, so x 300 maps to 1 and x -100 to -1. flip_y negates both y
    // terms, which mirrors the picture about the centre.
    std::fill(out, out + 16, 0.0f);
    float sx = 1 / half.x, sy = (flip_y ? -1 : 1) / half.y;
    out[0] = sx;
    out[5] = sy;
    out[10] = 1;
    out[12] = -center.x * sx;
    out[13] = -center.y * sy;
    out[15] = 1;
}

// One drawable of the frame.
enum class ItemKind : std::uint8_t { Sprite, Mesh, Gizmos };
// Sprite items fill `sprite` and `sprite_material`, mesh items `mesh`, `material` and `tag`; gizmo
// items need none of them. The pointers refer to components in the world, so an item is good for
// the frame it was collected in and no longer.
struct Item {
    Item(ItemKind k, RenderLayers l, float depth, std::uint32_t e, const Affine2& m)
        : kind(k), layers(l), z(depth), entity(e), affine(m) {}
    ItemKind kind;
    RenderLayers layers;
    float z;
    std::uint32_t entity;
    Affine2 affine;
    const Sprite* sprite = nullptr;
    const SpriteMaterial* sprite_material = nullptr;
    Handle<Mesh> mesh;
    Handle<Material> material;
    std::uint32_t tag = 0;
};

// A camera's values for this frame. `camera` points into the world's storage, like the pointers in
// Item; `scale` is the projection's, or 1 without one.
struct CameraItem {
    Entity entity;
    const Camera* camera;
    Vec2 translation;
    float scale;
    RenderLayers layers;
};

}  // namespace

// Owns the renderer's GL objects and its working lists, so the context must be current from
// creation to destruction. draw() collects items once, then for each camera runs draw_world_items
// and draw_gui. Both gather quads in sprite_batches and mesh instances in `instances`;
// flush_sprites and flush_meshes send them. Quads and instances are not held at the same time,
// which is what keeps the painter's order between the two kinds.
struct Renderer::Impl {
    GLuint sprite_program = 0;
    GLint sprite_sampler = -1;
    GLuint sprite_vao = 0, sprite_vbo = 0, quad_ebo = 0;
    GLuint instance_vbo = 0;
    GLuint globals_ubo = 0, material_ubo = 0;
    GLuint window_fbo = 0, window_texture = 0;
    int window_w = 0, window_h = 0;
    // The window encodes sRGB on write: window cameras draw into it, with no frame of our own to copy.
    bool window_is_srgb = false;
    // Keyed by asset handle and filled on first use. A map's nodes stay put, so a GpuImage pointer
    // held during a camera's pass survives uploads of other images; prune() removes entries, and
    // runs before such pointers are taken.
    std::map<Handle<Image>, GpuImage> images;
    std::map<Handle<Mesh>, GpuMesh> meshes;
    std::map<std::string, Program, std::less<>> programs;
    std::map<Handle<Material>, MaterialState> materials;
    // Keys already reported by log_once. They are kept for the renderer's lifetime, so a fault
    // that recurs each frame gives a single line.
    std::set<std::string> logged;
    Handle<Mesh> unit_quad;  // the GUI's material quads
    // The materials of the sprite quads gathered since the last flush; a batch's material number
    // is its place here plus one.
    std::vector<Handle<Material>> batch_materials;

    QuadBatches sprite_batches;
    std::vector<QuadVertex> vertices;
    std::vector<QuadBatches::Batch> batch_list;
    std::vector<InstanceData> instances;
    // Collected once a frame for all cameras, while `keys` is rebuilt per camera and refers to
    // items by index.
    std::vector<Item> items;
    std::vector<DrawKey> keys;
    std::vector<SpriteQuad> quads;
    // Per-frame lists, kept to reuse their storage.
    std::vector<GLuint> bound_textures;
    std::vector<CameraItem> cameras;
    std::vector<const UiQuad*> camera_gui;
    RenderStats stats;
    Globals globals{};

    // What the camera being drawn has, and the write masks and depth test the GL state holds.
    struct PassState {
        bool second = false;      // a second colour target
        bool depth = false;       // a depth buffer, keeping the nearest
        // -1 also means not chosen yet: the first draw into a camera with two targets then sets
        // the masks explicitly.
        int mask = -1;            // the target the colour masks let through; -1 both
        bool depth_test = false;
    } pass;

    // Timer queries of the last few frames, read back once they are that old.
    struct TimedFrame {
        // queries[i] and passes[i] belong together and grow together. `used` counts those of the
        // current round, which can be fewer than the slot holds from a busier frame.
        std::vector<GLuint> queries;
        std::vector<GpuPassTime> passes;  // what each query measures
        std::size_t used = 0;
        bool pending = false;
    };
    // The slots are used in turn, so one is read back when four timed frames have passed since it
    // was filled. Fewer slots raise the chance that reading makes the CPU wait.
    static constexpr std::size_t kTimedFrames = 4;
    std::array<TimedFrame, kTimedFrames> timed_frames;
    std::size_t timed_at = 0;
    TimedFrame* timing = nullptr;  // this frame's, while timing is on
    bool query_open = false;

    // GL ignores the name 0 in these deletions, so an Impl that create() gave up on halfway can be
    // destroyed the same way as a complete one.
    ~Impl() {
        for (auto& [h, g] : images) release_image(g);
        for (auto& [h, m] : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(5, m.buffers);
        }
        for (auto& [k, p] : programs)
            if (p.program) glDeleteProgram(p.program);
        if (sprite_program) glDeleteProgram(sprite_program);
        glDeleteVertexArrays(1, &sprite_vao);
        GLuint bufs[] = {sprite_vbo, quad_ebo, instance_vbo, globals_ubo, material_ubo};
        glDeleteBuffers(5, bufs);
        if (window_fbo) glDeleteFramebuffers(1, &window_fbo);
        if (window_texture) glDeleteTextures(1, &window_texture);
        for (TimedFrame& f : timed_frames)
            if (!f.queries.empty()) glDeleteQueries(static_cast<GLsizei>(f.queries.size()), f.queries.data());
    }

    // ---- GPU timing

    // Reads back the oldest frame's queries and starts this frame's, when timing is asked for.
    void begin_timing(World& world) {
        // Without the resource, or with it disabled, `timing` stays null and time_part does
        // nothing for the whole frame. Slots still pending are left alone and get read once timing
        // is on again.
        GpuTiming* out = world.get_resource_mut<GpuTiming>();
        timing = nullptr;
        if (!out || !out->enabled) return;
        TimedFrame& f = timed_frames[timed_at];
        timed_at = (timed_at + 1) % kTimedFrames;
        if (f.pending) {
            for (std::size_t i = 0; i < f.used; ++i) {
                GLuint64 ns = 0;
                // GL_QUERY_RESULT waits when the figure is not ready, which the age of the slot
                // makes unlikely. Results are in nanoseconds: 2,500,000 becomes 2.5 ms.
                glGetQueryObjectui64v(f.queries[i], GL_QUERY_RESULT, &ns);
                f.passes[i].ms = static_cast<double>(ns) / 1e6;
            }
            // Copies the first `used` entries alone, because later ones may be left from a frame
            // that had more parts.
            out->passes.assign(f.passes.begin(), f.passes.begin() + static_cast<std::ptrdiff_t>(f.used));
            ++out->frames;
        }
        f.used = 0;
        f.pending = true;
        timing = &f;
    }
    // Ends the open query, if any, and opens one for `part` of `camera`.
    void time_part(Entity camera, GpuPart part) {
        if (!timing) return;
        // GL allows one active GL_TIME_ELAPSED query at a time, so parts follow one another and
        // cannot nest.
        end_part();
        TimedFrame& f = *timing;
        // The slot has run out of query objects: one more is made and kept for later frames, with
        // its place in `passes`. After the busiest frame no more are created.
        if (f.used == f.queries.size()) {
            GLuint q = 0;
            glGenQueries(1, &q);
            f.queries.push_back(q);
            f.passes.emplace_back();
        }
        f.passes[f.used] = {camera, part, 0};
        glBeginQuery(GL_TIME_ELAPSED, f.queries[f.used++]);
        query_open = true;
    }
    // Harmless when nothing is open, so draw() can call it at the end whether or not timing ran.
    void end_part() {
        if (!query_open) return;
        glEndQuery(GL_TIME_ELAPSED);
        query_open = false;
    }

    // `key` decides what counts as the same fault, not the text: a repeated key is dropped even if
    // its message differs.
    void log_once(const std::string& key, const std::string& message) {
        if (logged.insert(key).second) log::write(log::Level::Error, kLog, message);
    }

    // ---- images

    // The GPU copy of an image, refreshed when the asset changed; null when there is none.
    GpuImage* gpu_image(World& world, Handle<Image> h) {
        auto& assets = world.resource_mut<Assets<Image>>();
        Image* image = assets.get_untracked(h);
        if (!image) return nullptr;
        // A first request creates an empty entry, whose texture 0 forces the upload below. Later
        // requests cost a version comparison unless the asset has changed.
        GpuImage& g = images[h];
        std::uint64_t v = assets.version(h);
        if (g.texture == 0 || g.version != v) {
            // The sampler is the image's own if it has one, else the default from ImageSettings,
            // else a default-made ImageSampler. It is applied at upload, so a later change of
            // ImageSettings does not reach pictures already uploaded.
            ImageSampler fallback = world.get_resource<ImageSettings>() ? world.resource<ImageSettings>().default_sampler : ImageSampler{};
            // A picture whose pixels go after the upload keeps where it has alpha, for sprites.
            if (!image->keep_cpu && !image->render_target) refresh_coverage(*image, v);
            upload_image(g, *image, image->sampler.value_or(fallback));
            g.version = v;
            // The texture now holds the picture, so the CPU copy goes; clear() alone would keep
            // its memory. Images marked keep_cpu and render targets keep theirs. The coverage has
            // to be worked out above, while the pixels still exist.
            if (!image->keep_cpu && !image->render_target) {
                image->data.clear();
                image->data.shrink_to_fit();
            }
        }
        return &g;
    }

    // Where a sprite's picture has alpha, worked out from its pixels before the upload may drop
    // them, and again after each change; none when the pixels went before a sprite showed it.
    const AlphaCoverage* sprite_coverage(World& world, Handle<Image> h) {
        auto& assets = world.resource_mut<Assets<Image>>();
        Image* image = assets.get_untracked(h);
        if (!image) return nullptr;
        const std::uint64_t v = assets.version(h);
        if (!image->data.empty()) refresh_coverage(*image, v);
        // Coverage of another version describes other pixels and is withheld. The pointer is owned
        // by the image asset and is valid while the asset keeps this coverage.
        return image->coverage && image->coverage->version == v ? image->coverage.get() : nullptr;
    }
    static void refresh_coverage(Image& image, std::uint64_t version) {
        // One scan of the pixels per version: sprites sharing a picture find the result already
        // stored.
        if (image.coverage && image.coverage->version == version) return;
        auto c = AlphaCoverage::of(image);
        if (c) c->version = version;
        image.coverage = c ? std::make_shared<const AlphaCoverage>(std::move(*c)) : nullptr;
    }

    // ---- meshes

    GpuMesh* gpu_mesh(World& world, Handle<Mesh> h) {
        auto& assets = world.resource_mut<Assets<Mesh>>();
        const Mesh* mesh = assets.get(h);
        // A mesh without vertices is treated like one that is not there, and flush_meshes then
        // drops its instances. Nothing is created for it in the cache.
        if (!mesh || mesh->positions.empty()) return nullptr;
        GpuMesh& g = meshes[h];
        std::uint64_t v = assets.version(h);
        if (g.vao && g.version == v) return &g;
        if (!g.vao) {
            glGenVertexArrays(1, &g.vao);
            glGenBuffers(5, g.buffers);
        }
        g.version = v;
        glBindVertexArray(g.vao);
        // Fills one vertex attribute. A stream counts as present only if it has exactly as many
        // elements as there are positions, so a short one cannot make the GPU read past its end;
        // otherwise the array is switched off and a constant is set. Such constants are the normal
        // +z, uv (0, 0) and white.
        auto attribute = [&](GLuint index, GLuint buffer, const void* data, std::size_t count, std::size_t n, GLint size,
                             std::initializer_list<float> fallback) {
            if (count == mesh->positions.size()) {
                glBindBuffer(GL_ARRAY_BUFFER, buffer);
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * n * sizeof(float)), data, GL_STATIC_DRAW);
                glEnableVertexAttribArray(index);
                glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, 0, nullptr);
            } else {
                glDisableVertexAttribArray(index);
                auto f = fallback.begin();
                glVertexAttrib4f(index, f[0], f[1], f[2], f[3]);
            }
        };
        attribute(0, g.buffers[0], mesh->positions.data(), mesh->positions.size(), 3, 3, {0, 0, 0, 1});
        attribute(1, g.buffers[1], mesh->normals.data(), mesh->normals.size(), 3, 3, {0, 0, 1, 0});
        attribute(2, g.buffers[2], mesh->uvs.data(), mesh->uvs.size(), 2, 2, {0, 0, 0, 0});
        attribute(3, g.buffers[3], mesh->colors.data(), mesh->colors.size(), 4, 4, {1, 1, 1, 1});
        // The vertex array object records the element buffer bound while it is bound itself, so
        // this must happen between the two glBindVertexArray calls. The draw then passes a null
        // index offset.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.buffers[4]);
        // The mesh has 16- or 32-bit indices; the element size picks the GL type, which the draw
        // call needs along with the count.
        std::visit(
            [&](const auto& idx) {
                using T = typename std::decay_t<decltype(idx)>::value_type;
                glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(T)), idx.data(), GL_STATIC_DRAW);
                g.count = static_cast<GLsizei>(idx.size());
                g.index_type = sizeof(T) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
            },
            mesh->indices);
        // Per-instance transform and tag from the shared instance buffer.
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
        // The attributes remember the buffer's name and offsets, not its contents, so flush_meshes
        // can refill instance_vbo for every batch without setting them again. Divisor 1 advances
        // them once per instance instead of once per vertex.
        glEnableVertexAttribArray(4);
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData), reinterpret_cast<void*>(offsetof(InstanceData, linear)));
        glVertexAttribDivisor(4, 1);
        glEnableVertexAttribArray(5);
        glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                              reinterpret_cast<void*>(offsetof(InstanceData, translation)));
        glVertexAttribDivisor(5, 1);
        glEnableVertexAttribArray(6);
        // The integer form of the call hands the tag over as a uint, as the shader declares it;
        // the plain form would convert it to float.
        glVertexAttribIPointer(6, 1, GL_UNSIGNED_INT, sizeof(InstanceData), reinterpret_cast<void*>(offsetof(InstanceData, tag)));
        glVertexAttribDivisor(6, 1);
        glBindVertexArray(0);
        return &g;
    }

    // ---- material programs

    // The shader text named by a path (read through the asset server) or given inline.
    std::optional<std::string> shader_text(World& world, const std::string& path, const std::string& inline_source) {
        // The path wins over inline text. The result is empty when there is no asset server or the
        // file cannot be read, and callers must keep that apart from an empty source.
        if (path.empty()) return inline_source;
        auto* server = world.get_resource<AssetServer>();
        if (!server) return std::nullopt;
        auto bytes = server->read(path);
        if (!bytes) {
            log_once("read:" + path, log::format("cannot read shader {}", bytes.error()));
            return std::nullopt;
        }
        return std::string(bytes->begin(), bytes->end());
    }

    // Finds or builds a program in two steps: the material's own slot while its version is
    // unchanged, then a key made of everything that shapes the shader text. Materials differing
    // merely in textures or uniform values thus share one program. The result is not null, but its
    // `program` is 0 when the shader failed.
    Program* program_for(World& world, Handle<Material> h, const Material& m, Geometry geometry) {
        auto& assets = world.resource<Assets<Material>>();
        MaterialState& st = materials[h];
        const auto g = static_cast<std::size_t>(geometry);
        if (st.program[g] && st.version[g] == assets.version(h)) return st.program[g];
        st.version[g] = assets.version(h);
        std::string defines = switch_defines(m);
        // Sprite programs never use the material's vertex stage.
        const bool own_vertex = geometry == Geometry::Mesh && (!m.vertex_shader.empty() || !m.vertex_source.empty());
        // The \x1f separators keep neighbouring fields from running together, so two different
        // materials cannot form the same key by chance. A shader file is represented by its path,
        // so materials naming the same path share the program without reading the file again.
        // Inline text counts only where no path is given.
        std::string key = std::string(geometry == Geometry::Sprite ? "sprite" : "mesh") + "\x1f" +
                          std::to_string(static_cast<int>(m.alpha_mode)) + std::to_string(static_cast<int>(m.target)) + "\x1f" +
                          (own_vertex ? m.vertex_shader : "") +
                          "\x1f" + m.fragment_shader + "\x1f" + (own_vertex && m.vertex_shader.empty() ? m.vertex_source : "") +
                          "\x1f" + (m.fragment_shader.empty() ? m.fragment_source : "") + "\x1f" + defines;
        auto found = programs.find(key);
        if (found != programs.end()) return st.program[g] = &found->second;
        auto frag = shader_text(world, m.fragment_shader, m.fragment_source);
        std::optional<std::string> vert;
        if (own_vertex) vert = shader_text(world, m.vertex_shader, m.vertex_source);
        // The entry is made before anything can fail, so each early return below leaves a
        // remembered failure: materials with this key find it and are not built again.
        Program& p = programs[key];
        st.program[g] = &p;
        if (!frag || (own_vertex && !vert)) return &p;  // a shader file is missing: logged by shader_text
        auto built = build_program(material_vertex(geometry, own_vertex ? &*vert : nullptr, defines),
                                   material_fragment(*frag, m.alpha_mode, m.target, defines));
        if (!built) {
            std::string shader = m.fragment_shader.empty() ? (m.vertex_shader.empty() ? std::string("inline material shader") : m.vertex_shader)
                                                           : m.fragment_shader;
            log_once("build:" + key, log::format("shader {} does not build: {}", shader, built.error()));
            return &p;
        }
        p.program = *built;
        // The binding points are fixed: 0 for Globals, filled by upload_globals, and 1 for
        // Material, filled by bind_material. A linked program may lack either block, for instance
        // when its shader does not use it; the index is then GL_INVALID_INDEX and must not be
        // bound.
        GLuint globals_index = glGetUniformBlockIndex(p.program, "Globals");
        if (globals_index != GL_INVALID_INDEX) glUniformBlockBinding(p.program, globals_index, 0);
        GLuint material_index = glGetUniformBlockIndex(p.program, "Material");
        if (material_index != GL_INVALID_INDEX) glUniformBlockBinding(p.program, material_index, 1);
        // A sampler's unit is stored in the program, so setting it once here is enough.
        // glUniform1i acts on the program in use, hence the glUseProgram first.
        if (geometry == Geometry::Sprite) {
            glUseProgram(p.program);
            glUniform1i(p.sampler_location("sprite_texture"), 0);
        }
        return &p;
    }

    // Binds a material's program, textures and uniform block; false when it cannot draw yet
    // (textures still loading) or at all (shader failed). For sprites, unit 0 is left to the
    // sprite's picture and the material's textures follow it.
    bool bind_material(World& world, Handle<Material> h, Geometry geometry = Geometry::Mesh) {
        const Material* m = world.resource<Assets<Material>>().get(h);
        if (!m) return false;
        Program* p = program_for(world, h, *m, geometry);
        if (!p || !p->program) return false;
        // The textures are all fetched before any is bound, because fetching may upload an image
        // and that changes the texture bound on the active unit. A missing texture also ends the
        // call before the program or any uniform is touched.
        std::vector<GLuint>& textures = bound_textures;
        textures.clear();
        for (const MaterialTexture& t : m->textures) {
            GpuImage* g = gpu_image(world, t.image);
            if (!g) return false;
            textures.push_back(g->texture);
        }
        // Checked last, so a material that cannot draw leaves the masks and the depth test alone.
        // It also fails when the material writes to a second target that this camera lacks.
        if (!writes(m->target, m->alpha_mode)) return false;
        glUseProgram(p->program);
        // A sprite material with two textures gets units 1 and 2, a mesh material with two gets 0
        // and 1.
        const std::size_t first_unit = geometry == Geometry::Sprite ? 1 : 0;
        for (std::size_t i = 0; i < textures.size(); ++i) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(first_unit + i));
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glUniform1i(p->sampler_location(m->textures[i].name), static_cast<GLint>(first_unit + i));
        }
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_UNIFORM_BUFFER, material_ubo);
        // A material without uniforms still sends one zero Vec4, so the buffer bound to point 1
        // has some storage.
        Vec4 empty{};
        const Vec4* data = m->uniforms.empty() ? &empty : m->uniforms.data();
        std::size_t n = std::max<std::size_t>(m->uniforms.size(), 1);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(n * sizeof(Vec4)), data, GL_STREAM_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, material_ubo);
        blend_for(m->alpha_mode);
        return true;
    }

    // ---- sprite batcher

    // Draws the gathered sprite quads, one call a batch; a batch whose material cannot draw
    // (shader failed, textures loading) is skipped.
    void flush_sprites(World& world) {
        if (sprite_batches.empty()) return;
        // Fills `vertices` batch after batch and leaves the batcher empty with the same view,
        // ready for more quads of this camera.
        sprite_batches.take(vertices, batch_list);
        bind_sprite_vertices();
        // Starts at 0 because bind_sprite_vertices has just put the plain sprite program in use; a
        // leading batch of plain sprites then needs no rebinding.
        std::uint32_t bound = 0;  // the material number whose program is in use
        for (const QuadBatches::Batch& b : batch_list) {
            if (b.material != bound) {
                bound = b.material;
                if (bound == 0) {
                    use_sprite_program();
                } else if (!bind_material(world, batch_materials[bound - 1], Geometry::Sprite)) {
                    // No batch has this number, so the next one binds afresh, even if it is plain:
                    // the failed attempt may have left other state behind. Another batch of the
                    // same material is tried and skipped again.
                    bound = std::numeric_limits<std::uint32_t>::max();  // rebinds for the next batch
                    continue;
                }
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, b.texture);
            // The shared index buffer covers kMaxQuads quads a call.
            for (std::size_t first = 0; first < b.quads; first += kMaxQuads) {
                // A batch of 40,000 quads becomes three calls, of 16,384, 16,384 and 7,232 quads.
                std::size_t n = std::min<std::size_t>(kMaxQuads, b.quads - first);
                // The index buffer counts from vertex 0, and the base vertex shifts it to this
                // run: with first_quad 10 and first 0, index 0 means vertex 40. The vertices need
                // not be sent again for each batch.
                glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_INT, nullptr,
                                         static_cast<GLint>((b.first_quad + first) * 4));
                ++stats.draw_calls;
            }
        }
        glBindVertexArray(0);
        // The numbers were places in this list, so it may be emptied only once the batches using
        // them are drawn.
        batch_materials.clear();
    }
    // Sizes the index buffer built in create(): 16,384 quads are 65,536 vertices and 98,304
    // indices. flush_sprites must not draw more than this in one call.
    static constexpr std::size_t kMaxQuads = 16384;

    // The material number of sprite quads drawn with `h` until the next flush.
    std::uint32_t sprite_material_number(Handle<Material> h) {
        // The same handle gets the same number until the next flush, which lets its quads join one
        // batch. The search is linear, and the 1 added keeps 0 free for the plain sprite program.
        auto found = std::find(batch_materials.begin(), batch_materials.end(), h);
        if (found == batch_materials.end()) found = batch_materials.insert(found, h);
        return static_cast<std::uint32_t>(found - batch_materials.begin()) + 1;
    }

    // Sets the colour masks and the depth test for a draw writing `target` with `mode`; false
    // (and nothing set) when the camera has no such target.
    bool writes(ColorTarget target, AlphaMode mode) {
        if (target == ColorTarget::Second && !pass.second) return false;
        // With a single target the masks stay open and are not touched. With two, one attachment
        // is opened and the other closed, so a material's draw cannot disturb the target it does
        // not write. `pass` mirrors the GL state to save repeated calls, so masks changed
        // elsewhere must be recorded in it.
        if (const int want = static_cast<int>(target); pass.second && pass.mask != want) {
            const GLboolean first = target == ColorTarget::First, second = !first;
            glColorMaski(0, first, first, first, first);
            glColorMaski(1, second, second, second, second);
            pass.mask = want;
        }
        // Additive draws switch the depth test off, which in GL also stops depth writes: they are
        // added over whatever is there and hide nothing drawn later. The other modes test and
        // write depth.
        if (const bool test = mode != AlphaMode::Additive; pass.depth && pass.depth_test != test) {
            if (test) glEnable(GL_DEPTH_TEST);
            else glDisable(GL_DEPTH_TEST);
            pass.depth_test = test;
        }
        return true;
    }

    // The plain sprite program and its blending, texture unit 0.
    void use_sprite_program() {
        // The result can be ignored, as the first target exists for every camera being drawn.
        writes(ColorTarget::First, AlphaMode::Blend);
        glUseProgram(sprite_program);
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(sprite_sampler, 0);
        blend_for(AlphaMode::Blend);
    }

    // The plain sprite program and `vertices` in the sprite vertex buffer.
    void bind_sprite_vertices() {
        use_sprite_program();
        glBindVertexArray(sprite_vao);
        glBindBuffer(GL_ARRAY_BUFFER, sprite_vbo);
        // New storage at each flush lets the driver keep the old contents for draws still under
        // way instead of waiting for them. The caller must have filled `vertices` beforehand.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(QuadVertex)), vertices.data(), GL_STREAM_DRAW);
    }

    void draw_lines(GLuint texture, const std::vector<GizmoLine>& lines) {
        // Borrows the sprite vertex buffer and program: two vertices a line, both at the middle of
        // the white texture, so the tint alone gives the colour. The index buffer is not used.
        vertices.clear();
        for (const GizmoLine& l : lines) {
            vertices.push_back({l.a.x, l.a.y, 0.5f, 0.5f, l.color.red, l.color.green, l.color.blue, l.color.alpha});
            vertices.push_back({l.b.x, l.b.y, 0.5f, 0.5f, l.color.red, l.color.green, l.color.blue, l.color.alpha});
        }
        if (vertices.empty()) return;
        bind_sprite_vertices();
        glBindTexture(GL_TEXTURE_2D, texture);
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertices.size()));
        ++stats.draw_calls;
        glBindVertexArray(0);
    }

    // `c` goes to the vertices as it is: a linear tint, or a material's parameters.
    void add_quad(GLuint texture, const Affine2& m, const SpriteQuad& q, const LinearRgba& c, std::uint32_t material = 0) {
        // The corners run top left, top right, bottom right, bottom left with y up, the order that
        // the index pattern 0 1 2, 0 2 3 expects. The uvs go the same way round with v growing
        // downwards, so uv.min belongs to the top left.
        Vec2 corners[4] = {{q.local.min.x, q.local.max.y}, {q.local.max.x, q.local.max.y}, {q.local.max.x, q.local.min.y}, {q.local.min.x, q.local.min.y}};
        Vec2 uvs[4] = {{q.uv.min.x, q.uv.min.y}, {q.uv.max.x, q.uv.min.y}, {q.uv.max.x, q.uv.max.y}, {q.uv.min.x, q.uv.max.y}};
        std::array<QuadVertex, 4> out;
        for (int i = 0; i < 4; ++i) {
            Vec2 p = m.apply(corners[i]);
            out[static_cast<std::size_t>(i)] = {p.x, p.y, uvs[i].x, uvs[i].y, c.red, c.green, c.blue, c.alpha, m.t.z};
        }
        sprite_batches.add(texture, material, out);
    }

    // ---- mesh batches

    void flush_meshes(World& world, Handle<Mesh> mesh, Handle<Material> material) {
        if (instances.empty()) return;
        GpuMesh* g = gpu_mesh(world, mesh);
        // Order matters: gpu_mesh may have to upload, and does its own binding, and bind_material
        // must have the program ready before the draw. Only after both succeed are the instances
        // sent.
        if (g && bind_material(world, material)) {
            glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(InstanceData)), instances.data(),
                         GL_STREAM_DRAW);
            glBindVertexArray(g->vao);
            glDrawElementsInstanced(GL_TRIANGLES, g->count, g->index_type, nullptr, static_cast<GLsizei>(instances.size()));
            glBindVertexArray(0);
            ++stats.draw_calls;
            stats.meshes += static_cast<std::uint32_t>(instances.size());
        }
        // Emptied even if nothing could be drawn, so a mesh whose material is still loading misses
        // this frame instead of slipping into the next batch.
        instances.clear();
    }

    static InstanceData instance(const Affine2& m, std::uint32_t tag) {
        return {{m.a, m.b, m.c, m.d}, {m.t.x, m.t.y, m.t.z, m.z_scale}, tag};
    }

    // Sends the whole Globals block, including the matrix, so ortho() must have written view_proj
    // first. Pending quads and meshes have to be flushed before it is called, or they would be
    // drawn with the new matrix.
    void upload_globals(double time, Vec2 viewport, bool depth_sorted = false) {
        globals.time[0] = static_cast<float>(time);
        globals.viewport[0] = viewport.x;
        globals.viewport[1] = viewport.y;
        globals.viewport[2] = depth_sorted ? 1.0f : 0.0f;
        glBindBuffer(GL_UNIFORM_BUFFER, globals_ubo);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(Globals), &globals, GL_STREAM_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, globals_ubo);
    }

    // ---- the frame

    static bool picture_failed(World& world, Handle<Image> h) {
        const auto* server = world.get_resource<AssetServer>();
        // Without an asset server nothing counts as failed: a picture that is absent is then
        // simply not drawn.
        return server && server->load_state(h) == LoadState::Failed;
    }

    // The stand-in box of a sprite whose picture cannot be loaded (the asset server logs the file).
    void draw_missing_picture(World& world, const Item& it, const TextureAtlasLayout* layout) {
        const auto box = missing_picture_box(*it.sprite, layout);
        GpuImage* white = box ? gpu_image(world, kWhiteImage) : nullptr;
        if (!white) return;
        const Rect whole{{0, 0}, {1, 1}};
        add_quad(white->texture, it.affine, {box->outline, whole}, MissingPictureBox::kOutline.to_linear());
        add_quad(white->texture, it.affine, {box->inside, whole}, MissingPictureBox::kInside.to_linear());
        ++stats.sprites;
    }

    void collect(World& world) {
        items.clear();
        // An entity without the visibility component counts as visible.
        auto visible = [](const InheritedVisibility* v) { return !v || v->visible; };
        for (auto [e, sprite, g, vis, layers, material] :
             world.query<Entity, const Sprite, const GlobalTransform, Opt<const InheritedVisibility>, Opt<const RenderLayers>,
                         Opt<const SpriteMaterial>>()) {
            if (!visible(vis)) continue;
            Item it{ItemKind::Sprite, layers ? *layers : RenderLayers{}, g.affine.t.z, e.index(), g.affine};
            it.sprite = &sprite;
            it.sprite_material = material;
            items.push_back(it);
        }
        for (auto [e, mesh, mat, g, vis, layers, tag] :
             world.query<Entity, const Mesh2d, const MeshMaterial2d, const GlobalTransform, Opt<const InheritedVisibility>,
                         Opt<const RenderLayers>, Opt<const MeshTag>>()) {
            if (!visible(vis)) continue;
            Item it{ItemKind::Mesh, layers ? *layers : RenderLayers{}, g.affine.t.z, e.index(), g.affine};
            it.mesh = mesh.mesh;
            it.material = mat.material;
            it.tag = tag ? tag->value : 0;
            items.push_back(it);
        }
        if (const Gizmos* gz = world.get_resource<Gizmos>(); gz && gz->config.enabled && !gz->last_frame().empty()) {
            // The largest z and entity number place the gizmo lines behind every other item of
            // their layer in the order, so they are drawn over it. One item stands for all lines
            // of the frame.
            Item it{ItemKind::Gizmos, gz->config.layers, std::numeric_limits<float>::max(), std::numeric_limits<std::uint32_t>::max(), Affine2{}};
            items.push_back(it);
        }
    }

    void draw_world_items(World& world, const CameraItem& cam) {
        keys.clear();
        for (std::uint32_t i = 0; i < items.size(); ++i) {
            const Item& it = items[i];
            // An item is drawn when it shares at least one layer with the camera: bits 0110 and
            // 0100 share 0100, while 0010 and 0100 share none. It is sorted under the first shared
            // layer, so its place can differ between cameras.
            RenderLayers shared{static_cast<std::uint8_t>(it.layers.bits & cam.layers.bits)};
            if (!shared.bits) continue;
            keys.push_back({cam.camera->order, shared.first(), it.z, it.entity, i});
        }
        sort_draw_keys(keys);
        auto& layouts = world.resource<Assets<TextureAtlasLayout>>();
        Handle<Mesh> batch_mesh;
        Handle<Material> batch_material;
        // Runs of sprites share a picture, a layout and a tint: each is looked up once a run.
        Handle<Image> last_image;
        GpuImage* last_gpu = nullptr;
        const AlphaCoverage* last_coverage = nullptr;
        std::optional<Handle<TextureAtlasLayout>> last_layout_handle;
        const TextureAtlasLayout* last_layout = nullptr;
        std::optional<Color> last_color;
        LinearRgba last_linear;
        for (const DrawKey& k : keys) {
            const Item& it = items[k.item];
            // Instances waiting here come earlier in the order than this item, so they must be
            // drawn before it. Sprites are flushed likewise when a mesh or the gizmos follow.
            if (it.kind != ItemKind::Mesh && !instances.empty()) flush_meshes(world, batch_mesh, batch_material);
            if (it.kind == ItemKind::Sprite) {
                // A picture that was not there is asked for again at the next sprite, since a null
                // last_gpu does not count as a cached answer.
                if (!last_gpu || it.sprite->image != last_image) {
                    last_image = it.sprite->image;
                    // The coverage is taken before gpu_image, which may drop the pixels it is
                    // worked out from.
                    last_coverage = sprite_coverage(world, last_image);
                    last_gpu = gpu_image(world, last_image);
                }
                GpuImage* g = last_gpu;
                const TextureAtlasLayout* layout = nullptr;
                if (it.sprite->atlas) {
                    // The empty optional differs from every handle, so the first atlas sprite does
                    // look its layout up. A null result is remembered as well and is not searched
                    // for again during the run.
                    if (last_layout_handle != it.sprite->atlas->layout) {
                        last_layout_handle = it.sprite->atlas->layout;
                        last_layout = layouts.get(it.sprite->atlas->layout);
                    }
                    layout = last_layout;
                }
                if (!g) {  // still loading (drawn once it is there), or failed (marked)
                    if (picture_failed(world, it.sprite->image)) draw_missing_picture(world, it, layout);
                    continue;
                }
                quads.clear();
                // May append several quads for one sprite; they share its transform and tint.
                // stats.sprites counts the sprite once.
                sprite_quads(*it.sprite, {static_cast<float>(g->width), static_cast<float>(g->height)}, layout, quads,
                             last_coverage);
                if (const SpriteMaterial* sm = it.sprite_material) {
                    const std::uint32_t material = sprite_material_number(sm->material);
                    // The parameters travel in the vertices in place of the tint, so sprites with
                    // different parameters can still share a batch. They skip the colour
                    // conversion, and the sprite's own colour is not applied.
                    const LinearRgba params{sm->params.x, sm->params.y, sm->params.z, sm->params.w};
                    for (const SpriteQuad& q : quads) add_quad(g->texture, it.affine, q, params, material);
                } else {
                    if (last_color != it.sprite->color) {
                        last_color = it.sprite->color;
                        last_linear = it.sprite->color.to_linear();
                    }
                    for (const SpriteQuad& q : quads) add_quad(g->texture, it.affine, q, last_linear);
                }
                ++stats.sprites;
            } else if (it.kind == ItemKind::Mesh) {
                flush_sprites(world);
                // Only neighbours in drawing order are instanced together: meshes sorted A, A, B,
                // A take three draws, because merging the last A with the first two would put it
                // under B.
                if (!instances.empty() && (it.mesh != batch_mesh || it.material != batch_material))
                    flush_meshes(world, batch_mesh, batch_material);
                batch_mesh = it.mesh;
                batch_material = it.material;
                instances.push_back(instance(it.affine, it.tag));
            } else {
                flush_sprites(world);
                GpuImage* white = gpu_image(world, kWhiteImage);
                if (!white) continue;
                draw_lines(white->texture, world.resource<Gizmos>().last_frame());
            }
        }
        // At most one of the two has anything left, as each kind flushes the other when it starts,
        // so the order of these calls does not matter.
        flush_meshes(world, batch_mesh, batch_material);
        flush_sprites(world);
        // The count runs from the last begin(), and the flushes in between do not reset it.
        stats.culled_quads += sprite_batches.culled();
    }

    // GUI quads of one camera: target units, y down, each clipped.
    void draw_gui(World& world, const std::vector<const UiQuad*>& gui, Vec2 logical, Vec2 physical, bool flip_y, double time) {
        if (gui.empty()) return;
        // The negative half height makes y point down. For an 800 by 600 target the centre is
        // (400, 300), so y 0 maps to 1, the top edge, and y 600 to -1. An image target flips this
        // once more.
        ortho(globals.view_proj, logical / 2, {logical.x / 2, -logical.y / 2}, flip_y);
        // begin() discards gathered quads, so the world's sprites must have been flushed already,
        // which draw_world_items does at its end.
        sprite_batches.begin({{0, 0}, logical});
        upload_globals(time, physical);
        std::optional<Rect> clip;
        bool first = true;
        Vec2 s = physical / logical;
        auto set_clip = [&](const std::optional<Rect>& c) {
            // `clip` starts empty, which is also a valid request for no clipping; `first` makes
            // the first call set the scissor state regardless.
            if (!first && c == clip) return;
            // The scissor applies when a draw call is made, not when a quad is gathered, so quads
            // under the old clip have to go out before it changes.
            flush_sprites(world);
            first = false;
            clip = c;
            if (!c) {
                glDisable(GL_SCISSOR_TEST);
                return;
            }
            glEnable(GL_SCISSOR_TEST);
            float x0 = std::max(c->min.x, 0.0f) * s.x, x1 = std::max(c->max.x, c->min.x) * s.x;
            // glScissor counts from the lower left. For a 600 pixel high window at scale 1, a clip
            // from y 100 to 150 starts at 600 - 150 = 450 and is 50 high. An image target is drawn
            // flipped, so there min.y is used directly.
            float y_top = flip_y ? c->min.y * s.y : physical.y - c->max.y * s.y;
            float h = std::max(c->max.y - c->min.y, 0.0f) * s.y;
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(y_top), static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(h));
        };
        for (const UiQuad* q : gui) {
            set_clip(q->clip);
            LinearRgba c = q->color.to_linear();
            if (!q->material.is_null()) {
                // Quads with a material are drawn as meshes, one call each, and those gathered
                // before them must go first to stay underneath.
                flush_sprites(world);
                Affine2 m;
                Vec2 size = q->rect.size();
                m.a = size.x;
                // Negative because the unit quad has y up and the GUI has y down. For a rectangle
                // from (10, 20) to (30, 60) the corner (0.5, 0.5) maps to (20 + 10, 40 - 20) =
                // (30, 20), the top right, so the texture stands upright.
                m.d = -size.y;
                m.t = {q->rect.center().x, q->rect.center().y, 0};
                instances.push_back(instance(m, 0));
                flush_meshes(world, unit_quad, q->material);
                continue;
            }
            GpuImage* g = gpu_image(world, q->image);
            if (!g) continue;
            // In y-down units the quad's "max y" is its bottom: swap so uv min stays at the top.
            SpriteQuad sq{{{q->rect.min.x, q->rect.max.y}, {q->rect.max.x, q->rect.min.y}}, q->uv};
            add_quad(g->texture, Affine2{}, sq, c);
        }
        flush_sprites(world);
        stats.culled_quads += sprite_batches.culled();
        // Clears and framebuffer copies obey the scissor too, so leaving it on would cut the next
        // camera's clear or the copy to the window.
        glDisable(GL_SCISSOR_TEST);
    }

    void ensure_window_target(int w, int h) {
        // The storage is made anew when the window size changes; the texture and framebuffer names
        // are kept, so what refers to them stays valid.
        if (window_fbo && w == window_w && h == window_h) return;
        if (!window_texture) glGenTextures(1, &window_texture);
        glBindTexture(GL_TEXTURE_2D, window_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (!window_fbo) glGenFramebuffers(1, &window_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, window_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, window_texture, 0);
        // Storage allocated without data has undefined contents. The clear gives black for a frame
        // in which no camera clears or covers the window.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window_w = w;
        window_h = h;
    }

    // GPU copies of assets that were removed go too.
    void prune(World& world) {
        const auto* image_assets = world.get_resource<Assets<Image>>();
        const auto* mesh_assets = world.get_resource<Assets<Mesh>>();
        const auto* material_assets = world.get_resource<Assets<Material>>();
        // A missing asset store stops the whole clean-up, since absence from a store that is not
        // there would say nothing about an asset.
        if (!image_assets || !mesh_assets || !material_assets) return;
        for (auto it = images.begin(); it != images.end();) {
            if (image_assets->contains(it->first)) {
                ++it;
                continue;
            }
            release_image(it->second);
            it = images.erase(it);
        }
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (mesh_assets->contains(it->first)) {
                ++it;
                continue;
            }
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(5, it->second.buffers);
            it = meshes.erase(it);
        }
        // Only the per-material slots go. The programs stay until the renderer is destroyed, as
        // other materials may share them.
        std::erase_if(materials, [&](const auto& m) { return !material_assets->contains(m.first); });
    }

    void draw(World& world, int w, int h, float scale_factor) {
        auto started = std::chrono::steady_clock::now();
        stats = RenderStats{};
        // Nothing is drawn for a window without area, and the world's RenderStats resource keeps
        // the figures of the last frame drawn, as the copy at the end is not reached.
        if (w <= 0 || h <= 0) return;
        prune(world);
        if (!window_is_srgb) ensure_window_target(w, h);
        begin_timing(world);
        collect(world);
        double time = world.get_resource<Time>() ? world.resource<Time>().elapsed_secs() : 0.0;

        cameras.clear();
        for (auto [e, cam, g, proj, layers] :
             world.query<Entity, const Camera, const GlobalTransform, Opt<const OrthographicProjection>, Opt<const RenderLayers>>()) {
            if (!cam.is_active) continue;
            cameras.push_back({e, &cam, g.affine.t.xy(), proj ? proj->scale : 1.0f, layers ? *layers : RenderLayers{}});
        }
        // Equal orders are settled by entity number, so cameras do not swap places from frame to
        // frame with the order of the query.
        std::stable_sort(cameras.begin(), cameras.end(), [](const CameraItem& a, const CameraItem& b) {
            return std::pair(a.camera->order, a.entity.index()) < std::pair(b.camera->order, b.entity.index());
        });
        // GUI quads per camera; unaddressed ones go to the first window camera.
        UiDrawList* gui_list = world.get_resource_mut<UiDrawList>();
        // Stays the null entity when no camera draws to the window; GUI quads without a camera are
        // then drawn by none.
        Entity first_window;
        for (const CameraItem& c : cameras)
            if (c.camera->target.is_window()) {
                first_window = c.entity;
                break;
            }

        glEnable(GL_FRAMEBUFFER_SRGB);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        Color default_clear = world.get_resource<ClearColor>() ? world.resource<ClearColor>().color : Color(Srgba::BLACK);
        for (const CameraItem& cam : cameras) {
            Vec2 physical, logical;
            bool to_image = !cam.camera->target.is_window();
            bool depth = false, second = false;
            if (to_image) {
                GpuImage* g = gpu_image(world, cam.camera->target.image);
                // A camera whose target image is missing or cannot be drawn into is skipped whole,
                // GUI quads included, and is not counted in the stats.
                if (!g || !ensure_framebuffer(*g)) continue;
                if (cam.camera->depth_sorted) {
                    depth = ensure_depth(*g);
                    if (!depth) log_once("depth", "a depth-sorted camera draws in order: no depth buffer on this driver");
                }
                // 0 means no second target, and it is still passed to attach_second: the
                // framebuffer may have one attached from an earlier camera or frame, which has to
                // come off.
                std::uint32_t also = 0;
                if (!cam.camera->second_target.is_null()) {
                    const GpuImage* s = gpu_image(world, cam.camera->second_target);
                    if (s && s->width == g->width && s->height == g->height) also = s->texture;
                    else if (s) log_once("second size", "a camera's second target is not the size of its first: not drawn into");
                }
                second = attach_second(*g, also) && also != 0;
                if (also && !second) log_once("second", "a camera's second target is not drawn into: the driver cannot draw into two");
                glBindFramebuffer(GL_FRAMEBUFFER, g->framebuffer);
                // For image targets one logical unit is one pixel. For the window the scale factor
                // divides: 1600 by 1200 pixels at factor 2 are 800 by 600 logical units.
                physical = logical = {static_cast<float>(g->width), static_cast<float>(g->height)};
            } else {
                glBindFramebuffer(GL_FRAMEBUFFER, window_is_srgb ? 0 : window_fbo);
                physical = {static_cast<float>(w), static_cast<float>(h)};
                logical = physical / scale_factor;
            }
            ++stats.cameras;
            time_part(cam.entity, GpuPart::World);  // the clear included
            glViewport(0, 0, static_cast<GLsizei>(physical.x), static_cast<GLsizei>(physical.y));
            GLbitfield clear = 0;
            if (cam.camera->clear != ClearMode::None) {
                LinearRgba c = (cam.camera->clear == ClearMode::Custom ? cam.camera->clear_color : default_clear).to_linear();
                glClearColor(c.red, c.green, c.blue, c.alpha);
                clear |= GL_COLOR_BUFFER_BIT;
            }
            // Set before the clear while the colour masks are all open, so a clear reaches both
            // targets. The last value records that the depth test is on exactly when it is enabled
            // just below.
            pass = {second, depth, -1, depth};
            if (depth) {
                glEnable(GL_DEPTH_TEST);
                // Passing equal depths lets later quads at the same z cover earlier ones, and lets
                // z 0, whose depth equals the cleared 1.0, be drawn at all.
                glDepthFunc(GL_LEQUAL);
                // A depth clear does nothing while depth writes are masked. The depth is cleared
                // even when the camera keeps its colours.
                glDepthMask(GL_TRUE);
                glClearDepth(1.0);
                clear |= GL_DEPTH_BUFFER_BIT;
            }
            if (clear) glClear(clear);
            // Image rows run top to bottom in memory, so image targets are drawn flipped.
            Vec2 half = logical * (cam.scale / 2);
            // A scale above 1 shows more of the world: 800 by 600 logical units at scale 0.5 give
            // half extents (200, 150), so 400 by 300 world units are seen.
            ortho(globals.view_proj, cam.translation, half, to_image);
            // The batcher gets the same rectangle the matrix maps, so what it leaves out is
            // outside the picture. With a depth buffer it may merge freely.
            sprite_batches.begin({cam.translation - half, cam.translation + half}, !depth);
            upload_globals(time, physical, depth);
            draw_world_items(world, cam);
            glDisable(GL_DEPTH_TEST);
            pass.depth = pass.depth_test = false;  // GUI quads go on top
            if (gui_list) {
                camera_gui.clear();
                for (const auto& q : gui_list->quads)
                    if (q.camera == cam.entity || (q.camera == Entity() && cam.entity == first_window)) camera_gui.push_back(&q.quad);
                // A part is opened only when there are quads, so a camera without a GUI reports no
                // Gui time.
                if (!camera_gui.empty()) time_part(cam.entity, GpuPart::Gui);
                draw_gui(world, camera_gui, logical, physical, to_image, time);
            }
            // The masks outlast a framebuffer change, so a closed one would otherwise spoil the
            // next camera's clear and draws.
            if (second) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            pass = {};
        }
        // Emptied after the last camera, since each of them picks its own quads from the same
        // list.
        if (gui_list) gui_list->clear();

        // Off before the copy, so the encoded values are neither decoded nor encoded again.
        glDisable(GL_FRAMEBUFFER_SRGB);
        if (!window_is_srgb) {
            // The window frame, already sRGB-encoded, is copied as it is.
            time_part(Entity(), GpuPart::Present);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, window_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // Ends whichever part is still open: the copy, or the last camera's when the window is
        // drawn into directly.
        end_part();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_BLEND);
        glUseProgram(0);
        stats.frame_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (auto* out = world.get_resource_mut<RenderStats>()) *out = stats;
    }
};

// Needs a current GL context. Only the sprite shader can make it fail; material shaders are built
// when first drawn and their failures are logged instead.
base::Result<std::unique_ptr<Renderer>> Renderer::create() {
    std::unique_ptr<Renderer> r(new Renderer());
    r->impl_ = std::make_unique<Impl>();
    Impl& im = *r->impl_;
    std::string prelude = std::string("#version 330 core\n") + kGlobalsBlock;
    auto sprite = build_program(prelude + kSpriteVertexInputs + kSpriteVertex, prelude + kSpriteFragment);
    if (!sprite) return base::error("the sprite shader does not build: " + sprite.error());
    im.sprite_program = *sprite;
    im.sprite_sampler = glGetUniformLocation(im.sprite_program, "sprite_texture");
    // The starting value picks the copy path if the query gives no answer. Direct drawing needs a
    // window that encodes sRGB, or blending would not happen in linear space there.
    GLint encoding = GL_LINEAR;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    const char* copy = std::getenv("DM_WINDOW_COPY");  // "1": the copy path, for comparing
    im.window_is_srgb = encoding == GL_SRGB && !(copy && std::string_view(copy) == "1");
    glUniformBlockBinding(im.sprite_program, glGetUniformBlockIndex(im.sprite_program, "Globals"), 0);

    GLuint bufs[5];
    glGenBuffers(5, bufs);
    im.sprite_vbo = bufs[0];
    im.quad_ebo = bufs[1];
    im.instance_vbo = bufs[2];
    im.globals_ubo = bufs[3];
    im.material_ubo = bufs[4];
    glGenVertexArrays(1, &im.sprite_vao);
    // The vertex array records the attribute layout and, further down, the index buffer, so a
    // flush binds this one object. The four attributes must match kSpriteVertexInputs and
    // QuadVertex.
    glBindVertexArray(im.sprite_vao);
    glBindBuffer(GL_ARRAY_BUFFER, im.sprite_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), reinterpret_cast<void*>(offsetof(QuadVertex, depth)));
    std::vector<std::uint32_t> indices;
    // Two triangles a quad, around its first corner: quad 1 gives 4, 5, 6 and 4, 6, 7. The buffer
    // never changes after this.
    indices.reserve(Impl::kMaxQuads * 6);
    for (std::uint32_t q = 0; q < Impl::kMaxQuads; ++q)
        for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(q * 4 + k);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, im.quad_ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    return r;
}

// Defined here because destroying impl_ needs the complete Impl.
Renderer::~Renderer() = default;

void Renderer::draw(World& world, int width, int height, float scale_factor) {
    // Made on the first draw because create() has no world. Keeping the handle lets all material
    // quads of the GUI share one mesh; without a mesh store it stays null and is tried again next
    // frame.
    if (impl_->unit_quad.is_null()) {
        if (auto* meshes = world.get_resource_mut<Assets<Mesh>>()) impl_->unit_quad = meshes->add(Mesh::rectangle(1, 1));
    }
    impl_->draw(world, width, height, scale_factor);
}

std::uint32_t Renderer::texture_of(World& world, Handle<Image> image) {
    // May upload the image, so it too needs the context current. 0 means the image asset does not
    // exist yet.
    GpuImage* g = impl_->gpu_image(world, image);
    return g ? g->texture : 0;
}

}  // namespace engine::render
