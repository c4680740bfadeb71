// The skeleton's own values and the preview settings.
#include <imgui.h>

#include <cfloat>
#include <cmath>

#include "editor/ui/inspector/inspector.h"
#include "editor/ui/inspector/rows.h"

namespace rw {

namespace {

// The timeline steps through frames of 1/fps: a rate that is not a positive finite number counts as
// 30, and a rate above this would only make every tick loop longer.
constexpr float kMaxFps = 1000;

float sane_fps(float fps) {
    if (!std::isfinite(fps) || fps <= 0) return 30;
    return std::min(fps, kMaxFps);
}

// An optional text of the document behind a text field: blank means unset.
void optional_text_row(EditorApp& app, const char* label, std::optional<std::string>& value, const char* hint) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    std::string text = value.value_or("");
    const std::string id = std::string("##") + label;
    const bool changed = text_field(id.c_str(), text, hint);
    probe_last_item(label);
    edit_document(app, changed, Rebuild::No, [&] { value = unless_blank(text); });
}

}  // namespace

void skeleton_section(EditorApp& app) {
    SkeletonData& doc = app.document;
    // Every field takes what its label leaves of the row, so long labels keep their fields in view.
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::TextUnformatted("Name");
    ImGui::SameLine();
    std::string name = doc.name;
    const bool renamed = text_field("##skeleton_name", name);
    probe_last_item("Name");
    edit_document(app, renamed, Rebuild::No, [&] { doc.name = name; });

    float fps = doc.fps;
    const bool fps_changed = number_field("FPS", fps, 1.0f);
    edit_document(app, fps_changed, Rebuild::No, [&] { doc.fps = sane_fps(fps); });

    optional_text_row(app, "Audio-Ordner", doc.audio, nullptr);
    optional_text_row(app, "Credits", doc.credits, "Artwork: Name – Lizenz");
    optional_text_row(app, "Credits-Link", doc.creditsUrl, "https://…");

    // Preview settings belong to the editor, not the document.
    number_field("Mix-Dauer (Vorschau)", app.preview_mix, 0.01f);
    number_field("Geschwindigkeit", app.speed, 0.05f);
    ImGui::PopItemWidth();
}

}  // namespace rw
