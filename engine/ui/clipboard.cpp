/*
 * Writes text to a local copy and, once SDL video is initialised, to the system clipboard too;
 * reading prefers the system's text and otherwise returns the local copy.
 */
#include "engine/ui/clipboard.h"

#include <SDL2/SDL.h>

namespace kestro {

namespace {
std::string& local_copy() {
    static std::string text;
    return text;
}
bool system_clipboard() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}
}  // namespace

void Clipboard::set(const std::string& text) {
    local_copy() = text;
    if (system_clipboard()) SDL_SetClipboardText(text.c_str());
}

std::string Clipboard::get() {
    if (system_clipboard() && SDL_HasClipboardText()) {
        char* raw = SDL_GetClipboardText();
        std::string text = raw ? raw : "";
        // SDL allocated the string, so SDL must free it.
        SDL_free(raw);
        return text;
    }
    return local_copy();
}

}  // namespace kestro
