#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/button.h"
#include "engine/ui/popup_list.h"

namespace kestro {

// A button showing the selected entry that opens a pop-up list of all entries. `item_selected` fires
// when the user picks another entry, never from select().
class OptionButton : public Button {
public:
    explicit OptionButton(std::string name = "OptionButton");
    ~OptionButton() override;
    std::string_view theme_type() const override { return "OptionButton"; }

    void add_item(std::string text);
    void clear_items();
    int item_count() const { return int(_items.size()); }
    const std::string& item_text(int i) const { return _items.at(size_t(i)); }
    // Clamps into the list (nothing selected only when the list is empty: -1).
    void select(int index);
    int selected() const { return _selected; }
    bool popup_open() const;
    PopupList& popup() { return *_popup; }

    Signal<int> item_selected;

    void draw(Canvas& canvas) override;

protected:
    void activate() override;
    float trailing_width() const override { return ARROW_ROOM; }
    Vec2 content_minimum_size() const override;

private:
    static constexpr float ARROW_ROOM = 22.0f;
    std::vector<std::string> _items;
    int _selected = -1;
    std::unique_ptr<PopupList> _popup;  // owned; shown through the UI manager, never in the tree
};

}  // namespace kestro
