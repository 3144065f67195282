/*
 * Stores looks by kind, control type and entry name, and resolves them through a chain of
 * variations. The typed setters go through set(), which overwrites an earlier entry; find() tries
 * the asked type first, then the bases recorded by set_type_variation(). Its result points into
 * the maps, so it must not be kept past a change to that entry.
 */
#include "engine/ui/theme.h"

namespace kestro {

void Theme::set(ThemeKind kind, const std::string& type, const std::string& name, Value v) {
    _entries[int(kind)][type][name] = std::move(v);
}

void Theme::set_color(const std::string& type, const std::string& name, const Color& c) {
    set(ThemeKind::Color, type, name, c);
}
void Theme::set_constant(const std::string& type, const std::string& name, int v) {
    set(ThemeKind::Constant, type, name, v);
}
void Theme::set_font(const std::string& type, const std::string& name, std::shared_ptr<Font> f) {
    // A null font is ignored, so an earlier or inherited entry stays in force.
    if (f) set(ThemeKind::Font, type, name, std::move(f));
}
void Theme::set_font_size(const std::string& type, const std::string& name, int px) {
    set(ThemeKind::FontSize, type, name, px);
}
void Theme::set_stylebox(const std::string& type, const std::string& name, const StyleBox& box) {
    set(ThemeKind::StyleBox, type, name, std::make_shared<const StyleBox>(box));
}
// Stores a null box rather than erasing the entry: find() then stops here and returns it, where a
// missing entry would let the base's box show through.
void Theme::clear_stylebox(const std::string& type, const std::string& name) {
    set(ThemeKind::StyleBox, type, name, std::shared_ptr<const StyleBox>());
}
void Theme::set_icon(const std::string& type, const std::string& name,
                     std::shared_ptr<const CanvasPicture> icon) {
    set(ThemeKind::Icon, type, name, std::move(icon));
}

void Theme::set_type_variation(const std::string& variation, const std::string& base) {
    _bases[variation] = base;
}

std::string Theme::variation_base(const std::string& type) const {
    auto it = _bases.find(std::string_view(type));
    return it == _bases.end() ? std::string() : it->second;
}

const Theme::Value* Theme::find(ThemeKind kind, std::string_view type, std::string_view name) const {
    const auto& by_type = _entries[int(kind)];
    std::string_view t = type;
    // Depth 0 is the type itself, so at most seven bases follow.
    for (int depth = 0; depth < 8; ++depth) {  // a bounded walk: a cycle of variations cannot hang us
        if (auto it = by_type.find(t); it != by_type.end())
            if (auto entry = it->second.find(name); entry != it->second.end()) return &entry->second;
        auto base = _bases.find(t);
        if (base == _bases.end() || base->second.empty()) break;
        t = base->second;
    }
    return nullptr;
}

}  // namespace kestro
