// The tool's surfaces, skies, sprites and menu pictures, read back as the game reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/assets/image_loader.h"
#include "engine/scene/texture.h"
#include "map_fixtures.h"
#include "scripts/maps/maps.h"
#include "scripts/menu.h"
#include "scripts/world_fx.h"
#include "tests/render_gl_context.h"
#include "tools/assets/asset_generator.h"
#include "tools/assets/content_tool.h"
#include "tools/assets/cover_renderer.h"
#include "tools/assets/sky_painter.h"
#include "tools/assets/sprite_painter.h"
#include "tools/assets/surface_painter.h"

using namespace kestro;
using namespace kestro::content;

namespace {

bool run_generator(const std::string& name, const fixtures::DataRoot& data) {
    const Generator* g = GeneratorRegistry::find(name);
    return g && g->write(AssetFolder{(data.dir / "assets").string()});
}

// Mean of channel c over one column (or one row) of an 8-bit picture.
float channel(const Image& img, int x, int y, int c) {
    return img.pixels[(static_cast<size_t>(y) * img.width + x) * img.channels + c] / 255.0f;
}

// The change across each wrap (last column to first, last row to first) and the largest change
// between two neighbouring columns or rows inside the picture. A picture that tiles has no step at
// its wrap beyond the edges its own pattern has inside (a joint, a window frame).
struct Seams {
    float wrap_x, inner_x, wrap_y, inner_y;
};

Seams seams(const Image& img) {
    const int w = img.width, h = img.height;
    auto column_step = [&](int a, int b) {
        float s = 0.0f;
        for (int c = 0; c < img.channels; ++c)
            for (int y = 0; y < h; ++y) s += std::abs(channel(img, a, y, c) - channel(img, b, y, c));
        return s;
    };
    auto row_step = [&](int a, int b) {
        float s = 0.0f;
        for (int c = 0; c < img.channels; ++c)
            for (int x = 0; x < w; ++x) s += std::abs(channel(img, x, a, c) - channel(img, x, b, c));
        return s;
    };
    Seams s{column_step(w - 1, 0), 0.0f, row_step(h - 1, 0), 0.0f};
    for (int x = 0; x + 1 < w; ++x) s.inner_x = std::max(s.inner_x, column_step(x, x + 1));
    for (int y = 0; y + 1 < h; ++y) s.inner_y = std::max(s.inner_y, row_step(y, y + 1));
    return s;
}

Vec3 mean_srgb(const Image& img) {
    Vec3 sum(0.0f);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            sum += Vec3(channel(img, x, y, 0), channel(img, x, y, 1), channel(img, x, y, 2));
    return sum / static_cast<float>(img.width * img.height);
}

float brightness(const Image& hdr, int x, int y) {
    const float* p = &hdr.hdr_pixels[(static_cast<size_t>(y) * hdr.width + x) * hdr.channels];
    return p[0] + p[1] + p[2];
}

}  // namespace

TEST(SurfacePainter, EverySetIsWrittenAsTheGameReadsItAndTiles) {
    fixtures::DataRoot data;
    for (const std::string& name : SurfacePainter::names()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(run_generator("pbr_" + name, data));
        const std::string dir = std::string(Maps::PBR) + name + "/";
        const struct {
            const char* file;
            int channels;
        } FILES[] = {
            {"color.jpg", 3}, {"normal.jpg", 3}, {"rough.jpg", 3}, {"ao.jpg", 3}};  // JPEG keeps grey as RGB
        for (const auto& f : FILES) {
            std::optional<Image> img = ImageLoader::load(Paths::resolve(dir + f.file));
            ASSERT_TRUE(img) << f.file;
            EXPECT_EQ(img->width, SurfacePainter::SIZE) << f.file;
            EXPECT_EQ(img->height, SurfacePainter::SIZE) << f.file;
            EXPECT_EQ(img->channels, f.channels) << f.file;
        }
        // The painted pictures, before the file's compression, run on across both wraps.
        std::optional<SurfacePictures> p = SurfacePainter::paint(name);
        ASSERT_TRUE(p);
        for (const Image* img : {&p->color, &p->normal, &p->rough}) {
            const Seams s = seams(*img);
            EXPECT_LE(s.wrap_x, s.inner_x * 1.05f + 0.5f);
            EXPECT_LE(s.wrap_y, s.inner_y * 1.05f + 0.5f);
        }
    }
}

