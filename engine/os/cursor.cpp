/*
 * Passes each request to SDL only while its video subsystem is up; earlier requests are dropped,
 * not remembered.
 */
#include "engine/os/cursor.h"

#include <SDL2/SDL.h>

namespace kestro {

void Cursor::set_visible(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void Cursor::set_captured(bool captured) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE);
}

}  // namespace kestro
