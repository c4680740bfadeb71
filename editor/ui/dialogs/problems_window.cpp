// The problems window: the results of the project check, with a click that selects what a problem
// names and the automatic fixes.
#include <imgui.h>

#include <algorithm>

#include "editor/app/checks.h"
#include "editor/ui/dialogs/dialog_rows.h"
#include "editor/ui/dialogs/dialogs.h"

namespace rw {

void select_problem_target(EditorApp& app, const Problem& problem) {
    const SkeletonData& doc = app.document;
    if (problem.bone && *problem.bone < doc.bones.size()) app.selection.bones = {*problem.bone};
    if (problem.slot && *problem.slot < doc.slots.size()) {
        app.selection.slot = *problem.slot;
        app.selection.bones = {doc.slots[*problem.slot].bone};
    }
    if (problem.animation && *problem.animation < doc.animations.size()) {
        app.selected_animation = *problem.animation;
        app.selection.keys.clear();
        app.clear_pose_overrides();
        if (!app.playing) {
            app.time = 0;
        } else {
            app.anim_state.set_animation(0, doc.animations[*problem.animation], app.looping);
        }
    }
}

namespace {

void problem_row(EditorApp& app, const Problem& problem) {
    if (dialog_rows::link_text(problem.message.c_str(), "Klicken: Element auswählen"))
        select_problem_target(app, problem);
    if (problem.fix) {
        ImGui::SameLine();
        if (ImGui::Button("Beheben")) {
            const ProblemFix fix = *problem.fix;
            fix_problem(app, fix);
        }
    }
}

}  // namespace

void problems_window(EditorApp& app) {
    bool open = true;
    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_FirstUseEver);
    // Never larger than the editor's window, whatever the GUI size.
    ImGui::SetNextWindowSizeConstraints(
        ImVec2(0, 0), ImVec2(std::max(screen.x - 2 * kDialogMargin, 1.0f), std::max(screen.y - 2 * kDialogMargin, 1.0f)));
    if (ImGui::Begin("Probleme", &open, ImGuiWindowFlags_NoSavedSettings)) {
        // The app renews the list before the frame (refresh_problems), so that a fix or a click never
        // lands on another element than the one the row names.
        if (ImGui::Button("Neu prüfen")) run_checks(app);
        ImGui::SameLine();
        ImGui::Text("%zu Einträge", app.problems.size());
        if (app.problems.empty())
            ImGui::TextColored(ImVec4(144 / 255.0f, 238 / 255.0f, 144 / 255.0f, 1), "Keine Probleme gefunden ✔");
        const std::vector<Problem> rows = app.problems;
        const uint64_t rows_generation = app.problems_generation;
        const float rows_height = static_cast<float>(rows.size()) * ImGui::GetFrameHeightWithSpacing();
        // The list scrolls in what the window can give it below the first rows.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float room = screen.y - 2 * kDialogMargin - ImGui::GetFrameHeight() - 2 * style.WindowPadding.y -
                           2 * ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("##problem_rows", ImVec2(0, std::max(std::min({400.0f, rows_height, room}), 1.0f)), false);
        for (size_t i = 0; i < rows.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            // A list older than the document (or a fix earlier in this frame) is shown, not used.
            const bool stale = app.generation != rows_generation;
            if (stale) ImGui::BeginDisabled();
            problem_row(app, rows[i]);
            if (stale) ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::EndChild();
    }
    ImGui::End();
    if (!open) app.dialog = DialogKind::None;
}

}  // namespace rw
