#include "engine/ui/theme.h"

namespace kestro {

namespace {
std::string key(ThemeKind kind, std::string_view type, std::string_view name) {
    std::string k;
    k.reserve(type.size() + name.size() + 3);
    k += char('0' + int(kind));
    k += type;
    k += '/';
    k += name;
    return k;
}
}  // namespace

void Theme::set(ThemeKind kind, const std::string& type, const std::string& name, Value v) {
    _entries[key(kind, type, name)] = std::move(v);
}

void Theme::set_color(const std::string& type, const std::string& name, const Color& c) {
    set(ThemeKind::Color, type, name, c);
}
void Theme::set_constant(const std::string& type, const std::string& name, int v) {
    set(ThemeKind::Constant, type, name, v);
}
void Theme::set_font(const std::string& type, const std::string& name, std::shared_ptr<Font> f) {
    if (f) set(ThemeKind::Font, type, name, std::move(f));
}
void Theme::set_font_size(const std::string& type, const std::string& name, int px) {
    set(ThemeKind::FontSize, type, name, px);
}
void Theme::set_stylebox(const std::string& type, const std::string& name, const StyleBox& box) {
    set(ThemeKind::StyleBox, type, name, std::make_shared<const StyleBox>(box));
}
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
    auto it = _bases.find(type);
    return it == _bases.end() ? std::string() : it->second;
}

const Theme::Value* Theme::find(ThemeKind kind, std::string_view type, std::string_view name) const {
    std::string t(type);
    for (int depth = 0; depth < 8; ++depth) {  // a bounded walk: a cycle of variations cannot hang us
        auto it = _entries.find(key(kind, t, name));
        if (it != _entries.end()) return &it->second;
        t = variation_base(t);
        if (t.empty()) break;
    }
    return nullptr;
}

}  // namespace kestro
