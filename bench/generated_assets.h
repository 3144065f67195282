#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/io/paths.h"
#include "scripts/maps/maps.h"
#include "tools/assets/content_tool.h"

// The content tool's whole output as the data root for as long as it lives, written once per run of
// the benchmarks (into a temporary folder kept until the process ends); the map caches start empty.
struct GeneratedAssets {
    GeneratedAssets() {
        static const std::filesystem::path dir = [] {
            auto d = std::filesystem::temp_directory_path() /
                     ("kestro_bench_content_" + std::to_string(::getpid()));
            kestro::content::ContentTool::run(kestro::content::AssetFolder{(d / "assets").string()}, false, 8,
                                              kestro::content::GeneratorRegistry::all());
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                                ("kestro_bench_content_" + std::to_string(::getpid())),
                                            ec);
            });
            return d;
        }();
        ::setenv("KESTRO_DATA", dir.c_str(), 1);
        kestro::Paths::reload();
        kestro::Maps::clear_caches();
    }
    ~GeneratedAssets() { kestro::Maps::clear_caches(); }
};
