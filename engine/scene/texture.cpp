/*
 * Wraps a shared image, putting an empty Image in place of null so the accessors can dereference
 * it unchecked.
 */
#include "engine/scene/texture.h"

namespace kestro {

Texture::Texture(std::shared_ptr<const Image> image, std::string path)
    : _image(image ? std::move(image) : std::make_shared<const Image>()), _path(std::move(path)) {}

}  // namespace kestro
