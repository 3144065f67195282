/*
 * Runs UI tests without a window. UIFixture turns simple calls into input events and pushes them
 * through the scene tree, the returned flag telling whether something consumed the event, while
 * frame() lays out the controls and records their drawing for inspection. Call frame() after
 * adding or moving controls, so that pointer events and drawing meet their final rects. DataRoot
 * is separate: it redirects the data path for as long as it lives.
 */
#pragma once

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/scene_tree.h"
#include "engine/io/paths.h"
#include "engine/render/canvas.h"
#include "engine/ui/control.h"
#include "engine/ui/ui_manager.h"

namespace kestro::test {

// A scene tree with a UI manager at the reference size and one full-screen root control.
struct UIFixture {
    // Declared before the UI manager, which is given its address: members are built in this order
    // and destroyed in reverse.
    SceneTree tree;
    UIManager ui{&tree};
    // Owned by the tree; this is only a way to reach it.
    Control* root;
    Canvas canvas;

    explicit UIFixture(std::shared_ptr<const Theme> theme = nullptr) {
        root = tree.root()->add_child(std::make_unique<Control>("Screen"));
        root->set_anchors_preset(LayoutPreset::FullRect);
        // The root covers the whole screen, so it must ignore the mouse or it would take clicks
        // meant to hit nothing.
        root->set_mouse_filter(MouseFilter::Ignore);
        if (theme) root->set_theme(std::move(theme));
        // At this size the scale is 1, so window pixels and UI units are the same numbers in
        // tests.
        ui.set_window_size({1280, 720});
    }
    void frame() {
        ui.layout();
        canvas.clear();
        ui.draw(canvas);
    }
    static InputEvent mouse(InputEvent::Kind kind, Vec2 p, bool pressed = false, int button = 1) {
        InputEvent ev;
        ev.kind = kind;
        ev.x = p.x;
        ev.y = p.y;
        ev.pressed = pressed;
        ev.button = button;
        return ev;
    }
    bool move(Vec2 p) { return tree.push_input(mouse(InputEvent::Kind::MouseMotion, p)); }
    bool press(Vec2 p) { return tree.push_input(mouse(InputEvent::Kind::MouseButton, p, true)); }
    bool release(Vec2 p) { return tree.push_input(mouse(InputEvent::Kind::MouseButton, p, false)); }
    // Moves first so the control under the pointer is hovered as with a real mouse. The result is
    // that of the press; the release is sent either way.
    bool click(Vec2 p) {
        move(p);
        const bool used = press(p);
        release(p);
        return used;
    }
    bool wheel(Vec2 p, float steps) {
        InputEvent ev = mouse(InputEvent::Kind::MouseWheel, p);
        ev.value = steps;
        return tree.push_input(ev);
    }
    // Sends one edge only, so a test can hold Shift or Ctrl around other taps.
    bool key(int scancode, bool pressed = true) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Key;
        ev.scancode = scancode;
        ev.pressed = pressed;
        return tree.push_input(ev);
    }
    bool tap(int scancode) {
        const bool used = key(scancode, true);
        key(scancode, false);
        return used;
    }
    // Text arrives as its own event kind: tapping a letter key does not insert the letter.
    bool type(const std::string& text) {
        InputEvent ev;
        ev.kind = InputEvent::Kind::Text;
        ev.text = text;
        return tree.push_input(ev);
    }
    static Vec2 centre(const Control& c) { return c.global_rect().center(); }
};

// The first control of kind T at or below `n` that `pred` accepts (the first of its kind without one).
template <class T>
T* find_control(Node* n, const std::function<bool(T&)>& pred = nullptr) {
    // Depth first, the node itself before its children. `n` must not be null.
    if (auto* c = dynamic_cast<T*>(n); c && (!pred || pred(*c))) return c;
    for (auto& child : n->children())
        if (T* found = find_control<T>(child.get(), pred)) return found;
    return nullptr;
}

// A control of kind T added to `parent` at a fixed rect.
template <class T, class... A>
T* placed(Control* parent, Rect2 r, A&&... args) {
    auto* c = parent->add(std::make_unique<T>(std::forward<A>(args)...));
    c->set_position(r.pos);
    c->set_size(r.size);
    return c;
}

// A temporary data root whose assets/fonts holds links to the system's Inter files (or nothing).
struct DataRoot {
    std::filesystem::path path;
    explicit DataRoot(bool with_fonts) {
        static int counter = 0;
        // The process id and the counter keep roots of parallel runs and of one run apart.
        path = std::filesystem::temp_directory_path() /
               ("kestro_ui_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path / "assets/fonts");
        if (with_fonts)
            for (const char* f : {"Inter-Medium.otf", "Inter-SemiBold.otf", "InterDisplay-ExtraBold.otf"})
                std::filesystem::create_symlink(std::filesystem::path("/usr/share/fonts/opentype/inter") / f,
                                                path / "assets/fonts" / f);
        setenv("KESTRO_DATA", path.c_str(), 1);
        // Must follow setenv, so that the paths are worked out from the new root.
        Paths::reload();
    }
    ~DataRoot() {
        std::filesystem::remove_all(path);
        unsetenv("KESTRO_DATA");
        Paths::reload();
    }
};

}  // namespace kestro::test
