#pragma once

namespace kestro::shaders {

// GLSL 330 sources of the renderer. ShaderProgram prepends the version line and the variant defines.

// The per-frame uniform block every 3-D program shares (binding 0).
extern const char* FRAME_BLOCK;
// Lighting helpers: the omni falloff, GGX, sky lookups, shadows, clustered lights, fog. Needs the
// cluster grid as the defines TILES_X, TILES_Y and SLICES.
extern const char* LIGHTING;

// Surface programs (opaque, transparent, depth-only and shadow variants by define).
extern const char* SURFACE_VS;
extern const char* SURFACE_FS;

// 3-D text labels: glyph quads in the label's plane.
extern const char* LABEL_VS;
extern const char* LABEL_FS;

// Full-screen triangle from gl_VertexID, with `uv` for the fragment stage.
extern const char* FULLSCREEN_VS;
// The sky colour along a world direction (panorama or gradient), the sky a pixel shows (sun, fog) and
// the view ray through a screen point; the sky programs and the passes that fold the sky in follow it.
extern const char* SKY_FUNCTION;
// A full-screen triangle at the far plane with `uv` and the view ray `v_ray`.
extern const char* SKY_VS;
extern const char* SKY_FS;
// Renders the sky into a small equirectangular map (ambient light and reflections read its mips).
extern const char* SKY_MAP_FS;
extern const char* SSAO_FS;
extern const char* GLOW_BRIGHT_FS;
// glow_down: a glow level's texel from the level above.
extern const char* GLOW_DOWN_FUNCTION;
extern const char* GLOW_DOWN_FS;
extern const char* GLOW_TAIL_FS;
extern const char* GLOW_COMBINE_FS;
extern const char* TONEMAP_FS;
extern const char* FXAA_FS;
extern const char* COPY_FS;

// The 2-D canvas: one program for every command kind (solid, box, image, glyph coverage).
extern const char* CANVAS_VS;
extern const char* CANVAS_FS;
// Full-screen overlay effects: their fragment code follows this prelude.
extern const char* SCREEN_EFFECT_PRELUDE;

}  // namespace kestro::shaders
