/*
 * Builds a game map, pictures it through a temporary camera and writes the result as a PNG. During
 * static initialisation it registers one generator for each map id and one for the menu backdrop,
 * all flagged for the main thread, where they share one GL context. When such a generator runs,
 * the data folder is redirected first, then the map is built and rendered, and the file is written
 * last. The redirection changes state of the whole process: an environment variable, the game's
 * paths and the map caches.
 */
#include "tools/assets/cover_renderer.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/os/window.h"
#include "engine/render/frame_capture.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/scene/camera_3d.h"
#include "engine/scene/world_environment.h"
#include "scripts/maps/maps.h"
#include "scripts/menu.h"
#include "tools/assets/image_writer.h"

namespace kestro::content {

namespace fs = std::filesystem;

namespace {

// Frames run before the picture is taken, so particles and fades settle.
constexpr int WARM_FRAMES = 4;

struct Gpu {
    // Members are destroyed in reverse order, so the renderer goes first, while its window still
    // exists.
    std::unique_ptr<Window> window;
    Renderer renderer;
};

// One headless context for the whole run; null when the machine cannot make one.
Gpu* gpu() {
    // Runs once; a failure is remembered as null, so later pictures neither try again nor repeat
    // the message.
    static std::unique_ptr<Gpu> g = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto out = std::make_unique<Gpu>();
        out->window = std::make_unique<Window>();
        // The order matters: init() is reached only with an open window that has GL.
        if (!out->window->open("kestro_assets", 64, 64, false) || !out->window->has_gl() ||
            !out->renderer.init()) {
            std::fprintf(stderr, "covers: no GL context (%s), not drawn\n", out->renderer.error().c_str());
            out.reset();
        }
        return out;
    }();
    if (g) g->window->make_current();
    return g.get();
}

// Looks at direct children only; with an environment nested deeper, render() gives no picture.
bool has_environment(const Node* root) {
    for (const auto& child : root->children())
        if (dynamic_cast<const WorldEnvironment*>(child.get())) return true;
    return false;
}

}  // namespace

void CoverRenderer::use_folder(const AssetFolder& folder) {
    std::error_code ec;
    const fs::path root = fs::absolute(folder.root, ec);
    fs::path data = root.parent_path();
    if (root.filename() != "assets") {
        // The game reads "<data root>/assets/...": a link gives it that name.
        data = fs::temp_directory_path() / ("kestro_assets_" + std::to_string(::getpid()));
        fs::create_directories(data, ec);
        // This runs again for each picture in the same process, so the link from the previous call
        // is dropped first; remove() deletes the link itself, not the folder behind it.
        fs::remove(data / "assets", ec);
        fs::create_directory_symlink(root, data / "assets", ec);
    }
    setenv("KESTRO_DATA", data.c_str(), 1);
    // Comes after setenv, so that paths and maps held from the previous folder are not used again.
    Paths::reload();
    Maps::clear_caches();
}

std::optional<Image> CoverRenderer::render(int map_id, int width, int height, const View& view) {
    Gpu* g = gpu();
    if (!g) return std::nullopt;
    MapMeta meta = Maps::build(map_id, 1.0f);
    if (!meta.node || !has_environment(meta.node.get())) return std::nullopt;
    SceneTree tree;
    // The tree takes the map over and meta.node is empty from here on; the spawn fields stay
    // usable.
    Node3D* map = tree.root()->add_child(std::move(meta.node));
    const float yaw = meta.spawn_yaw + view.turn;
    // At yaw 0 this is -z. With the spawn at the origin and COVER_VIEW, the eye is at (0, 4, 3)
    // and looks at (0, 3, -40).
    const Vec3 forward(-std::sin(yaw), 0.0f, -std::cos(yaw));
    const Vec3 eye = meta.spawn - forward * view.back + Vec3(0.0f, view.up, 0.0f);
    const Vec3 at = meta.spawn + forward * view.ahead + Vec3(0.0f, view.look_up, 0.0f);
    auto* cam = map->emplace_child<Camera3D>("CoverCam");
    cam->set_transform(Transform3D::translated(eye).looking_at(at));
    cam->fov_deg = 70.0f;
    cam->make_current();

    RenderTarget target;
    if (!target.create(width, height, GL_RGBA8, false)) return std::nullopt;
    for (int i = 0; i < WARM_FRAMES; ++i) {
        tree.frame(1.0 / 30.0);
        g->renderer.render(tree.root(), width, height, 1.0 / 30.0, target.framebuffer());
    }
    g->renderer.draw_overlays(nullptr, width, height, target.framebuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    Image img;
    img.width = width;
    img.height = height;
    img.channels = 4;
    img.pixels = FrameCapture::read_pixels(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Every fourth byte is alpha; setting it to 255 makes the picture opaque whatever the drawing
    // left there.
    for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
    return img;
}

namespace {

// A map without a builder yet writes nothing and is drawn on a later run, once it has one.
bool write_render(const AssetFolder& folder, const std::string& file, int map_id, int w, int h,
                  const CoverRenderer::View& view) {
    CoverRenderer::use_folder(folder);
    std::optional<Image> img = CoverRenderer::render(map_id, w, h, view);
    return !img || ImageWriter::png(folder.path(file), *img);
}

const bool COVERS_REGISTERED = [] {
    for (int id = 0; id < Maps::MAP_COUNT; ++id) {
        // Captured by value below, as the lambda runs after this loop has ended.
        const std::string file = MenuUI::cover_path(id);
        GeneratorRegistry::Add({"cover_" + std::to_string(id),
                                {file},
                                [id, file](const AssetFolder& f) {
                                    return write_render(f, file, id, CoverRenderer::COVER_W,
                                                        CoverRenderer::COVER_H,
                                                        CoverRenderer::cover_view(id));
                                },
                                true});
    }
    GeneratorRegistry::Add({"menu_bg",
                            {MenuUI::BACKDROP},
                            [](const AssetFolder& f) {
                                return write_render(f, MenuUI::BACKDROP, CoverRenderer::BACKDROP_MAP,
                                                    CoverRenderer::BACKDROP_W, CoverRenderer::BACKDROP_H,
                                                    CoverRenderer::BACKDROP_VIEW);
                            },
                            true});
    return true;
}();

}  // namespace

}  // namespace kestro::content
