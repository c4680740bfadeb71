// The four image-export dialogs: one body, a target row, the frame size and count, and the exporter
// of the kind behind "Exportieren".
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "editor/ui/dialogs/dialog_rows.h"
#include "editor/ui/dialogs/dialogs.h"

namespace rw {

namespace {

// Truncates towards zero; negatives and NaN give 0, values past the type's range its maximum.
template <class U>
U saturate(float value) {
    // The negated form also catches NaN, for which every comparison is false.
    if (!(value > 0)) return 0;
    // Compared as double, which holds the 32-bit maximum exactly where a float would round it.
    // Out-of-range values never reach the cast, which would be undefined for them; 512.7 simply
    // becomes 512.
    if (double(value) >= double(std::numeric_limits<U>::max())) return std::numeric_limits<U>::max();
    return static_cast<U>(value);
}

void open_export(EditorApp& app, DialogKind kind, const char* target, std::array<float, 4> numbers) {
    app.dialog = kind;
    app.dialog_text = (app.project_dir / target).string();
    // The order is width, height, frame count; the export dialogs do not use the fourth number.
    app.dialog_numbers = numbers;
}

void export_path_row(EditorApp& app) {
    ImGui::SetNextItemWidth(380);
    dialog_rows::text_field("##export_target", app.dialog_text);
    ImGui::SameLine();
    if (ImGui::Button("Durchsuchen…")) app.export_browse_dialog();
}

void export_options_rows(std::array<float, 4>& numbers) {
    // A value from before (or typed) outside the limits is clamped as soon as the row shows it.
    numbers[0] = std::clamp(numbers[0], 16.0f, 4096.0f);
    numbers[1] = std::clamp(numbers[1], 16.0f, 4096.0f);
    // The limits apply to the stored values themselves, so a count of 100 becomes 64 and a width
    // of 5000 becomes 4096 even if no field is touched.
    numbers[2] = std::clamp(numbers[2], 1.0f, 64.0f);
    const auto field = [](const char* label, const char* id, float& value, float lo, float hi) {
        ImGui::TextUnformatted(label);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(80);
        // The flag makes ImGui apply the limits to typed values as well as dragged ones.
        if (ImGui::DragFloat(id, &value, 1.0f, lo, hi, "%.0f", ImGuiSliderFlags_AlwaysClamp)) value = std::clamp(value, lo, hi);
    };
    field("Breite", "##export_width", numbers[0], 16, 4096);
    ImGui::SameLine();
    field("Höhe", "##export_height", numbers[1], 16, 4096);
    ImGui::SameLine();
    field("Frames (Sprite-Sheet)", "##export_frames", numbers[2], 1, 64);
}

void export_dialog_buttons(EditorApp& app, DialogKind kind, bool& close) {
    // Ends the scrolling body so that the buttons stay visible below it.
    dialog_rows::end_body();
    if (ImGui::Button("Exportieren")) {
        const std::string path = app.dialog_text;
        // export_options_rows has already clamped these numbers in the same frame, so the
        // conversion only drops fractions here.
        const uint32_t width = saturate<uint32_t>(app.dialog_numbers[0]);
        const uint32_t height = saturate<uint32_t>(app.dialog_numbers[1]);
        const size_t count = saturate<size_t>(app.dialog_numbers[2]);
        switch (kind) {
        case DialogKind::ExportPng: app.export_png_strip(path, width, height, count); break;
        case DialogKind::ExportGif: app.export_gif(path, width, height, count); break;
        case DialogKind::ExportImageSequence: app.export_png_frames(path, width, height, count); break;
        case DialogKind::ExportHtmlPlayer: app.export_html_player(path, width, height, count); break;
        default: break;
        }
        // The dialog closes once the export call returns; no result is examined here.
        close = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Abbrechen")) close = true;
}

}  // namespace

void export_dialog(EditorApp& app, DialogKind kind, bool& close) {
    ImGui::TextUnformatted(kind == DialogKind::ExportImageSequence ? "Zielordner:" : "Datei:");
    export_path_row(app);
    // Has to run before the buttons, because a click there exports the numbers as this row leaves
    // them.
    export_options_rows(app.dialog_numbers);
    export_dialog_buttons(app, kind, close);
}

// Starts with a single frame of 512 by 768, while the other three openers preset 24 or 30 frames.
void open_export_png_dialog(EditorApp& app) { open_export(app, DialogKind::ExportPng, "export.png", {512, 768, 1, 0}); }
void open_export_gif_dialog(EditorApp& app) { open_export(app, DialogKind::ExportGif, "export.gif", {400, 600, 24, 0}); }
void open_export_sequence_dialog(EditorApp& app) {
    // The target here is a folder name without an extension, matching the "Zielordner:" label.
    open_export(app, DialogKind::ExportImageSequence, "frames", {512, 768, 30, 0});
}
void open_export_html_dialog(EditorApp& app) {
    open_export(app, DialogKind::ExportHtmlPlayer, "player.html", {400, 600, 24, 0});
}

}  // namespace rw