TEST(SurfacePainter, SameSeedGivesTheSameBytesAndUnknownNamesNothing) {
    for (const std::string& name : SurfacePainter::names()) {
        std::optional<SurfacePictures> a = SurfacePainter::paint(name, 64),
                                       b = SurfacePainter::paint(name, 64);
        ASSERT_TRUE(a && b) << name;
        EXPECT_EQ(a->color.pixels, b->color.pixels) << name;
        EXPECT_EQ(a->normal.pixels, b->normal.pixels) << name;
        EXPECT_EQ(a->ao.pixels, b->ao.pixels) << name;
    }
    EXPECT_FALSE(SurfacePainter::paint("Marble999"));
}

// The pictures kept for the models are painted once, whichever worker thread asks first, and are the
// pictures the set's files hold.
TEST(SurfacePainter, KeptPicturesAreTheSetsFiles) {
    fixtures::DataRoot data;
    for (const char* name : {"Ground106", "Bricks076A"}) {
        SCOPED_TRACE(name);
        std::vector<const SurfacePictures*> got(6);
        std::vector<std::thread> workers;
        for (auto& g : got) workers.emplace_back([&g, name] { g = SurfacePainter::painted(name); });
        for (auto& w : workers) w.join();
        ASSERT_NE(got[0], nullptr);
        for (const SurfacePictures* g : got) EXPECT_EQ(g, got[0]);
        std::optional<SurfacePictures> fresh = SurfacePainter::paint(name);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(got[0]->color.pixels, fresh->color.pixels);
        EXPECT_EQ(got[0]->normal.pixels, fresh->normal.pixels);
        EXPECT_EQ(got[0]->rough.pixels, fresh->rough.pixels);

        ASSERT_TRUE(run_generator(std::string("pbr_") + name, data));
        const std::string dir = std::string(Maps::PBR) + name + "/";
        const struct {
            const char* file;
            const Image& painted;
        } FILES[] = {
            {"color.jpg", got[0]->color}, {"normal.jpg", got[0]->normal}, {"rough.jpg", got[0]->rough}};
        for (const auto& f : FILES) {
            std::optional<Image> img = ImageLoader::load(Paths::resolve(dir + f.file));
            ASSERT_TRUE(img) << f.file;
            ASSERT_EQ(img->width, f.painted.width);
            double diff = 0.0;
            for (int y = 0; y < img->height; ++y)
                for (int x = 0; x < img->width; ++x)
                    for (int c = 0; c < f.painted.channels; ++c)
                        diff += std::abs(channel(*img, x, y, c) - channel(f.painted, x, y, c));
            // Only the file's compression between them.
            EXPECT_LT(diff * 255.0 / (double(img->width) * img->height * f.painted.channels), 4.0) << f.file;
        }
    }
    EXPECT_EQ(SurfacePainter::painted("Marble999"), nullptr);
}

// Each set must read as what its name says: the broad colour of the picture.
TEST(SurfacePainter, EachSetHasTheColourOfItsMaterial) {
    enum Look { GREEN, RED, DARK, GREY, BROWN };
    const struct {
        const char* name;
        Look look;
    } CASES[] = {
        {"Grass001", GREEN},   {"Grass004", GREEN},          {"Bricks076A", RED},
        {"Bricks085", RED},    {"Asphalt031", DARK},         {"Asphalt033", DARK},
        {"Concrete034", GREY}, {"Concrete048", GREY},        {"Granite005A", GREY},
        {"Metal032", GREY},    {"CorrugatedSteel009", GREY}, {"PavingStones126A", GREY},
        {"Ground106", BROWN},  {"Planks037A", BROWN},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.name);
        std::optional<SurfacePictures> p = SurfacePainter::paint(c.name, 128);
        ASSERT_TRUE(p);
        const Vec3 m = mean_srgb(p->color);
        const float spread = std::max({m.x, m.y, m.z}) - std::min({m.x, m.y, m.z});
        switch (c.look) {
            case GREEN:
                EXPECT_TRUE(m.y > m.x * 1.15f && m.y > m.z * 1.5f) << m.x << " " << m.y << " " << m.z;
                break;
            case RED:
                EXPECT_GT(m.x, m.y * 1.25f);
                break;  // with the grey mortar
            case DARK:
                EXPECT_LT(m.x + m.y + m.z, 3 * 0.35f);
                break;
            case GREY:
                EXPECT_LT(spread, 0.06f);
                EXPECT_GT(m.x, 0.35f);
                break;
            case BROWN:
                EXPECT_TRUE(m.x > m.y && m.y > m.z && m.x < 0.6f);
                break;
        }
    }
}

// The forest ground's shader takes a detail grey of 0.64 as no change.
TEST(SurfacePainter, ForestDetailPictureIsNeutralOnAverage) {
    fixtures::DataRoot data;
    ASSERT_TRUE(run_generator("pbr_Ground106", data));
    std::optional<Image> img =
        ImageLoader::load(Paths::resolve(std::string(Maps::PBR) + "Ground106/rough.jpg"));
    ASSERT_TRUE(img);
    double sum = 0.0;
    for (uint8_t v : img->pixels) sum += v / 255.0;
    EXPECT_NEAR(sum / img->pixels.size(), 0.64, 0.02);
}

