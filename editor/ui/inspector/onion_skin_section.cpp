// The settings with which the canvas draws ghost poses of neighbouring frames; editor state only.
#include <imgui.h>

#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

// Draws the onion skin settings under a collapsible header. The fields write straight into
// `app.onion_skin`, with no undo snapshot and no document edit.
void onion_skin_section(EditorApp& app) {
    set_probe_section("onion");
    const bool open = ImGui::CollapsingHeader("Onion Skin");
    probe_last_item("Onion Skin");
    if (!open) return;
    ImGui::Indent();
    OnionSkinSettings& o = app.onion_skin;
    check_field("Aktiv", o.enabled);
    const auto count = [](const char* label, uint32_t& value, int32_t lo, int32_t hi) {
        // Capping before the cast keeps a huge unsigned value from turning negative: 4000000000
        // becomes 1000. The stored value is replaced when the slider reports a change.
        int32_t v = static_cast<int32_t>(std::min<uint32_t>(value, 1000));
        if (int_slider_field(label, v, lo, hi)) value = static_cast<uint32_t>(v);
    };
    count("Frames davor", o.frames_before, 0, 8);
    count("Frames danach", o.frames_after, 0, 8);
    count("Schrittweite (Frames)", o.step, 1, 10);
    slider_field("Deckkraft", o.opacity, 0.05f, 0.8f);
    check_field("Einfärben (rot = vorher, grün = nachher)", o.tint);
    ImGui::Unindent();
}

}  // namespace rw
