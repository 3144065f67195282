#pragma once

#include <nlohmann/json.hpp>

namespace kestro {

// Records with string keys: settings, tracks, node tags. Reading and writing text is JsonIO's.
using Json = nlohmann::json;

}  // namespace kestro
