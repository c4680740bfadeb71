#pragma once
// The editor's window with a rich rig loaded, and input aimed at the inspector's real widgets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/ui/inspector/rows.h"
#include "tests/editor_app/commands_fixture.h"
#include "tests/editor_ui/ui_harness.h"

namespace rw::test {

// What one gesture did to the editor.
struct EditEffect {
    size_t undo = 0;  // snapshots taken
    bool modified = false, rebuild = false;
};

class InspectorHarness : public UiHarness {
public:
    explicit InspectorHarness(SkeletonData doc = rich_document()) : UiHarness(ImVec2(1600, 2600)) {
        app->document = std::move(doc);
        app->rebuild_runtime();
        app->selected_animation = 0;
        extra = [this] {
            if (app->needs_rebuild) saw_rebuild = true;
        };
        state.panels.inspector_width = 420;
        frame();
        frame();
    }

    // A fresh rich document, nothing selected, no history; the toolkit's open sections stay open.
    void restart(SkeletonData doc = rich_document()) {
        *app = EditorApp(services);
        app->document = std::move(doc);
        app->rebuild_runtime();
        app->selected_animation = 0;
        frame();
    }

    // The centre of the widget a row drew under (section, label); the n-th of that name.
    std::optional<ImVec2> probe(const std::string& section, const std::string& label, size_t nth = 0) const {
        for (const RowProbe& p : row_probes())
            if (p.section == section && p.label == label && nth-- == 0)
                return ImVec2((p.min.x + p.max.x) / 2, (p.min.y + p.max.y) / 2);
        return std::nullopt;
    }
    bool has(const std::string& section, const std::string& label) const { return probe(section, label).has_value(); }

    void key(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[io.KeyMap[key]] = true;
        frame();
        io.KeysDown[io.KeyMap[key]] = false;
        frame();
    }
    void click_at(ImVec2 p, bool ctrl = false, bool shift = false, bool alt = false, int button = 0) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = ctrl, io.KeyShift = shift, io.KeyAlt = alt;
        click(p, button);
        io.KeyCtrl = io.KeyShift = io.KeyAlt = false;
    }
    // Clicks a widget; false when the row drew none of that name.
    bool click_row(const std::string& section, const std::string& label, size_t nth = 0, bool ctrl = false,
                   bool alt = false) {
        frame();
        const auto p = probe(section, label, nth);
        if (!p) return false;
        click_at(*p, ctrl, false, alt);
        return true;
    }
    // Types into a number field: Ctrl+click turns it into a text field, the text replaces the value and
    // Enter commits it.
    bool type_number(const std::string& section, const std::string& label, const std::string& text) {
        if (!click_row(section, label, 0, true)) return false;
        type_text(text);
        return true;
    }
    // Replaces the text of the focused text field and presses Enter.
    void type_text(const std::string& text) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyCtrl = true;
        key(ImGuiKey_A);
        io.KeyCtrl = false;
        io.AddInputCharactersUTF8(text.c_str());
        frame();
        key(ImGuiKey_Enter);
        frame();
    }
    bool edit_text(const std::string& section, const std::string& label, const std::string& text) {
        if (!click_row(section, label)) return false;
        type_text(text);
        return true;
    }
    // Drags a widget horizontally over several frames.
    bool drag(const std::string& section, const std::string& label, float dx, int steps = 5) {
        frame();
        const auto p = probe(section, label);
        if (!p) return false;
        ImGuiIO& io = ImGui::GetIO();
        move_to(*p);
        frame();
        io.MouseDown[0] = true;
        frame();
        for (int i = 1; i <= steps; ++i) {
            move_to(ImVec2(p->x + dx * float(i) / float(steps), p->y));
            frame();
        }
        io.MouseDown[0] = false;
        frame();
        return true;
    }

    void reset_effect() {
        undo_before = app->undo_stack.size();
        app->modified = false;
        app->needs_rebuild = false;
        saw_rebuild = false;
    }
    EditEffect effect() const {
        return {app->undo_stack.size() - undo_before, app->modified, saw_rebuild || app->needs_rebuild};
    }

    size_t undo_before = 0;
    bool saw_rebuild = false;
};

}  // namespace rw::test
