// Every built map from its spawn, by day and at night, without the tool's content and with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/scene/world_environment.h"
#include "maps_render.h"
#include "tools/assets/asset_generator.h"
#include "tools/assets/content_tool.h"

using namespace kestro;
using namespace kestro::content;

namespace {

class ContentRender : public fixtures::MapsRender {
protected:
    // Writes every picture, sky and model of the tool into the data root (the menu's pictures,
    // which need this very renderer, are left out).
    static void write_content(const fixtures::DataRoot& data) {
        std::vector<Generator> gens;
        for (const Generator& g : GeneratorRegistry::all())
            if (!g.main_thread) gens.push_back(g);
        ContentTool::Report r = ContentTool::run(AssetFolder{(data.dir / "assets").string()}, true, 8, gens);
        EXPECT_TRUE(r.failed.empty());
        Maps::clear_caches();
    }
    // The map from a metre above its spawn, looking along the spawn's heading.
    std::vector<uint8_t> from_spawn(int id, const char* time, const std::string& file) {
        MapMeta probe = Maps::build(id, 1.0f);
        const Vec3 forward(-std::sin(probe.spawn_yaw), 0.0f, -std::cos(probe.spawn_yaw));
        const Vec3 eye = probe.spawn + Vec3(0.0f, 1.0f, 0.0f);
        return shoot_map(id, eye, eye + forward * 20.0f + Vec3(0.0f, 1.0f, 0.0f), time, "clear", file);
    }
    static float mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        double sum = 0.0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (i % 4 != 3) sum += std::abs(int(a[i]) - int(b[i]));
        return float(sum / (a.size() * 0.75));
    }
    // Mean colour of the top rows, 0..255.
    static Vec3 top_colour(const std::vector<uint8_t>& px) {
        Vec3 sum(0.0f);
        for (int y = 0; y < H / 8; ++y)
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = &px[(size_t(y) * W + x) * 4];
                sum += Vec3(p[0], p[1], p[2]);
            }
        return sum / float(W * (H / 8));
    }
};

// The maps with a builder (each makes its environment); the others show nothing yet.
std::vector<int> built_maps() {
    std::vector<int> ids;
    for (int id = 0; id < Maps::MAP_COUNT; ++id) {
        MapMeta m = Maps::build(id, 0.3f);
        for (const auto& child : m.node->children())
            if (dynamic_cast<const WorldEnvironment*>(child.get())) {
                ids.push_back(id);
                break;
            }
    }
    return ids;
}

}  // namespace

TEST_F(ContentRender, EveryBuiltMapFromTheSpawnByDayAndAtNight) {
    const std::vector<int> BUILT = built_maps();
    std::vector<std::vector<uint8_t>> bare, full;
    {
        fixtures::DataRoot empty;
        for (int id : BUILT)
            for (const char* time : {"day", "night"})
                bare.push_back(from_spawn(id, time, "content_none_map" + std::to_string(id) + "_" + time + ".png"));
    }
    // A second root: the caches remember the first one's missing files.
    fixtures::DataRoot data;
    write_content(data);
    for (int id : BUILT)
        for (const char* time : {"day", "night"})
            full.push_back(from_spawn(id, time, "content_map" + std::to_string(id) + "_" + time + ".png"));
    for (size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(i);
        // By day the content shows: surfaces, trees, a painted sky.
        if (i % 2 == 0) EXPECT_GT(mean_difference(bare[i], full[i]), 4.0f);
    }
    // The day sky is blue above the horizon, seen from the factory's open yard (the hangar's spawn
    // stands inside its hall).
    const auto factory = std::find(BUILT.begin(), BUILT.end(), 2);
    ASSERT_NE(factory, BUILT.end());
    const Vec3 sky = top_colour(full[2 * (factory - BUILT.begin())]);
    EXPECT_GT(sky.z, sky.x + 20.0f);
}