TEST(SkyPainter, EverySkyLoadsAsThePanoramaTheEnvironmentUses) {
    fixtures::DataRoot data;
    for (const SkyPainter::Sky& sky : SkyPainter::skies()) {
        SCOPED_TRACE(sky.key);
        ASSERT_TRUE(run_generator(std::string("sky_") + sky.key, data));
        std::shared_ptr<Texture> tex = Maps::_tex(std::string(Maps::SKY) + sky.key + ".hdr");
        ASSERT_TRUE(tex);
        const Image& img = tex->image();
        EXPECT_TRUE(img.is_hdr());
        EXPECT_EQ(img.channels, 3);
        EXPECT_EQ(img.width, SkyPainter::WIDTH);
        EXPECT_EQ(img.height, SkyPainter::HEIGHT);
        // The left and right columns meet without a step: no larger than between any two inside.
        const int w = img.width;
        auto step = [&](int a, int b) {
            float s = 0.0f;
            for (int y = 0; y < img.height; ++y) s += std::abs(brightness(img, a, y) - brightness(img, b, y));
            return s;
        };
        float inner = 0.0f;
        for (int x = 0; x + 1 < w; x += 7) inner = std::max(inner, step(x, x + 1));
        EXPECT_LE(step(w - 1, 0), inner * 1.05f + 0.01f);
    }
}

// The world effects turn these skies by where the sun is painted: it must be there, and as high as
// the time of day puts it; the night has no sun and shows stars.
TEST(SkyPainter, TheSunIsPaintedWhereTheWorldEffectsLookForIt) {
    const struct {
        const char* key;
        float elev_deg;
    } CASES[] = {{"day", 52.0f}, {"sunset", 9.0f}, {"misty", 45.0f}};
    const int w = 512, h = 256;
    float day_peak = 0.0f;
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.key);
        std::optional<Image> img = SkyPainter::paint(c.key, w, h);
        ASSERT_TRUE(img);
        int bx = 0, by = 0;
        float best = -1.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (brightness(*img, x, y) > best) {
                    best = brightness(*img, x, y);
                    bx = x;
                    by = y;
                }
        EXPECT_NEAR((bx + 0.5f) / w, WorldFx::sun_u(c.key), 1.5f / w);
        EXPECT_NEAR(90.0f - (by + 0.5f) / h * 180.0f, c.elev_deg, 1.5f * 180.0f / h);
        if (std::string(c.key) == "day") day_peak = best;
    }
    std::optional<Image> night = SkyPainter::paint("night", w, h);
    ASSERT_TRUE(night);
    float peak = 0.0f, median_sum = 0.0f;
    int stars = 0;
    for (int y = 1; y < h / 2 - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const float b = brightness(*night, x, y);
            peak = std::max(peak, b);
            median_sum += b;
            // A star: far brighter than the sky beside it.
            if (b > 10.0f * brightness(*night, x - 1, y) && b > 10.0f * brightness(*night, x + 1, y)) ++stars;
        }
    EXPECT_LT(peak, day_peak * 0.1f);
    EXPECT_GT(stars, 30);
    EXPECT_LT(median_sum / ((h / 2 - 2) * (w - 2)), 0.5f);  // a dark sky
}

TEST(SkyPainter, SameKeyGivesTheSameSky) {
    std::optional<Image> a = SkyPainter::paint("sunset", 128, 64), b = SkyPainter::paint("sunset", 128, 64);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->hdr_pixels, b->hdr_pixels);
    EXPECT_FALSE(SkyPainter::paint("aurora"));
}

TEST(SpritePainter, BillboardsStandOnTheBottomEdgeWithClearSides) {
    fixtures::DataRoot data;
    for (const std::string& file : SpritePainter::trees()) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(run_generator("billboard_" + file.substr(0, file.find('.')), data));
        std::optional<Image> img = ImageLoader::load(Paths::resolve(std::string(Maps::BB) + file));
        ASSERT_TRUE(img);
        ASSERT_EQ(img->channels, 4);
        EXPECT_EQ(img->width, SpritePainter::TREE_W);
        EXPECT_EQ(img->height, SpritePainter::TREE_H);
        auto alpha = [&](int x, int y) { return channel(*img, x, y, 3); };
        const int w = img->width, h = img->height;
        // The trunk reaches the last row in the middle; the bottom corners and the sides are clear.
        EXPECT_GT(alpha(w / 2, h - 1), 0.9f);
        EXPECT_EQ(alpha(0, h - 1), 0.0f);
        EXPECT_EQ(alpha(w - 1, h - 1), 0.0f);
        float left = 0.0f, right = 0.0f, edges = 0.0f;
        for (int y = 0; y < h; ++y) {
            edges += alpha(0, y) + alpha(w - 1, y);
            for (int x = 0; x < w / 2; ++x) {
                left += alpha(x, y);
                right += alpha(w - 1 - x, y);
            }
        }
        EXPECT_LT(edges, 0.02f * h);
        // Three crossed quads show the same picture: a lopsided tree would read wrong from some sides.
        EXPECT_NEAR(left / right, 1.0f, 0.2f);
        EXPECT_GT(left + right, 0.05f * w * h);  // there is a tree
    }
}

