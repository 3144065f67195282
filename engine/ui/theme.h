#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "engine/math/math_types.h"
#include "engine/render/canvas.h"
#include "engine/render/font.h"
#include "engine/ui/style_box.h"

namespace kestro {

// What a theme entry holds. Constants and font sizes are both whole numbers but separate kinds.
enum class ThemeKind { Color, Constant, Font, FontSize, StyleBox, Icon };

// Looks of the controls, by control kind ("Button", "Label"...) and entry name ("normal", "font_color").
// A named variation ("PrimaryButton") inherits every entry it does not set from its base kind.
class Theme {
public:
    using Value = std::variant<Color, int, std::shared_ptr<Font>, std::shared_ptr<const StyleBox>,
                               std::shared_ptr<const CanvasPicture>>;

    void set_color(const std::string& type, const std::string& name, const Color& c);
    void set_constant(const std::string& type, const std::string& name, int v);
    void set_font(const std::string& type, const std::string& name, std::shared_ptr<Font> f);
    void set_font_size(const std::string& type, const std::string& name, int px);
    void set_stylebox(const std::string& type, const std::string& name, const StyleBox& box);
    void clear_stylebox(const std::string& type, const std::string& name);  // explicitly "no box"
    void set_icon(const std::string& type, const std::string& name,
                  std::shared_ptr<const CanvasPicture> icon);
    void set_type_variation(const std::string& variation, const std::string& base);
    std::string variation_base(const std::string& type) const;

    // The entry of `type`, else of its variation bases in turn; nullptr when none sets it.
    const Value* find(ThemeKind kind, std::string_view type, std::string_view name) const;

    std::shared_ptr<Font> default_font;  // nullptr: the platform's default font
    int default_font_size = 16;

private:
    void set(ThemeKind kind, const std::string& type, const std::string& name, Value v);

    // Look-ups by string_view without building a key string.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    template <class V>
    using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

    Map<Map<Value>> _entries[6];  // by kind, then control kind, then entry name
    Map<std::string> _bases;
};

}  // namespace kestro
