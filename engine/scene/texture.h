#pragma once

#include <memory>
#include <string>

#include "engine/scene/image.h"
#include "engine/scene/resource.h"

namespace kestro {

// A picture shared by materials, sprites and skies. The image is immutable once wrapped.
class Texture : public Resource {
public:
    explicit Texture(std::shared_ptr<const Image> image, std::string path = "");

    const Image& image() const { return *_image; }
    std::shared_ptr<const Image> image_ptr() const { return _image; }
    int width() const { return _image->width; }
    int height() const { return _image->height; }
    // The file it came from, empty for a picture made in code.
    const std::string& path() const { return _path; }

private:
    std::shared_ptr<const Image> _image;  // shared with other textures of the same picture
    std::string _path;
};

}  // namespace kestro
