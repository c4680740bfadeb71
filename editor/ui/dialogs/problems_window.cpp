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
    ImGui::SetNextWindowSize(ImVec2(560, 0), ImGuiCond_FirstUseEver);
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
        ImGui::BeginChild("##problem_rows", ImVec2(0, std::min(400.0f, rows_height)), false);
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
