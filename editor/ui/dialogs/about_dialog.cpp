// The About window.
#include <imgui.h>

#include <algorithm>

#include "editor/ui/dialogs/dialog_rows.h"
#include "editor/ui/dialogs/dialogs.h"
#include "editor/ui/shell/appearance.h"

namespace rw {

namespace {

// Draws the rows of the About window anew each frame: the logo if there is one, the product name
// in the large font, credits, links and the version. The rows stand in the scrolling body that
// dialog_window opens, and about_dialog ends that body before its OK button. Clicked links go
// through open_link, and OK only sets close, which dialog_window acts on later.
void centred_text(const char* text) {
    const float width = ImGui::CalcTextSize(text).x;
    ImGui::SetCursorPosX(std::max((ImGui::GetWindowContentRegionMax().x - width) * 0.5f, ImGui::GetCursorPosX()));
    ImGui::TextUnformatted(text);
}

void open_link(EditorApp& app, const char* url) {
    // Without a URL service a click does nothing; a failed open is reported in the status line.
    if (!app.services.urls) return;
    if (Status opened = app.services.urls->open_url(url); !opened)
        app.status = "Link konnte nicht geöffnet werden: " + opened.error();
}

}  // namespace

void about_dialog(EditorApp& app, bool& close) {
    if (app.logo) {
        constexpr float kSide = 180;
        const float width = std::max(ImGui::GetContentRegionAvail().x, kSide);
        // Half the spare width goes left of the logo: 400 available gives (400 - 180) / 2 = 110.
        // In less than 180 the offset is 0.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (width - kSide) * 0.5f);
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(app.logo->id)), ImVec2(kSide, kSide));
    }
    if (ImFont* heading = ui_fonts().large) ImGui::PushFont(heading);
    centred_text("Rigwright");
    // The pop is tied to the same font check as the push, so the font stack stays balanced.
    if (ui_fonts().large) ImGui::PopFont();
    ImGui::TextUnformatted("Ein Editor für 2D-Skelett-Animation:");
    ImGui::TextUnformatted("Bones, Skins, Meshes, Constraints und Animationen mit Kurven.");
    ImGui::TextUnformatted("Von den Rigwright-Autoren");
    if (dialog_rows::link_text(kMakerUrl, kMakerUrl)) open_link(app, kMakerUrl);
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    ImGui::TextUnformatted("Demo-Grafiken");
    ImGui::PopStyleColor();
    ImGui::TextUnformatted("„Vogel“ und „Gliederpuppe“ von den Rigwright-Autoren –");
    ImGui::SameLine();
    if (dialog_rows::link_text("Rigwright-Website", kArtworkUrl)) open_link(app, kArtworkUrl);
    ImGui::TextDisabled("%s", "Die Demo-Grafiken dürfen frei verwendet und verändert werden.");
    ImGui::TextUnformatted("Version 0.1.0");
    dialog_rows::end_body();
    if (ImGui::Button("OK")) close = true;
}

}  // namespace rw