TEST(SpritePainter, FireflyAndMoonAreRoundWithAlpha) {
    fixtures::DataRoot data;
    const struct {
        const char* generator;
        const char* file;
    } CASES[] = {{"firefly", Maps::FIREFLY}, {"moon", Maps::MOON}};
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(run_generator(c.generator, data));
        std::optional<Image> img = ImageLoader::load(Paths::resolve(c.file));
        ASSERT_TRUE(img);
        ASSERT_EQ(img->channels, 4);
        EXPECT_EQ(img->width, img->height);
        const int n = img->width;
        EXPECT_GT(channel(*img, n / 2, n / 2, 3), 0.95f);
        for (auto [x, y] : {std::pair{0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}})
            EXPECT_LT(channel(*img, x, y, 3), 0.05f);
    }
}

// The covers are drawn by the game's renderer from the game's own map builds.
TEST(CoverRenderer, DrawsABuiltMapAndNothingForAMapWithoutABuilder) {
    if (!render_test_window()) GTEST_SKIP() << "no headless GL context";
    fixtures::DataRoot data;
    CoverRenderer::use_folder(AssetFolder{(data.dir / "assets").string()});
    std::optional<Image> hangar = CoverRenderer::render(0, 96, 54, CoverRenderer::COVER_VIEW);
    ASSERT_TRUE(hangar);
    EXPECT_EQ(hangar->width, 96);
    EXPECT_EQ(hangar->channels, 4);
    // The top rows show sky, the bottom rows the floor by the start pad: not one flat colour.
    const Vec3 top(channel(*hangar, 48, 2, 0), channel(*hangar, 48, 2, 1), channel(*hangar, 48, 2, 2));
    const Vec3 bottom(channel(*hangar, 10, 50, 0), channel(*hangar, 10, 50, 1), channel(*hangar, 10, 50, 2));
    EXPECT_GT(glm::length(top - bottom), 0.1f);
    EXPECT_GT(top.z, top.x);  // blue sky

    // A map that builds nothing has no picture; its cover step then writes nothing, for a later run.
    EXPECT_FALSE(CoverRenderer::render(Maps::MAP_COUNT, 96, 54, CoverRenderer::COVER_VIEW));
    const Generator* menu_bg = GeneratorRegistry::find("menu_bg");
    ASSERT_TRUE(menu_bg);
    EXPECT_TRUE(menu_bg->main_thread);
    EXPECT_TRUE(run_generator("cover_0", data));
    std::optional<Image> cover = ImageLoader::load(Paths::resolve(MenuUI::cover_path(0)));
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->width, CoverRenderer::COVER_W);
    EXPECT_EQ(cover->height, CoverRenderer::COVER_H);
}

// The menu's pictures are drawn from what the other generators write in the same run.
TEST(ContentTool, MainThreadGeneratorsRunOnTheCallersThreadAfterTheOthers) {
    fixtures::DataRoot data;
    AssetFolder folder{(data.dir / "assets").string()};
    const std::thread::id caller = std::this_thread::get_id();
    bool saw_file = false, on_caller = false;
    std::vector<Generator> gens = {
        {"draw",
         {"assets/ui/pic.png"},
         [&](const AssetFolder& f) {
             saw_file = Files::exists(f.path("assets/pbr/a.jpg"));
             on_caller = std::this_thread::get_id() == caller;
             return Files::write_atomic(f.path("assets/ui/pic.png"), std::string("x"));
         },
         true},
        {"paint",
         {"assets/pbr/a.jpg"},
         [](const AssetFolder& f) {
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             return Files::write_atomic(f.path("assets/pbr/a.jpg"), std::string("x"));
         }},
    };
    ContentTool::Report r = ContentTool::run(folder, false, 4, gens);
    EXPECT_EQ(r.written, (std::vector<std::string>{"draw", "paint"}));
    EXPECT_TRUE(saw_file);
    EXPECT_TRUE(on_caller);
}
